#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/rasterizer.h"
#include "screen/screen.h"
#include "support/core_fixture.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr int visible = width * height;

// ---------------------------------------------------------------------------------------------------------
// The buffers on guard bands. Behind the visible bytes of back_buffer the guard stands where the filters'
// margin lies, which the rasterizer must not write either.

int16_t w16(int64_t n) {
    n &= 0xFFFF;
    return static_cast<int16_t>(n >= 32768 ? n - 65536 : n);
}

int texel_index(int u, int v) {
    return static_cast<int>(((256 * static_cast<int64_t>(v) + u) % 65536 + 65536) % 65536);
}

// Neighbouring texels differ, so a pixel names the texel it came from; no texel is transparent.
uint8_t pattern_texel(int index) { return static_cast<uint8_t>(1 + ((index % 256) + 37 * (index / 256)) % 255); }

struct Triangle {
    int16_t x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2, z0, z1, z2;
};

// The back buffer's guard from the 64000 visible bytes on, where the filters' margin lies.
class RasterizerTest : public BuffersTest {
protected:
    RasterizerTest() : BuffersTest(visible) {}
    void SetUp() override {
        BuffersTest::SetUp();
        for (int i = 0; i < texture_bytes; ++i) texture[i] = pattern_texel(i);
        clear_zbuffer();
    }

    static void draw(const Triangle& t) {
        draw_triangle(t.x0, t.y0, t.x1, t.y1, t.x2, t.y2, t.u0, t.v0, t.u1, t.v1, t.u2, t.v2, t.z0, t.z1, t.z2);
    }
    uint8_t pixel(int x, int y) const { return back_buffer[width * y + x]; }
    static uint16_t depth(int x, int y) {
        const uint16_t* plane = x <= 159 ? zplane_left : zplane_right;
        return plane[(width * y + x) % zplane_cells];
    }
};

// ---------------------------------------------------------------------------------------------------------
// A plain model of the column rasterizer: every column and every row of the triangle is visited, and a
// pixel off the screen is simply dropped. Such a pixel would have a depth cell of its own, touched by
// nothing on the screen, so dropping it cannot change any pixel that is kept.

struct Reference {
    std::vector<uint8_t> screen = std::vector<uint8_t>(visible, 0);
    std::vector<uint16_t> left = std::vector<uint16_t>(zplane_cells, 65000);
    std::vector<uint16_t> right = std::vector<uint16_t>(zplane_cells, 65000);
    const uint8_t* tex = nullptr;
    bool only_screen_columns = false;  // see the full-range test

    struct P {
        int16_t y, u, v, z;
    };

    static int16_t lerp(int16_t base, int16_t delta, int64_t f, int64_t n) { return w16(base + w16(delta * f) / n); }
    static P lerp(const P& from, const P& to, int64_t f, int64_t n) {
        return {lerp(from.y, w16(to.y - from.y), f, n), lerp(from.u, w16(to.u - from.u), f, n),
                lerp(from.v, w16(to.v - from.v), f, n), lerp(from.z, w16(to.z - from.z), f, n)};
    }

