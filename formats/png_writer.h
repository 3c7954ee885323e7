#pragma once
// The one PNG encoder: the record's frames, the credits picture, the window's screenshots and the
// picture tool's preview. 8-bit indices into a palette (colour type 3) or RGB (type 2), rows unfiltered
// (indexed pictures gain nothing from the others), a pHYs aspect when given. The same picture gives
// the same bytes on every call and thread. False with the encoder's reason (it reports nothing itself).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_picture.h"

struct PngImage {
    int width = 0, height = 0;
    const uint8_t* pixels = nullptr;   // width * height indices, or RGB triples when there is no palette
    const uint8_t* palette = nullptr;  // `colours` entries of three 8-bit components; null for RGB
    int colours = 0;
    // Pixels per unit across and down, a ratio only (unit 0); 0 writes no pHYs.
    uint32_t aspect_x = 0, aspect_y = 0;
};

// libdeflate in memory, the measured choice for frames (bench/README.md); zlib's deflate at level 6 in
// IDAT chunks of 8192 bytes is what libpng writes, kept where a file's bytes must stay as they were.
struct PngDeflate {
    enum Engine { libdeflate, zlib_as_libpng } engine = libdeflate;
    int level = 1;
};
constexpr int png_default_level = PngDeflate{}.level;

bool encode_png(const PngImage& image, std::vector<uint8_t>& png, std::string& error, PngDeflate deflate = {});

// The 320 x 200 screen with its 6-bit DAC. 320 x 200 filled a 4:3 screen: each pixel is 5 wide
// for 6 high, so pHYs says 6 across for every 5 down.
bool encode_indexed_png(const uint8_t* pixels, const uint8_t* palette6, std::vector<uint8_t>& png, std::string& error,
                        int level = png_default_level);

// The text screen in its 16 colours with the 4:3 shape it filled; zlib as libpng wrote it, so that
// credits.png stays what it always was.
bool encode_text_picture_png(const TextPicture& picture, std::vector<uint8_t>& png, std::string& error);
