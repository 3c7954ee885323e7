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

struct StageSize {
    int w = 0, h = 0;
    bool operator==(const StageSize&) const = default;
};

// Sharp scaling's first stage: the picture repeated the largest whole number of times that fits in
// the view on each axis (at least once), so that every source pixel becomes the same block of
// device pixels; the second stage smooths that onto the view.
constexpr StageSize sharp_stage(int view_w, int view_h, int source_w, int source_h) {
    if (view_w <= 0 || view_h <= 0 || source_w <= 0 || source_h <= 0) return {};
    const int kx = view_w / source_w > 1 ? view_w / source_w : 1;
    const int ky = view_h / source_h > 1 ? view_h / source_h : 1;
    return {kx * source_w, ky * source_h};
}

// A picture of w x h as large as fits in area_w x area_h: whole multiples while it fits at least once,
// so that its text stays crisp, and shrunk to fit otherwise; centred.
constexpr ViewRect fit_crisp(int area_w, int area_h, int w, int h) {
    if (area_w <= 0 || area_h <= 0 || w <= 0 || h <= 0) return {};
    const int k = area_w / w < area_h / h ? area_w / w : area_h / h;
    if (k < 1) return fit_view(area_w, area_h, w, h);
    return {(area_w - k * w) / 2, (area_h - k * h) / 2, k * w, k * h};
}

// The picture and a view of the machine together: the view beside the picture when the window is wide
// enough to leave half the view's width beside the picture at full height, otherwise over it.
struct ViewLayout {
    ViewRect picture, view;
    bool beside = false;
    bool operator==(const ViewLayout&) const = default;
};
constexpr ViewLayout layout_with_view(int out_w, int out_h, int aspect_w, int aspect_h, int view_w, int view_h) {
    ViewLayout layout;
    layout.picture = fit_view(out_w, out_h, aspect_w, aspect_h);
    if (out_w <= 0 || out_h <= 0 || view_w <= 0 || view_h <= 0) return layout;
    const int spare = out_w - layout.picture.w;
    if (2 * spare >= view_w) {
        layout.beside = true;
        layout.picture.x = 0;
        layout.view = fit_crisp(spare, out_h, view_w, view_h);
        layout.view.x += layout.picture.w;
        return layout;
    }
    // A margin all round, as the marks keep from the edges.
    const int margin = out_w / 32;
    layout.view = fit_crisp(out_w - 2 * margin, out_h - 2 * margin, view_w, view_h);
    layout.view.x += margin;
    layout.view.y += margin;
    return layout;
}