    void plot(int64_t x, int64_t y, int16_t u, int16_t v, uint16_t z) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        uint16_t& cell = (x <= 159 ? left : right)[(width * y + x) % zplane_cells];
        if (z < cell) {
            cell = z;
            const uint8_t t = tex[texel_index(u, v)];
            if (t != 0) screen[width * y + x] = t;
        }
    }

    void span(int64_t x, const P& top, const P& bottom) {
        const int64_t count = bottom.y + 1 - top.y;
        const int16_t du = w16(256 * w16(bottom.u - top.u) / count);
        const int16_t dv = w16(256 * w16(bottom.v - top.v) / count);
        const int16_t dz = w16(256 * w16(bottom.z - top.z) / count);
        int16_t au = 0, av = 0, az = 0;
        for (int64_t y = top.y; y <= bottom.y; ++y) {
            plot(x, y, w16(top.u + (au >> 8)), w16(top.v + (av >> 8)), static_cast<uint16_t>(w16(top.z + (az >> 8))));
            au = w16(au + du);
            av = w16(av + dv);
            az = w16(az + dz);
        }
    }

    void column(int64_t x, const P& a, const P& b) {
        if (only_screen_columns && (x < 0 || x >= width)) return;
        if (a.y > b.y)
            span(x, b, a);
        else
            span(x, a, b);
    }

    void triangle(Triangle t) {
        struct V {
            int16_t x;
            P p;
        };
        V v0{t.x0, {t.y0, t.u0, t.v0, t.z0}}, v1{t.x1, {t.y1, t.u1, t.v1, t.z1}}, v2{t.x2, {t.y2, t.u2, t.v2, t.z2}};
        if (v1.x < v2.x && v1.x < v0.x) std::swap(v0, v1);
        if (v2.x < v1.x && v2.x < v0.x) std::swap(v0, v2);
        if (v2.x < v1.x) std::swap(v1, v2);
        if (v2.x < v0.x) std::swap(v0, v2);
        if (v2.x <= v0.x) return;
        const P split = lerp(v0.p, v2.p, v1.x - v0.x, v2.x - v0.x);
        const int64_t nl = v1.x + 1 - v0.x;
        for (int64_t k = 0; k < nl; ++k) column(v0.x + k, lerp(v0.p, split, k, nl), lerp(v0.p, v1.p, k, nl));
        const int64_t nr = v2.x + 1 - v1.x;
        for (int64_t k = 0; k < nr; ++k) column(v1.x + k, lerp(v2.p, split, nr - k, nr), lerp(v2.p, v1.p, nr - k, nr));
    }
};

// ---------------------------------------------------------------------------------------------------------
// Small triangles worked out by hand: every pixel drawn, with the texel coordinates and depth it takes.

struct Expected {
    int x, y, u, v, z;
};

struct HandCase {
    const char* name;
    Triangle triangle;
    std::vector<Expected> pixels;
};

