// Any fifteen 16-bit arguments to draw_triangle, over buffers with guard bands: a write outside the
// visible screen (the margin included) or outside a depth plane aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/rasterizer.h"
#include "screen/screen.h"

namespace {

constexpr std::size_t guard_bytes = 1024;
constexpr uint8_t guard_value = 0x5A;

struct Guarded {
    std::vector<uint8_t> bytes;
    std::size_t size;
    explicit Guarded(std::size_t n) : bytes(n + 2 * guard_bytes, guard_value), size(n) {}
    uint8_t* data() { return bytes.data() + guard_bytes; }
    void check(const char* name) const {
        for (std::size_t i = 0; i < guard_bytes; ++i)
            if (bytes[i] != guard_value || bytes[guard_bytes + size + i] != guard_value) {
                std::fprintf(stderr, "draw_triangle wrote outside %s\n", name);
                std::abort();
            }
    }
};

struct Buffers {
    Guarded pixels{back_buffer_visible_bytes};
    Guarded left{zplane_cells * sizeof(uint16_t)};
    Guarded right{zplane_cells * sizeof(uint16_t)};
    Guarded texels{texture_bytes};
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
    buffers.pixels.check("back_buffer");
    buffers.left.check("zplane_left");
    buffers.right.check("zplane_right");
    buffers.texels.check("texture");
    return 0;
}
