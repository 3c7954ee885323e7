#include "backends/record/credits_picture.h"

#include <png.h>

#include <algorithm>

CreditsPicture draw_credits_picture(const TextGrid& grid, const ConsoleFont& font) {
    std::vector<uint32_t> dots(static_cast<std::size_t>(text_pixel_width) * text_pixel_height);
    render_text_screen(grid, font, true, true, dots.data());
    CreditsPicture picture;
    for (std::size_t i = 0; i < text_palette.size(); ++i) {
        picture.palette[3 * i] = static_cast<uint8_t>(text_palette[i] >> 16);
        picture.palette[3 * i + 1] = static_cast<uint8_t>(text_palette[i] >> 8);
        picture.palette[3 * i + 2] = static_cast<uint8_t>(text_palette[i]);
    }
    picture.pixels.resize(dots.size());
    std::transform(dots.begin(), dots.end(), picture.pixels.begin(), [](uint32_t argb) {
        const auto found = std::find(text_palette.begin(), text_palette.end(), argb & 0xFFFFFFu);
        return static_cast<uint8_t>(found - text_palette.begin());
    });
    return picture;
}

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void no_flush(png_structp) {}

}  // namespace

bool encode_credits_png(const CreditsPicture& picture, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot set up the PNG encoder";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG encoding failed";
        return false;
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, text_pixel_width, text_pixel_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = {picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, 16);
    // 720 x 400 filled a 4:3 screen: 27 dots per unit across for every 20 down.
    png_set_pHYs(png, info, 27, 20, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < text_pixel_height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() + y * text_pixel_width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