// clang-format off: each case's pixels are grouped by column, as they were worked out by hand.
std::vector<HandCase> hand_cases() {
    std::vector<HandCase> cases;
    cases.push_back(
        {"three vertices in one column draw nothing", {5, 0, 5, 199, 5, 100, 1, 1, 2, 2, 3, 3, 9, 9, 9}, {}});

    // x1 = x2: the right section is the one column 12, from row 16 to 26. Its depth equals the left
    // section's there, so rows 18 to 24 keep the left section's texels.
    cases.push_back({"x1 = x2, equal depths at column x1",
                     {10, 20, 12, 16, 12, 26, 0, 0, 40, 0, 0, 40, 100, 100, 100},
                     {{10, 20, 0, 0, 100},
                      {11, 19, 13, 0, 100},
                      {11, 20, 9, 3, 100},
                      {11, 21, 6, 6, 100},
                      {11, 22, 3, 9, 100},
                      {12, 16, 40, 0, 100},
                      {12, 17, 36, 3, 100},
                      {12, 18, 26, 0, 100},
                      {12, 19, 22, 3, 100},
                      {12, 20, 18, 7, 100},
                      {12, 21, 14, 11, 100},
                      {12, 22, 11, 14, 100},
                      {12, 23, 7, 18, 100},
                      {12, 24, 3, 22, 100},
                      {12, 25, 7, 32, 100},
                      {12, 26, 3, 36, 100}}});

    // All on row 10: every span is one pixel and takes the long edge's values. At column 12 the right
    // section is nearer (200 < 234) and wins; column 14 is drawn from f = 1, short of vertex 2.
    cases.push_back({"one-pixel spans take edge A",
                     {10, 10, 12, 10, 14, 10, 0, 0, 40, 0, 200, 0, 300, 300, 100},
                     {{10, 10, 0, 0, 300},
                      {11, 10, 33, 0, 267},
                      {12, 10, 100, 0, 200},
                      {13, 10, 134, 0, 166},
                      {14, 10, 167, 0, 133}}});

    // x = (1, 0, 0) sorts into the old vertices 2, 1, 0: the single left pixel is old vertex 2's, at row
    // 10, and the right section's span in column 0 runs from old vertex 1 (row 0) down.
    cases.push_back({"equal x sort (1, 0, 0)",
                     {1, 5, 0, 0, 0, 10, 0, 0, 100, 0, 200, 0, 100, 100, 100},
                     {{0, 10, 200, 0, 100},
                      {0, 0, 100, 0, 100},
                      {0, 1, 109, 0, 100},
                      {0, 2, 118, 0, 100},
                      {0, 3, 127, 0, 100},
                      {0, 4, 136, 0, 100},
                      {0, 5, 145, 0, 100},
                      {0, 6, 154, 0, 100},
                      {0, 7, 163, 0, 100},
                      {0, 8, 172, 0, 100},
                      {0, 9, 181, 0, 100},
                      {1, 3, 50, 0, 100},
                      {1, 4, 60, 0, 100},
                      {1, 5, 70, 0, 100},
                      {1, 6, 80, 0, 100},
                      {1, 7, 90, 0, 100}}});

    // x = (0, 1, 0) sorts into 0, 2, 1. Column 0's u step is 4654: from row 8 on the 16-bit accumulator
    // has wrapped and u jumps to -111, reading the texel row above.
    cases.push_back({"equal x sort (0, 1, 0) and a wrapping accumulator",
                     {0, 0, 1, 5, 0, 10, 0, 0, 100, 0, 200, 0, 100, 100, 100},
                     {{0, 0, 0, 0, 100},
                      {0, 1, 18, 0, 100},
                      {0, 2, 36, 0, 100},
                      {0, 3, 54, 0, 100},
                      {0, 4, 72, 0, 100},
                      {0, 5, 90, 0, 100},
                      {0, 6, 109, 0, 100},
                      {0, 7, 127, 0, 100},
                      {0, 8, -111, 0, 100},
                      {0, 9, -93, 0, 100},
                      {0, 10, -75, 0, 100},
                      {1, 3, 50, 0, 100},
                      {1, 4, 70, 0, 100},
                      {1, 5, 90, 0, 100},
                      {1, 6, 110, 0, 100},
                      {1, 7, 130, 0, 100}}});
    return cases;
}
// clang-format on

template <typename PixelAt, typename DepthAt>
void expect_exactly(const HandCase& c, const uint8_t* tex, PixelAt pixel_at, DepthAt depth_at) {
    std::vector<int> expected(visible, -1);
    for (const auto& e : c.pixels) {
        expected[width * e.y + e.x] = tex[texel_index(e.u, e.v)];
        EXPECT_EQ(depth_at(e.x, e.y), e.z) << "depth at (" << e.x << ", " << e.y << ")";
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int want = expected[width * y + x];
            if (want < 0)
                EXPECT_EQ(pixel_at(x, y), 0) << "stray pixel at (" << x << ", " << y << ")";
            else
                EXPECT_EQ(pixel_at(x, y), want) << "pixel (" << x << ", " << y << ")";
        }
}

TEST_F(RasterizerTest, HandWorkedTriangles) {
    for (const auto& c : hand_cases()) {
        SCOPED_TRACE(c.name);
        std::memset(back_buffer, 0, visible);
        clear_zbuffer();
        draw(c.triangle);
        expect_exactly(
            c, texture, [&](int x, int y) { return pixel(x, y); }, [&](int x, int y) { return depth(x, y); });
        int written = 0;
        for (int i = 0; i < zplane_cells; ++i) written += (zplane_left[i] != 65000) + (zplane_right[i] != 65000);
        EXPECT_EQ(written, static_cast<int>(c.pixels.size())) << "depth cells touched";
    }
}

// The model used below must itself agree with the worked cases.
TEST_F(RasterizerTest, ReferenceModelAgreesWithHandWorkedTriangles) {
    for (const auto& c : hand_cases()) {
        SCOPED_TRACE(c.name);
        Reference ref;
        ref.tex = texture;
        ref.triangle(c.triangle);
        expect_exactly(
            c, texture, [&](int x, int y) { return ref.screen[width * y + x]; },
            [&](int x, int y) { return (x <= 159 ? ref.left : ref.right)[(width * y + x) % zplane_cells]; });
    }
}

