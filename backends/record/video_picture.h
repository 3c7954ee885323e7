#pragma once
// Indexed pictures turned into the planes of a 4:2:0 video frame: scaled by nearest neighbour,
// luma per target pixel, chroma as the mean of the 2 x 2 target pixels it covers.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/display.h"

// An indexed picture with its 256-colour palette of 8-bit components, red, green, blue.
struct PictureView {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;   // width * height palette indices, rows top to bottom
    const uint8_t* palette = nullptr;  // dac_bytes: 256 colours of three components
};

// Black in the video's limited range, beside a picture narrower than its frame.
constexpr uint8_t video_black_y = 16;
constexpr uint8_t video_black_chroma = 128;

// A palette's colours as the video's Y, Cb and Cr codes.
struct YuvPalette {
    std::array<uint8_t, 256> y{}, u{}, v{};
};

// The planes of one 4:2:0 frame; u and v are half the size each way.
struct PlanarTarget {
    int width = 0;
    int height = 0;
    uint8_t* y = nullptr;
    int y_stride = 0;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int uv_stride = 0;
};

// For each of `target_size` pixels, the source pixel under its centre: source pixel
// floor((2t + 1) * source / (2 * target)). Each source pixel thus covers floor or ceil of
// target / source pixels, the wider ones spread evenly and symmetrically about the middle,
// and an exact multiple gives every source pixel the same width.
std::vector<int> nearest_source_indices(int source_size, int target_size);

// Scales one source size to one even target size; built once per pair of sizes. The picture fills
// columns [left, left + picture_width) of the target (all of it by default), black either side.
struct NearestScaler {
    NearestScaler(int source_width, int source_height, int target_width, int target_height, int left = 0,
                  int picture_width = 0);
    void convert(const uint8_t* pixels, const YuvPalette& palette, const PlanarTarget& target) const;

    int source_width, source_height;
    // Source column per target column; source_width for the black beside the picture.
    std::vector<int> columns, rows;
    int left = 0, picture_width = 0;

private:
    struct SourceRow;
    void convert_luma(SourceRow& source, const PlanarTarget& target) const;
    void convert_chroma(SourceRow& source, const PlanarTarget& target) const;
};
