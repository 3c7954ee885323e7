#include "platform/record/video_picture.h"

#include <cstring>

std::vector<int> nearest_source_indices(int source_size, int target_size) {
    std::vector<int> indices(static_cast<std::size_t>(target_size));
    for (int t = 0; t < target_size; ++t)
        indices[t] = static_cast<int>((2 * static_cast<int64_t>(t) + 1) * source_size / (2 * int64_t{target_size}));
    return indices;
}

NearestScaler::NearestScaler(int source_w, int source_h, int target_width, int target_height)
    : source_width(source_w),
      source_height(source_h),
      columns(nearest_source_indices(source_w, target_width)),
      rows(nearest_source_indices(source_h, target_height)) {}

void NearestScaler::convert(const uint8_t* pixels, const YuvPalette& palette, const PlanarTarget& target) const {
    const int width = static_cast<int>(columns.size());
    const int height = static_cast<int>(rows.size());
    const int half_width = width / 2;
    // A source row through the palette once, then spread over the target row: the lookups
    // then come from a row in cache, not from the palette through the pixels.
    std::vector<uint8_t> source_yuv(3 * static_cast<std::size_t>(source_width));
    uint8_t* sy = source_yuv.data();
    uint8_t* su = sy + source_width;
    uint8_t* sv = su + source_width;
    auto map_row = [&](int row) {
        const uint8_t* in = pixels + row * source_width;
        for (int x = 0; x < source_width; ++x) {
            sy[x] = palette.y[in[x]];
            su[x] = palette.u[in[x]];
            sv[x] = palette.v[in[x]];
        }
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* out = target.y + y * target.y_stride;
        // Most target rows repeat the row above: copy it rather than look every pixel up again.
        if (y > 0 && rows[y] == rows[y - 1]) {
            std::memcpy(out, out - target.y_stride, static_cast<std::size_t>(width));
            continue;
        }
        map_row(rows[y]);
        for (int x = 0; x < width; ++x) out[x] = sy[columns[x]];
    }
    // Chroma: the sums of horizontal pairs of target pixels, per source row, then the mean of the
    // two rows' sums; a chroma row made of the same two source rows as the one above is copied.
    std::vector<uint16_t> sums(4 * static_cast<std::size_t>(half_width));
    uint16_t* top_u = sums.data();
    uint16_t* top_v = top_u + half_width;
    uint16_t* bottom_u = top_v + half_width;
    uint16_t* bottom_v = bottom_u + half_width;
    auto pair_sums = [&](int row, uint16_t* u, uint16_t* v) {
        map_row(row);
        for (int i = 0; i < half_width; ++i) {
            const int a = columns[2 * i], b = columns[2 * i + 1];
            u[i] = static_cast<uint16_t>(su[a] + su[b]);
            v[i] = static_cast<uint16_t>(sv[a] + sv[b]);
        }
    };
    for (int j = 0; j < height / 2; ++j) {
        const int r0 = rows[2 * j], r1 = rows[2 * j + 1];
        uint8_t* out_u = target.u + j * target.uv_stride;
        uint8_t* out_v = target.v + j * target.uv_stride;
        if (j > 0 && r0 == rows[2 * j - 2] && r1 == rows[2 * j - 1]) {
            std::memcpy(out_u, out_u - target.uv_stride, static_cast<std::size_t>(half_width));
            std::memcpy(out_v, out_v - target.uv_stride, static_cast<std::size_t>(half_width));
            continue;
        }
        pair_sums(r0, top_u, top_v);
        const bool same = r1 == r0;
        if (!same) pair_sums(r1, bottom_u, bottom_v);
        const uint16_t* u1 = same ? top_u : bottom_u;
        const uint16_t* v1 = same ? top_v : bottom_v;
        for (int i = 0; i < half_width; ++i) {
            out_u[i] = static_cast<uint8_t>((top_u[i] + u1[i] + 2) >> 2);
            out_v[i] = static_cast<uint8_t>((top_v[i] + v1[i] + 2) >> 2);
        }
    }
}
