#include "render/rasterizer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "render/arith.h"
#include "render/edges.h"
#include "screen/screen.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BRINDLEX_X86_AVX2 1
#include <immintrin.h>
#endif

uint16_t* zplane_left = nullptr;
uint16_t* zplane_right = nullptr;

constexpr int32_t last_left_plane_column = 159;
constexpr uint32_t zplane_mask = zplane_cells - 1;

#ifdef BRINDLEX_X86_AVX2
namespace {

// 32 bytes a store: the planes are cleared every frame.
__attribute__((target("avx2"))) void fill_plane_wide(uint16_t* plane) {
    const __m256i value = _mm256_set1_epi16(static_cast<int16_t>(zbuffer_clear_value));
    for (int i = 0; i < zplane_cells; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + i), value);
}

void fill_plane(uint16_t* plane) {
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        fill_plane_wide(plane);
    else
        std::fill_n(plane, zplane_cells, zbuffer_clear_value);
}

}  // namespace
#else
static void fill_plane(uint16_t* plane) { std::fill_n(plane, zplane_cells, zbuffer_clear_value); }
#endif

void clear_zbuffer() {
    fill_plane(zplane_left);
    fill_plane(zplane_right);
}

namespace {

struct Corner {
    int16_t x, y, u, v, z;
};

EdgePoint at(const Corner& c) { return EdgePoint{c.y, c.u, c.v, c.z}; }

// Spans as long as the screen is high, and a little more, divide by table; longer ones set up their own.
constexpr int32_t tabled_spans = 256;
constexpr auto span_divisors = [] {
    std::array<ExactDivisor, tabled_spans + 1> table{};
    for (int32_t n = 1; n <= tabled_spans; ++n) table[n] = ExactDivisor::of(n);
    return table;
}();

ExactDivisor span_divisor(int32_t count) {
    return count <= tabled_spans ? span_divisors[count] : ExactDivisor::of(count);
}

// The 8.8 step down a span, cut to 16 bits like the accumulators it feeds.
int16_t span_step(int16_t top, int16_t bottom, ExactDivisor count) {
    return wrap16(count.divide(256 * wrap16(bottom - top)));
}

// The accumulator after `rows` steps: the same 16 bits as adding the step that many times.
uint16_t accumulated(int32_t rows, int16_t step) {
    return static_cast<uint16_t>(static_cast<uint32_t>(rows) * static_cast<uint16_t>(step));
}

// A run of rows down one column. u, v and z step together in one word: u in bits 0..15 and v in bits
// 24..39, each with 8 bits above it for its carries (at most one a row, 200 rows), and z in the top 16
// bits, where its carries fall off as its 16 bits wrap. One value and one step live in the loop instead
// of three of each, which leaves the browser's code generator registers to spare.
struct ColumnRows {
    uint64_t acc;
    uint64_t step;
    int16_t top_z;
    uint16_t texel_base;  // (top v << 8) + top u
    const uint8_t* texels;

    static uint64_t pack(uint16_t u, uint16_t v, uint16_t z) { return u | uint64_t{v} << 24 | uint64_t{z} << 48; }

    void draw(int32_t rows, uint8_t* pixel, uint16_t* depth) {
        for (const uint8_t* const end = pixel + rows * screen_width; pixel != end;) {
            row(pixel, depth);
            pixel += screen_width;
            depth += screen_width;
        }
    }

