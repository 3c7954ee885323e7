#pragma once
// What the views read of the machine at one moment, as plain data. The core's top layer fills it
// (run/look.h); a backend can hold and draw it without seeing the core.
#include <array>
#include <cstdint>
#include <vector>

#include "machine/opl2.h"
#include "machine/vga_memory.h"

constexpr int texture_side = 256;
// The two depth planes, as the rasterizer addresses them: columns 0-159 in the left, 160-319 in the
// right, screen pixel (x, y) at cell (320 y + x) mod 32768 of its plane. 200 rows need 64000 cells, so
// rows from 103 on share cells with the rows above them.
constexpr int depth_plane_cells = 32768;
constexpr int depth_left_columns = 160;
constexpr uint16_t depth_cleared = 65000;
inline int depth_cell(int x, int y) { return (screen_width * y + x) & (depth_plane_cells - 1); }

struct ProjectedCorner {
    int16_t x = 0, y = 0, depth = 0;
};
struct ProjectedFace {
    ProjectedCorner corner[3];
};

enum class DrawnShape : uint8_t { none, pyramid, object };

// The scenes at one present.
struct ScenePicture {
    uint64_t present = 0;  // the record's frame number
    Vram screen{};
    Dac dac{};
    std::vector<uint8_t> texture;                   // 256 x 256, texel (u, v) at 256 v + u
    std::vector<uint16_t> depth_left, depth_right;  // depth_plane_cells each
    DrawnShape shape = DrawnShape::none;
    std::vector<ProjectedFace> faces;  // those drawn into the frame, in drawing order
    int angle = 0;                     // the object's turn, in degrees
    // The morph as the frame was drawn: from keyframe `keyframe` towards the next, position of 256.
    int morph_keyframe = 0, morph_position = 0;
    bool morphing = false;  // false: the shape held this frame
};

constexpr int song_view_channels = 7;
constexpr int song_view_steps = 256;

// The song's steps and the one heard.
struct SongPicture {
    // Per channel, each step's block then note, as the song file has them.
    std::array<std::array<uint8_t, 2 * song_view_steps>, song_view_channels> steps{};
    int heard_step = -1;  // the step last heard, -1 before the first
};

// The chip's channels 0-8 as the emulated chip has them at a sample.
struct ChipPicture {
    uint64_t sample = 0;
    std::array<Opl2Voice, opl2_channels> voices{};
};
// The channels as `chip` has them now, heard at `sample`.
inline ChipPicture chip_picture(const Opl2& chip, uint64_t sample) {
    ChipPicture picture;
    picture.sample = sample;
    for (int k = 0; k < opl2_channels; ++k) picture.voices[static_cast<std::size_t>(k)] = chip.voice(k);
    return picture;
}
