/*
 * Draws the text screen in full colour, then turns each dot back into an index into the text
 * palette, so that the PNG can be stored indexed.
 */
#include "backends/record/credits_picture.h"

#include <algorithm>

#include "formats/png_writer.h"

CreditsPicture draw_credits_picture(const TextGrid& grid, const ConsoleFont& font) {
    std::vector<uint32_t> dots(static_cast<std::size_t>(text_pixel_width) * text_pixel_height);
    render_text_screen(grid, font, true, true, dots.data());
    CreditsPicture picture;
    for (std::size_t i = 0; i < text_palette.size(); ++i) {
        // Each colour is split into red, green and blue bytes: 0xAA5500 becomes 170, 85, 0.
        picture.palette[3 * i] = static_cast<uint8_t>(text_palette[i] >> 16);
        picture.palette[3 * i + 1] = static_cast<uint8_t>(text_palette[i] >> 8);
        picture.palette[3 * i + 2] = static_cast<uint8_t>(text_palette[i]);
    }
    picture.pixels.resize(dots.size());
    std::transform(dots.begin(), dots.end(), picture.pixels.begin(), [](uint32_t argb) {
        // The mask drops the alpha byte, which the palette comparison must not see. Every dot has
        // to be a palette colour: one not found would get the index just past the last.
        const auto found = std::find(text_palette.begin(), text_palette.end(), argb & 0xFFFFFFu);
        return static_cast<uint8_t>(found - text_palette.begin());
    });
    return picture;
}

bool encode_credits_png(const CreditsPicture& picture, std::vector<uint8_t>& out, std::string& error) {
    // 720 x 400 filled a 4:3 screen: 27 dots per unit across for every 20 down. zlib as libpng wrote
    // it, so that the file stays what it always was.
    const PngImage image{text_pixel_width,
                         text_pixel_height,
                         picture.pixels.data(),
                         picture.palette.data(),
                         static_cast<int>(text_palette.size()),
                         27,
                         20};
    return encode_png(image, out, error, {PngDeflate::zlib_as_libpng, 6});
}