    void row(uint8_t* pixel, uint16_t* depth) {
        // z's signed high byte, which the depth adds to the top's.
        const auto z = static_cast<uint16_t>(top_z + static_cast<int32_t>(static_cast<int64_t>(acc) >> 56));
        if (z < *depth) {
            // The depth is taken even where the texel turns out transparent.
            *depth = z;
            // The texel index is (v << 8) + u in 16 bits, of which v gives only its low byte: v's
            // accumulator with its low byte cleared, so v needs no sign and no shift of its own. A u
            // outside 0..255 runs on into the neighbouring texture row.
            const auto u = static_cast<int16_t>(static_cast<uint16_t>(acc));
            const auto v_high = static_cast<uint16_t>(acc >> 24) & 0xFF00;
            const auto index = static_cast<uint16_t>(texel_base + v_high + (u >> 8));
            const uint8_t texel = texels[index];
            if (texel != 0) *pixel = texel;
        }
        acc += step;
    }
};

// Column x is on the screen. Rows outside 0..199 are stepped over arithmetically, never visited.
// Inlined: most spans are a few rows long, and in WebAssembly a call for each cost 4 to 6 % of an
// object frame.
[[gnu::always_inline]] inline void draw_column_span(int32_t x, const EdgePoint& top, const EdgePoint& bottom) {
    const int32_t count = bottom.y + 1 - top.y;  // 1..65536
    const ExactDivisor rows = span_divisor(count);
    const int16_t du = span_step(top.u, bottom.u, rows);
    const int16_t dv = span_step(top.v, bottom.v, rows);
    const int16_t dz = span_step(top.z, bottom.z, rows);

    const int32_t first = std::max<int32_t>(0, -top.y);
    const int32_t last = std::min<int32_t>(count - 1, screen_height - 1 - top.y);
    if (first > last) return;

    ColumnRows column{ColumnRows::pack(accumulated(first, du), accumulated(first, dv), accumulated(first, dz)),
                      ColumnRows::pack(static_cast<uint16_t>(du), static_cast<uint16_t>(dv), static_cast<uint16_t>(dz)),
                      top.z, static_cast<uint16_t>((top.v << 8) + top.u), texture};

    uint16_t* const plane = x <= last_left_plane_column ? zplane_left : zplane_right;
    const int32_t offset = screen_width * (top.y + first) + x;
    // The plane's cell is the offset in 15 bits: it wraps at most once in the 200 rows, so the column
    // is drawn in two runs, each straight down the plane.
    const int32_t cell = offset & static_cast<int32_t>(zplane_mask);
    const int32_t span_rows = last - first + 1;
    if (cell + (span_rows - 1) * screen_width < zplane_cells) {
        column.draw(span_rows, back_buffer + offset, plane + cell);
        return;
    }
    const int32_t before_wrap = (zplane_cells - cell + screen_width - 1) / screen_width;
    column.draw(before_wrap, back_buffer + offset, plane + cell);
    column.draw(span_rows - before_wrap, back_buffer + offset + before_wrap * screen_width,
                plane + cell + before_wrap * screen_width - zplane_cells);
}

// On equal rows the long edge is the top.
void draw_edge_span(int32_t x, const EdgePoint& a, const EdgePoint& b) {
    if (a.y > b.y)
        draw_column_span(x, b, a);
    else
        draw_column_span(x, a, b);
}

// The columns k = first..last of the n that start at column `start`, limited to those on the screen.
std::pair<int32_t, int32_t> visible_columns(int32_t start, int32_t n) {
    return {std::max<int32_t>(0, -start), std::min<int32_t>(n - 1, screen_width - 1 - start)};
}

// The two edge points of each visible column, worked out for the whole section before any is drawn.
using ColumnEnds = std::array<EdgePoint[2], screen_width>;

void draw_columns(int32_t x, const ColumnEnds& ends, int32_t count) {
    for (int32_t k = 0; k < count; ++k) draw_edge_span(x + k, ends[k][0], ends[k][1]);
}

// Columns x0..x1, from vertex 0 toward the split point (edge A) and toward vertex 1 (edge B). The last
// column stops short of both.
void draw_left_section(const Corner& c0, const Corner& c1, const EdgePoint& split) {
    const int32_t n = c1.x + 1 - c0.x;
    const EdgePair edges(at(c0), split, at(c0), at(c1), n);
    const auto [first, last] = visible_columns(c0.x, n);
    ColumnEnds ends;
    for (int32_t k = first; k <= last; ++k) edges.at(k, ends[k - first]);
    draw_columns(c0.x + first, ends, last - first + 1);
}

// Columns x1..x2, from vertex 2 back toward the split point (edge A) and toward vertex 1 (edge B): the
// first column reaches both, the last stops short of vertex 2.
void draw_right_section(const Corner& c1, const Corner& c2, const EdgePoint& split) {
    const int32_t n = c2.x + 1 - c1.x;
    const EdgePair edges(at(c2), split, at(c2), at(c1), n);
    const auto [first, last] = visible_columns(c1.x, n);
    ColumnEnds ends;
    for (int32_t k = first; k <= last; ++k) edges.at(n - k, ends[k - first]);
    draw_columns(c1.x + first, ends, last - first + 1);
}

}  // namespace

void draw_triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t u0, int16_t v0,
                   int16_t u1, int16_t v1, int16_t u2, int16_t v2, int16_t z0, int16_t z1, int16_t z2) {
    Corner c0{x0, y0, u0, v0, z0};
    Corner c1{x1, y1, u1, v1, z1};
    Corner c2{x2, y2, u2, v2, z2};

    // Equal columns come out in the order these four swaps leave them, which decides the shared column.
    if (c1.x < c2.x && c1.x < c0.x) std::swap(c0, c1);
    if (c2.x < c1.x && c2.x < c0.x) std::swap(c0, c2);
    if (c2.x < c1.x) std::swap(c1, c2);
    if (c2.x < c0.x) std::swap(c0, c2);

    if (c2.x <= c0.x) return;  // a single column: nothing to fill
    if (c0.x >= screen_width || c2.x < 0) return;

    // The long edge at column x1.
    const int32_t dx1 = c1.x - c0.x;
    const int32_t dx2 = c2.x - c0.x;
    EdgePoint split, unused;
    EdgePair(at(c0), at(c2), at(c0), at(c2), dx2).at(dx1, split, unused);

    draw_left_section(c0, c1, split);
    draw_right_section(c1, c2, split);
}
