/*
 * Checks nearest-neighbour scaling of a paletted picture into planar YUV, first at its index map
 * and then at the finished planes. The first two tests count how many target pixels each source
 * pixel gets from nearest_source_indices. The last runs NearestScaler over a table of sizes and
 * compares its planes, row by row, with those of reference(), which works out every pixel on its
 * own without the map. A change to the rounding rule therefore has to be made in reference() too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "backends/record/video_picture.h"

namespace {

// When the ratio is whole both widths are equal: 320 to 1600 gives 5 and 5. Otherwise they are its
// floor and ceiling: 200 to 960 is 4.8, so 4 and 5.
struct SizeCase {
    int source, target;
    int narrow, wide;  // the two widths a source pixel may get
};

TEST(NearestScale, EverySourcePixelGetsFloorOrCeilOfTheRatioInOrder) {
    for (const SizeCase& c : {SizeCase{320, 1600, 5, 5}, SizeCase{200, 1200, 6, 6}, SizeCase{320, 1280, 4, 4},
                              SizeCase{200, 960, 4, 5}, SizeCase{720, 1600, 2, 3}, SizeCase{400, 1200, 3, 3},
                              SizeCase{200, 240, 1, 2}, SizeCase{320, 320, 1, 1}, SizeCase{200, 600, 3, 3}}) {
        const std::vector<int> map = nearest_source_indices(c.source, c.target);
        ASSERT_EQ(map.size(), static_cast<std::size_t>(c.target));
        EXPECT_EQ(map.front(), 0);
        EXPECT_EQ(map.back(), c.source - 1);
        std::vector<int> widths(static_cast<std::size_t>(c.source));
        for (std::size_t t = 0; t < map.size(); ++t) {
            if (t > 0) {
                // Steps of 0 or 1 between the two ends checked above mean that no source pixel is
                // skipped and none comes back later.
                ASSERT_TRUE(map[t] == map[t - 1] || map[t] == map[t - 1] + 1) << c.source << "->" << c.target;
            }
            ++widths[static_cast<std::size_t>(map[t])];
        }
        for (int w : widths) EXPECT_TRUE(w == c.narrow || w == c.wide) << c.source << "->" << c.target << ": " << w;
        // Symmetric: the pattern read from the right is the pattern read from the left.
        std::vector<int> reversed(widths.rbegin(), widths.rend());
        EXPECT_EQ(widths, reversed) << c.source << "->" << c.target;
    }
}

TEST(NearestScale, WiderPixelsAreSpreadNotBunched) {
    // 200 rows to 960: 4.8 each, so 160 rows of 5 and 40 of 4, no two rows of 4 side by side.
    const std::vector<int> map = nearest_source_indices(200, 960);
    std::vector<int> widths(200);
    for (int s : map) ++widths[static_cast<std::size_t>(s)];
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 4), 40);
    // By the centre rule in reference(), rows start at targets 0, 5, 10, 14, 19 and 24, so each
    // five rows get 5, 5, 4, 5, 5.
    for (std::size_t i = 1; i < widths.size(); ++i) EXPECT_FALSE(widths[i] == 4 && widths[i - 1] == 4) << i;
}

// The planes worked out the slow way: every target pixel looked up, chroma the rounded mean of four.
struct Planes {
    std::vector<uint8_t> y, u, v;
};

// The picture in columns [left, left + pw), black (-1) beside it.
Planes reference(const std::vector<uint8_t>& pixels, int sw, int sh, const YuvPalette& p, int tw, int th, int left,
                 int pw) {
    Planes out{std::vector<uint8_t>(static_cast<std::size_t>(tw * th)),
               std::vector<uint8_t>(static_cast<std::size_t>(tw * th / 4)),
               std::vector<uint8_t>(static_cast<std::size_t>(tw * th / 4))};
    // Gives the palette index under a target pixel as an int, so that -1 for the bars stays apart
    // from index 255.
    auto at = [&](int x, int y) {
        if (x < left || x >= left + pw) return -1;
        // The target pixel's centre, scaled to the source and rounded down. From 200 to 960,
        // target 4 gives 9 * 200 / 1920 = 0 and target 5 gives 11 * 200 / 1920 = 1.
        const int sx = static_cast<int>((2 * (x - left) + 1) * int64_t{sw} / (2 * pw));
        const int sy = static_cast<int>((2 * y + 1) * int64_t{sh} / (2 * th));
        return int{pixels[static_cast<std::size_t>(sy * sw + sx)]};
    };
    auto y_of = [&](int k) { return k < 0 ? video_black_y : p.y[static_cast<std::size_t>(k)]; };
    auto u_of = [&](int k) { return k < 0 ? video_black_chroma : p.u[static_cast<std::size_t>(k)]; };
    auto v_of = [&](int k) { return k < 0 ? video_black_chroma : p.v[static_cast<std::size_t>(k)]; };
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) out.y[static_cast<std::size_t>(y * tw + x)] = y_of(at(x, y));
    for (int j = 0; j < th / 2; ++j)
        for (int i = 0; i < tw / 2; ++i) {
            // With an odd left edge a block straddles the bar: at left = 5, columns 4 and 5 share
            // one, so black chroma is averaged with the picture's.
            const int q[4] = {at(2 * i, 2 * j), at(2 * i + 1, 2 * j), at(2 * i, 2 * j + 1), at(2 * i + 1, 2 * j + 1)};
            // Starting at 2 rounds the division by 4 to nearest, halves up: 10, 10, 11, 11 sum to
            // 42, and 44 / 4 is 11.
            int su = 2, sv = 2;
            for (int k : q) {
                su += u_of(k);
                sv += v_of(k);
            }
            out.u[static_cast<std::size_t>(j * tw / 2 + i)] = static_cast<uint8_t>(su / 4);
            out.v[static_cast<std::size_t>(j * tw / 2 + i)] = static_cast<uint8_t>(sv / 4);
        }
    return out;
}

TEST(NearestScale, PlanesMatchTheSlowWayForEverySizeKind) {
    YuvPalette palette;
    for (int i = 0; i < 256; ++i) {
        // Luma stays within 16 to 235 and repeats after 220 entries; the two chroma tables give
        // each index a value of its own.
        palette.y[i] = static_cast<uint8_t>(16 + (i * 7) % 220);
        palette.u[i] = static_cast<uint8_t>(255 - i);
        palette.v[i] = static_cast<uint8_t>(i * 3);
    }
    struct Case {
        int sw, sh, tw, th;
        int left = 0, pw = 0;  // 0: the whole width
    };
    // Between bars too: whole blocks (4K's 9), halves (1080p's 4.5), an odd bar, the bars' pair of columns.
    for (Case c :
         {Case{320, 200, 1600, 1200}, Case{320, 200, 960, 720}, Case{720, 400, 1600, 1200}, Case{720, 400, 640, 480},
          Case{320, 200, 322, 202}, Case{16, 10, 64, 40}, Case{320, 200, 3840, 2160, 480, 2880},
          Case{320, 200, 1920, 1080, 240, 1440}, Case{720, 400, 1920, 1080, 240, 1440}, Case{16, 10, 64, 20, 5, 27},
          Case{16, 10, 48, 10, 8, 32}, Case{16, 10, 36, 10, 2, 32}}) {
        if (c.pw == 0) c.pw = c.tw;
        std::vector<uint8_t> pixels(static_cast<std::size_t>(c.sw * c.sh));
        // Consecutive pixels differ by 187 or 188 modulo 256, so a lookup one column off reads
        // another index.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        // Strides wider than a row, as FFmpeg's frames have: the padding must stay untouched.
        const int y_stride = c.tw + 32, uv_stride = c.tw / 2 + 16;
        std::vector<uint8_t> y(static_cast<std::size_t>(y_stride * c.th), 0xEE);
        std::vector<uint8_t> u(static_cast<std::size_t>(uv_stride * c.th / 2), 0xEE), v = u;
        NearestScaler scaler(c.sw, c.sh, c.tw, c.th, c.left, c.pw);
        scaler.convert(pixels.data(), palette,
                       PlanarTarget{c.tw, c.th, y.data(), y_stride, u.data(), v.data(), uv_stride});
        const Planes want = reference(pixels, c.sw, c.sh, palette, c.tw, c.th, c.left, c.pw);
        for (int row = 0; row < c.th; ++row) {
            ASSERT_TRUE(
                std::equal(want.y.begin() + row * c.tw, want.y.begin() + (row + 1) * c.tw, y.begin() + row * y_stride))
                << c.sw << "x" << c.sh << "->" << c.tw << "x" << c.th << " luma row " << row;
            // The first byte past the row catches an overrun: 0xEE is 238, above any luma in this
            // palette.
            ASSERT_EQ(y[static_cast<std::size_t>(row * y_stride + c.tw)], 0xEE);
        }
        for (int row = 0; row < c.th / 2; ++row) {
            const auto from = static_cast<std::ptrdiff_t>(row * c.tw / 2);
            ASSERT_TRUE(
                std::equal(want.u.begin() + from, want.u.begin() + from + c.tw / 2, u.begin() + row * uv_stride))
                << c.sw << "x" << c.sh << "->" << c.tw << "x" << c.th << " Cb row " << row;
            ASSERT_TRUE(
                std::equal(want.v.begin() + from, want.v.begin() + from + c.tw / 2, v.begin() + row * uv_stride))
                << c.sw << "x" << c.sh << "->" << c.tw << "x" << c.th << " Cr row " << row;
            ASSERT_EQ(u[static_cast<std::size_t>(row * uv_stride + c.tw / 2)], 0xEE);
        }
    }
}

}  // namespace