TEST_F(RasterizerTest, ColumnX0GetsVertexZerosTexelWithNeighbouringRows) {
    // Column x0 is the single pixel (x0, y0) with vertex 0's (u, v): a u past either end of a texture row
    // runs into the next or the previous row, and the index wraps at 65536.
    struct Case {
        int16_t u, v;
        int texel_u, texel_v;
    };
    const Case cases[] = {{256, 7, 0, 8},   {-1, 7, 255, 6},   {0, 7, 0, 7},       {255, 7, 255, 7},
                          {256, 255, 0, 0}, {-1, 0, 255, 255}, {300, -2, 44, 255}, {-32768, -32768, 0, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
        std::memset(back_buffer, 0, visible);
        clear_zbuffer();
        draw({50, 60, 52, 40, 52, 80, c.u, c.v, 0, 0, 0, 0, 7, 7, 7});
        EXPECT_EQ(pixel(50, 60), texture[256 * c.texel_v + c.texel_u]);
        EXPECT_EQ(depth(50, 60), 7);
        for (int y = 0; y < height; ++y)
            if (y != 60) {
                EXPECT_EQ(pixel(50, y), 0) << y;
            }
    }
}

TEST_F(RasterizerTest, AccumulatorWrapsAtSixteenBits) {
    // Depth 500 down to 366 over 24 rows: step -1429; the 24th row wraps to 627 instead of 371.
    // With x1 = x2 the right section is the exact edge from vertex 1 to vertex 2.
    draw({10, 50, 11, 100, 11, 123, 0, 0, 0, 0, 0, 0, 500, 500, 366});
    const uint16_t expected[24] = {500, 494, 488, 483, 477, 472, 466, 460, 455, 449, 444, 438,
                                   433, 427, 421, 416, 410, 405, 399, 393, 388, 382, 377, 627};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(depth(11, 100 + i), expected[i]) << "row " << i;
}

TEST_F(RasterizerTest, TransparentTexelStillTakesTheDepth) {
    const Triangle near{100, 50, 140, 30, 140, 90, 0, 0, 0, 0, 0, 0, 100, 100, 100};
    std::memset(texture, 0, texture_bytes);
    draw(near);
    for (int i = 0; i < visible; ++i) ASSERT_EQ(back_buffer[i], 0);
    EXPECT_EQ(depth(120, 60), 100);

    // A farther triangle drawn later does not show through the hole.
    std::memset(texture, 9, texture_bytes);
    draw({90, 40, 150, 20, 150, 100, 0, 0, 0, 0, 0, 0, 200, 200, 200});
    EXPECT_EQ(pixel(120, 60), 0);
    EXPECT_EQ(pixel(95, 40), 9);
}

TEST_F(RasterizerTest, EqualDepthKeepsTheFirstTriangle) {
    const Triangle t{100, 50, 140, 30, 140, 90, 0, 0, 0, 0, 0, 0, 100, 100, 100};
    std::memset(texture, 3, texture_bytes);
    draw(t);
    std::memset(texture, 4, texture_bytes);
    draw(t);
    EXPECT_EQ(pixel(120, 60), 3);
    Triangle nearer = t;
    nearer.z0 = nearer.z1 = nearer.z2 = 99;
    draw(nearer);
    EXPECT_EQ(pixel(120, 60), 4);
}

TEST_F(RasterizerTest, DepthIsComparedUnsigned) {
    std::memset(texture, 5, texture_bytes);
    draw({100, 50, 140, 30, 140, 90, 0, 0, 0, 0, 0, 0, -2, -2, -2});  // 65534: behind the clear value
    EXPECT_EQ(pixel(120, 60), 0);
    draw({100, 50, 140, 30, 140, 90, 0, 0, 0, 0, 0, 0, 30000, 30000, 30000});
    EXPECT_EQ(pixel(120, 60), 5);
}

TEST_F(RasterizerTest, PlanesAndSharedCells) {
    // (10, 20) and (138, 122) share a cell of the left plane; (170, 20) is in the right plane.
    std::memset(texture, 1, texture_bytes);
    draw({10, 20, 11, 20, 11, 20, 0, 0, 0, 0, 0, 0, 100, 100, 100});
    EXPECT_EQ(zplane_left[320 * 20 + 10], 100);
    std::memset(texture, 2, texture_bytes);
    draw({138, 122, 139, 122, 139, 122, 0, 0, 0, 0, 0, 0, 200, 200, 200});
    EXPECT_EQ(pixel(138, 122), 0);
    draw({170, 20, 171, 20, 171, 20, 0, 0, 0, 0, 0, 0, 200, 200, 200});
    EXPECT_EQ(pixel(170, 20), 2);
    EXPECT_EQ(zplane_right[320 * 20 + 170], 200);

    // The plane changes between columns 159 and 160.
    draw({159, 0, 160, 0, 160, 0, 0, 0, 0, 0, 0, 0, 50, 50, 50});
    EXPECT_EQ(zplane_left[159], 50);
    EXPECT_EQ(zplane_right[159], 65000);
    EXPECT_EQ(zplane_right[160], 50);
    EXPECT_EQ(zplane_left[160], 65000);
}

TEST_F(RasterizerTest, ClearZbufferSetsEveryCell) {
    std::memset(zplane_left, 0, zplane_cells * 2);
    std::memset(zplane_right, 0, zplane_cells * 2);
    clear_zbuffer();
    for (int i = 0; i < zplane_cells; ++i) {
        ASSERT_EQ(zplane_left[i], 65000) << i;
        ASSERT_EQ(zplane_right[i], 65000) << i;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Many triangles, one after another into the same buffers, against the model.

void expect_same_as_reference(const Reference& ref, const char* what, int after) {
    int bad_pixels = 0, first_bad = -1;
    for (int i = 0; i < visible; ++i)
        if (back_buffer[i] != ref.screen[i] && bad_pixels++ == 0) first_bad = i;
    EXPECT_EQ(bad_pixels, 0) << what << " after triangle " << after << ": first at (" << first_bad % width << ", "
                             << first_bad / width << ")";
    EXPECT_EQ(0, std::memcmp(zplane_left, ref.left.data(), zplane_cells * 2)) << what << " " << after;
    EXPECT_EQ(0, std::memcmp(zplane_right, ref.right.data(), zplane_cells * 2)) << what << " " << after;
}

struct Range {
    int lo, hi;
};

Triangle random_triangle(std::mt19937& rng, Range xs, Range ys) {
    std::uniform_int_distribution<int> x(xs.lo, xs.hi), y(ys.lo, ys.hi), any(-32768, 32767);
    auto sx = [&] { return static_cast<int16_t>(x(rng)); };
    auto sy = [&] { return static_cast<int16_t>(y(rng)); };
    auto a = [&] { return static_cast<int16_t>(any(rng)); };
    Triangle t{sx(), sy(), sx(), sy(), sx(), sy(), a(), a(), a(), a(), a(), a(), a(), a(), a()};
    // Near depths as well as any: triangles must overlap in depth for the order to matter.
    if (rng() % 2) {
        std::uniform_int_distribution<int> near(0, 1000);
        t.z0 = static_cast<int16_t>(near(rng));
        t.z1 = static_cast<int16_t>(near(rng));
        t.z2 = static_cast<int16_t>(near(rng));
    }
    // Small texture ranges as well, so that spans step gently.
    if (rng() % 2) {
        std::uniform_int_distribution<int> small(-300, 300);
        t.u0 = static_cast<int16_t>(small(rng));
        t.v0 = static_cast<int16_t>(small(rng));
        t.u1 = static_cast<int16_t>(small(rng));
        t.v1 = static_cast<int16_t>(small(rng));
        t.u2 = static_cast<int16_t>(small(rng));
        t.v2 = static_cast<int16_t>(small(rng));
    }
    return t;
}

void run_against_reference(RasterizerTest& test, std::mt19937& rng, Range xs, Range ys, int count, const char* what) {
    (void)test;
    std::memset(back_buffer, 0, visible);
    clear_zbuffer();
    Reference ref;
    ref.tex = texture;
    for (int i = 1; i <= count; ++i) {
        const Triangle t = random_triangle(rng, xs, ys);
        draw_triangle(t.x0, t.y0, t.x1, t.y1, t.x2, t.y2, t.u0, t.v0, t.u1, t.v1, t.u2, t.v2, t.z0, t.z1, t.z2);
        ref.triangle(t);
        if (i % 50 == 0 || i == count) {
            expect_same_as_reference(ref, what, i);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST_F(RasterizerTest, InsideTheScreenMatchesReference) {
    std::mt19937 rng(1);
    run_against_reference(*this, rng, {0, 319}, {0, 199}, 1500, "inside");
}

TEST_F(RasterizerTest, ReachingOutsideMatchesReferenceOnTheScreen) {
    std::mt19937 rng(2);
    run_against_reference(*this, rng, {-400, 720}, {-300, 500}, 1500, "outside");
}

TEST_F(RasterizerTest, NarrowTrianglesWithEqualColumnsMatchReference) {
    std::mt19937 rng(3);
    run_against_reference(*this, rng, {-2, 3}, {-20, 220}, 3000, "narrow left");
    run_against_reference(*this, rng, {316, 321}, {-20, 220}, 3000, "narrow right");
    run_against_reference(*this, rng, {157, 162}, {-5, 5}, 3000, "narrow middle");
}

// Column and row counts beyond 32767: the triangle is drawn whole, with its full counts, and only its
// on-screen part lands in the buffers.
TEST_F(RasterizerTest, WideTrianglesMatchReference) {
    const Triangle cases[] = {
        {-32768, 0, 0, 199, 32767, 100, 0, 0, 255, 0, 0, 255, 100, 200, 300},
        {-32768, -500, 32767, 700, 32767, -700, 10, 20, 30, 40, 50, 60, 1000, 0, -5536},
        {-32768, 150, -32767, -900, 32767, 40, -5, 5, 90, 94, 5, 94, 400, 800, 600},
        {200, 100, -32768, 0, 32767, 199, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {-30000, 10, 30000, 190, 160, -1000, 0, 0, 256, 0, 0, 256, 500, 366, 900},
        {-32768, 100, 319, 120, 320, 130, -32768, 32767, 32767, -32768, 0, 0, -1, 1, 0},
    };
    for (const auto& t : cases) {
        Reference ref;
        ref.tex = texture;
        std::memset(back_buffer, 0, visible);
        clear_zbuffer();
        draw(t);
        ref.triangle(t);
        expect_same_as_reference(ref, "wide", 0);
    }
}

// Any sixteen bits in every argument. Spans here can be 65536 rows high in every one of 65536 columns,
// too many to walk; since columns never share anything but the buffers, the model may pass over
// off-screen columns without changing what it draws, and it still walks every row of the rest.
TEST_F(RasterizerTest, AnyArgumentsMatchReferenceOnTheScreen) {
    std::mt19937 rng(4);
    Reference ref;
    ref.tex = texture;
    ref.only_screen_columns = true;
    for (int i = 1; i <= 60; ++i) {
        const Triangle t = random_triangle(rng, {-32768, 32767}, {-32768, 32767});
        draw(t);
        ref.triangle(t);
    }
    expect_same_as_reference(ref, "any", 60);
    Triangle edges[] = {
        {-32768, -32768, 0, 32767, 32767, -32768, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {32767, 32767, -32768, -32768, 0, 0, 32767, 32767, -32768, -32768, 0, 0, 1, 2, 3},
        {-32768, 32767, -32768, -32768, 32767, 0, 1, 1, 1, 1, 1, 1, -32768, 32767, 0},
        {0, -32768, 319, 32767, 319, -32768, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& t : edges) {
        draw(t);
        ref.triangle(t);
    }
    expect_same_as_reference(ref, "edges", 0);
}

}  // namespace
