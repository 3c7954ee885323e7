#pragma once
// Where the picture goes in a window of any size: as large as fits in the wanted shape, centred,
// with black bars on the sides that are left.
struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ViewRect&) const = default;
};

// The largest rectangle of aspect aspect_w : aspect_h inside out_w x out_h, centred.
constexpr ViewRect fit_view(int out_w, int out_h, int aspect_w, int aspect_h) {
    if (out_w <= 0 || out_h <= 0 || aspect_w <= 0 || aspect_h <= 0) return {};
    long long w = out_w;
    long long h = w * aspect_h / aspect_w;
    if (h > out_h) {
        h = out_h;
        w = h * aspect_w / aspect_h;
    }
    return {static_cast<int>((out_w - w) / 2), static_cast<int>((out_h - h) / 2), static_cast<int>(w),
            static_cast<int>(h)};
}
