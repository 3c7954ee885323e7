// Whole object frames before any filter: the main scene's drawing steps alone, so that a change in the
// 3D pipeline shows here, apart from the palettes and the blur. The CRCs were taken from this pipeline
// after every present of a whole run had matched the independent model's records, and are kept to
// catch regressions in render/ without running the whole demo.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <map>
#include <vector>

#include "render/mesh.h"
#include "render/morph.h"
#include "render/plasma.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "render/trig.h"
#include "screen/screen.h"

namespace {

uint32_t crc_of(const void* data, std::size_t bytes) {
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(bytes)));
}

TEST(ObjectFrames, MatchTheRecordedPictures) {
    std::vector<uint8_t> pixels(back_buffer_bytes, 0), texels(texture_bytes, 0);
    std::vector<uint16_t> left(zplane_cells), right(zplane_cells);
    back_buffer = pixels.data();
    texture = texels.data();
    zplane_left = left.data();
    zplane_right = right.data();

    std::memset(keyframes, 0, sizeof keyframes);
    std::memset(faces, 0, sizeof faces);
    std::memset(current_vertices, 0, sizeof current_vertices);
    plasma_phase_a = plasma_phase_row = plasma_phase_b = 0;
    build_trig_tables();
    build_pyramid();
    orbit_pyramid_apex(0);
    build_object();
    morph_position = 0;
    morph_direction = 1;
    morph_keyframe = 0;

    // frame -> CRC-32 of the 64000 bytes drawn in it, and of the texture it was drawn with.
    const std::map<int, std::pair<uint32_t, uint32_t>> expected = {
        {80, {0xbed81b9f, 0xd593be9d}},    // a small cube
        {130, {0x9b858a92, 0x80f65559}},   // the cube
        {500, {0x07352fdb, 0x2b19ae42}},   // the spikes
        {900, {0x90211003, 0xa7f88d9c}},   // the ring closing in
        {1024, {0xe829fedc, 0x7e4587db}},  // keyframe 4 itself
        {1100, {0x874af86e, 0x67fa247b}},  // paused morph
        {1500, {0x4c17d69a, 0xe132cffd}},  // the plasma stopped
        {2000, {0x77342143, 0xe132cffd}},  // back toward the point
    };
    std::map<int, std::pair<uint32_t, uint32_t>> got;
    for (int frame = 0; frame <= 2000; ++frame) {
        const auto angle = static_cast<int16_t>(2 * (frame % 180));
        if (frame < 1140) plasma_step();
        std::memset(back_buffer, 0, screen_bytes);
        if (frame < 1030 || frame > 1240) morph_step();
        clear_zbuffer();
        for (int16_t face = 1; face <= 110; ++face) draw_object_face(face, angle);
        if (expected.count(frame)) {
            got[frame] = {crc_of(back_buffer, screen_bytes), crc_of(texture, texture_bytes)};
            int drawn = 0;
            for (int i = 0; i < screen_bytes; ++i) drawn += back_buffer[i] != 0;
            EXPECT_GT(drawn, 100) << "frame " << frame << " shows next to nothing";
        }
    }
    for (const auto& [frame, crcs] : expected) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(got[frame].first, crcs.first);
        EXPECT_EQ(got[frame].second, crcs.second);
    }
    back_buffer = texture = nullptr;
    zplane_left = zplane_right = nullptr;
}

}  // namespace
