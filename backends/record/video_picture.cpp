#include "backends/record/video_picture.h"

#include <algorithm>
#include <cstring>

namespace {

// A row of source values spread k wide each, k known to the compiler so that it unrolls.
template <int k>
void spread(const uint8_t* in, int count, uint8_t* out) {
    for (int s = 0; s < count; ++s)
        for (int r = 0; r < k; ++r) out[s * k + r] = in[s];
}

using SpreadRow = void (*)(const uint8_t*, int, uint8_t*);

SpreadRow spread_for(int factor) {
    switch (factor) {
    case 2: return spread<2>;
    case 3: return spread<3>;
    case 4: return spread<4>;
    case 5: return spread<5>;
    case 6: return spread<6>;
    case 7: return spread<7>;
    case 8: return spread<8>;
    case 9: return spread<9>;
    case 10: return spread<10>;
    default: return nullptr;
    }
}

// Rounded means of four target pixels from two rows of pair sums; apart, so that the compiler can
// take the rows as unaliased and do them many at a time.
void mean_of_rows(const uint16_t* __restrict top, const uint16_t* __restrict bottom, int count,
                  uint8_t* __restrict out) {
    for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((top[i] + bottom[i] + 2) >> 2);
}

}  // namespace

std::vector<int> nearest_source_indices(int source_size, int target_size) {
    std::vector<int> indices(static_cast<std::size_t>(target_size));
    for (int t = 0; t < target_size; ++t)
        indices[t] = static_cast<int>((2 * static_cast<int64_t>(t) + 1) * source_size / (2 * int64_t{target_size}));
    return indices;
}

NearestScaler::NearestScaler(int source_w, int source_h, int target_width, int target_height, int picture_left,
                             int picture_w)
    : source_width(source_w),
      source_height(source_h),
      columns(static_cast<std::size_t>(target_width), source_w),
      rows(nearest_source_indices(source_h, target_height)),
      left(picture_left),
      picture_width(picture_w > 0 ? picture_w : target_width) {
    const std::vector<int> inside = nearest_source_indices(source_w, picture_width);
    std::copy(inside.begin(), inside.end(), columns.begin() + left);
}

// Rows of the source through the palette once, then spread over the target rows: the lookups
// then come from a row in cache, not from the palette through the pixels.
struct NearestScaler::SourceRow {
    SourceRow(const uint8_t* source, int source_width, const YuvPalette& yuv_palette)
        : pixels(source),
          width(source_width),
          palette(yuv_palette),
          buffer(3 * (static_cast<std::size_t>(width) + 1)),
          yuv(buffer.data()) {
        // One more of each plane past the row: the black beside a picture narrower than the frame.
        y()[width] = video_black_y;
        u()[width] = v()[width] = video_black_chroma;
    }
    // Everything in locals: a byte stored may alias any member, which would be read again each time.
    void map(int row) const {
        const uint8_t* in = pixels + row * width;
        const YuvPalette& p = palette;
        uint8_t *sy = y(), *su = u(), *sv = v();
        for (int x = 0, n = width; x < n; ++x) {
            sy[x] = p.y[in[x]];
            su[x] = p.u[in[x]];
            sv[x] = p.v[in[x]];
        }
    }
    uint8_t* y() const { return yuv; }
    uint8_t* u() const { return yuv + width + 1; }
    uint8_t* v() const { return yuv + 2 * (width + 1); }

    const uint8_t* pixels;
    int width;
    const YuvPalette& palette;
    std::vector<uint8_t> buffer;
    uint8_t* yuv;
};

void NearestScaler::convert(const uint8_t* pixels, const YuvPalette& palette, const PlanarTarget& target) const {
    SourceRow source(pixels, source_width, palette);
    convert_luma(source, target);
    convert_chroma(source, target);
}

void NearestScaler::convert_luma(SourceRow& source, const PlanarTarget& target) const {
    const int width = static_cast<int>(columns.size());
    const int height = static_cast<int>(rows.size());
    for (int y = 0; y < height; ++y) {
        uint8_t* out = target.y + y * target.y_stride;
        // Most target rows repeat the row above: copy it rather than look every pixel up again.
        if (y > 0 && rows[y] == rows[y - 1]) {
            std::memcpy(out, out - target.y_stride, static_cast<std::size_t>(width));
            continue;
        }
        source.map(rows[y]);
        const uint8_t* sy = source.y();
        // An exact multiple (the default 5) spreads each pixel over a fixed run.
        const SpreadRow spread_row =
            picture_width % source_width == 0 ? spread_for(picture_width / source_width) : nullptr;
        if (spread_row) {
            std::memset(out, video_black_y, static_cast<std::size_t>(left));
            spread_row(sy, source_width, out + left);
            std::memset(out + left + picture_width, video_black_y,
                        static_cast<std::size_t>(width - left - picture_width));
        } else
            for (int x = 0; x < width; ++x) out[x] = sy[columns[x]];
    }
}

// The sums of horizontal pairs of target pixels, per source row, then the mean of the two rows'
// sums; a chroma row made of the same two source rows as the one above is copied.
void NearestScaler::convert_chroma(SourceRow& source, const PlanarTarget& target) const {
    const int half_width = static_cast<int>(columns.size()) / 2;
    const int half_height = static_cast<int>(rows.size()) / 2;
    std::vector<uint16_t> sums(4 * static_cast<std::size_t>(half_width));
    uint16_t* top_u = sums.data();
    uint16_t* top_v = top_u + half_width;
    uint16_t* bottom_u = top_v + half_width;
    uint16_t* bottom_v = bottom_u + half_width;
    auto pair_sums = [&](int row, uint16_t* u, uint16_t* v) {
        source.map(row);
        const uint8_t* su = source.u();
        const uint8_t* sv = source.v();
        for (int i = 0; i < half_width; ++i) {
            const int a = columns[2 * i], b = columns[2 * i + 1];
            u[i] = static_cast<uint16_t>(su[a] + su[b]);
            v[i] = static_cast<uint16_t>(sv[a] + sv[b]);
        }
    };
    for (int j = 0; j < half_height; ++j) {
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
        mean_of_rows(top_u, same ? top_u : bottom_u, half_width, out_u);
        mean_of_rows(top_v, same ? top_v : bottom_v, half_width, out_v);
    }
}
