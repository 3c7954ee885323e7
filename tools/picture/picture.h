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

// A PNG of any size is a few megabytes at most; reading stops past this.
constexpr std::size_t read_limit = std::size_t{256} << 20;
constexpr const char* read_what = "a picture";

struct GreyImage {
    int w = 0, h = 0;
    std::vector<uint8_t> ga;  // grey, alpha
};

// What a file that is not a PNG is, by its first bytes ("a JPEG image"), or "" when they name nothing
// we know.
std::string other_format(const uint8_t* bytes, std::size_t size);

// False with libpng's reason, or ours for what is not a PNG or a size we do not take. For another
// image the reason says how to convert it, with `name` as the file in the example.
bool read_png(const uint8_t* bytes, std::size_t size, GreyImage& image, std::string& error,
              const std::string& name = "picture");

// read_png() as makepicture reads a file of that name: the reason says it cannot read `name`.
bool read_picture(const uint8_t* bytes, std::size_t size, GreyImage& image, std::string& error,
                  const std::string& name);

uint8_t grey_to_index(uint8_t grey, uint8_t alpha);
// The darkest index of the ramp, around an image that does not cover the part the pyramid shows.
constexpr uint8_t black = 1;

// Where the image goes in the part the pyramid shows, counted from its top left as it appears: scaled to
// fit with its shape kept, centred.
struct Fit {
    int x = 0, y = 0, w = 0, h = 0;
};
Fit fit_shown(const GreyImage& image);

// Always width * height indices: the image stretched over the whole picture, and with `pyramid` placed
// again by fit_shown() in the part the pyramid shows, black around it.
Picture convert(const GreyImage& image, bool pyramid);

}  // namespace png_picture
