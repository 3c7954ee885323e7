#pragma once
// PNG pictures turned into the demo's intro picture: 320 x 200 palette indices on the blue ramp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png_picture {

constexpr int width = 320;
constexpr int height = 200;
constexpr int shown_width = 171;  // texture columns 0..170
constexpr int shown_height = 91;  // texture rows 0..90

using Picture = std::vector<uint8_t>;

struct GreyImage {
    int w = 0, h = 0;
    std::vector<uint8_t> ga;  // grey, alpha
};

// False with libpng's reason, or ours for a size we do not take.
bool read_png(const std::string& path, GreyImage& image, std::string& error);
bool read_png(const uint8_t* bytes, std::size_t size, GreyImage& image, std::string& error);

uint8_t grey_to_index(uint8_t grey, uint8_t alpha);
// Always width * height indices.
Picture convert(const GreyImage& image, bool pyramid);

}  // namespace png_picture
