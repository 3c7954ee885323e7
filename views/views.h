#pragma once
// The views of the machine: pure functions of a moment's pictures (core_picture.h). The same
// pictures give the same pixels and text on every host; nothing here writes the machine.
#include <cstdint>
#include <string>
#include <vector>

#include "views/core_picture.h"

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height triples, row by row

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(3 * w * h)) {}
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    const uint8_t* at(int x, int y) const { return &rgb[static_cast<std::size_t>(3 * (width * y + x))]; }
};

constexpr int palette_swatch = 16;  // pixels a side

// 16 x 16 swatches, entry i at row i / 16 and column i % 16, each as the frame's PNG gives it.
RgbImage palette_view(const Dac& dac);
// The 256 x 256 texture in the DAC's colours, texel (u, v) at column u and row v.
RgbImage texture_view(const ScenePicture& scene);
// First the screen as the depth test reads it, each pixel its plane's cell; below it the left plane
// above the right, each its 32768 cells in rows of 320 as the rasterizer steps them (103 rows, the
// last of 128 cells), two dark rows between each. Grey: the nearest cell written white, the farthest
// a quarter grey, a cleared cell black, a cell past a plane's end dark blue.
constexpr int depth_rows_per_plane = (depth_plane_cells + screen_width - 1) / screen_width;  // 103
constexpr int depth_gap_rows = 2;
constexpr int depth_planes_top = screen_height + depth_gap_rows;
RgbImage depth_view(const ScenePicture& scene);
uint8_t depth_grey(uint16_t depth, uint16_t nearest, uint16_t farthest);
// The frame at half brightness with every drawn face's edges over it: yellow where the depth planes
// let the edge be seen, sky blue where a nearer face took its pixels (it stands out of the fire
// palette's reds); below it a line saying the shape,
// the turn and the morph.
constexpr int mesh_caption_rows = 16;
RgbImage mesh_view(const ScenePicture& scene);
std::string mesh_caption(const ScenePicture& scene);

// The song's channels 1-7: key, note, block and F-number, each operator's level, envelope and stage.
std::string chip_view(const ChipPicture& chip);
// The note a block and F-number sound, in semitones above C0, to the nearest; -1 for none.
int chip_pitch(uint8_t block, uint16_t fnumber);
// Every step, one column per channel in the score's notation, the heard row marked with '>'.
std::string tracker_view(const SongPicture& song);
