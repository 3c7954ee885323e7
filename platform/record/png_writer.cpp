#include "platform/record/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/display.h"

bool write_indexed_png(const std::string& path, const uint8_t* pixels, const uint8_t* palette6,
                       std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        error = path + ": cannot set up the PNG encoder";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = path + ": PNG encoding failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].red = vga_component_to_8bit(palette6[3 * i]);
        colours[i].green = vga_component_to_8bit(palette6[3 * i + 1]);
        colours[i].blue = vga_component_to_8bit(palette6[3 * i + 2]);
    }
    png_set_PLTE(png, info, colours, 256);
    // 320 x 200 filled a 4:3 screen: each pixel is 5 wide for 6 high.
    png_set_pHYs(png, info, 5, 6, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + y * screen_width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
