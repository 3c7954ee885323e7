// Any fifteen 16-bit arguments to draw_triangle, over buffers with guard bands: a write outside the
// visible screen (the margin included) or outside a depth plane aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "backends/test/guarded_block.h"
#include "render/rasterizer.h"
#include "screen/screen.h"

namespace {

void check(const GuardedBlock& block, const char* name) {
    if (!block.guards_intact()) fuzz_fail("fuzz_draw_triangle", "draw_triangle wrote outside", name);
}

struct Buffers {
    GuardedBlock pixels{screen_bytes};
    GuardedBlock left{zplane_cells * sizeof(uint16_t)};
    GuardedBlock right{zplane_cells * sizeof(uint16_t)};
    GuardedBlock texels{texture_bytes};
    Buffers() {
        for (int i = 0; i < texture_bytes; ++i) texels.data()[i] = static_cast<uint8_t>(i % 7);
        back_buffer = pixels.data();
        texture = texels.data();
        zplane_left = reinterpret_cast<uint16_t*>(left.data());
        zplane_right = reinterpret_cast<uint16_t*>(right.data());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Buffers buffers;
    int16_t a[15] = {};
    std::memcpy(a, data, size < sizeof a ? size : sizeof a);
    // Depth left over from earlier inputs is fine, but a clear now and then keeps triangles drawing.
    if (size > sizeof a && (data[sizeof a] & 1)) clear_zbuffer();
    draw_triangle(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14]);
    check(buffers.pixels, "back_buffer");
    check(buffers.left, "zplane_left");
    check(buffers.right, "zplane_right");
    check(buffers.texels, "texture");
    return 0;
}
