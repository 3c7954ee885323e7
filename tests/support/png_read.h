/*
 * Decodes a PNG through libpng into its size, palette, pixel density and palette indices. A path
 * or a block of memory is first opened as a stream, and both then share one decoder, which leaves
 * closing the stream to its caller. A failed open or decode gives an empty result with width 0.
 */
#pragma once
// Reads back the indexed PNGs the record backend writes.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

struct IndexedPng {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<png_color> palette;
    png_uint_32 phys_x = 0, phys_y = 0;

    // The shape the pixel-aspect chunk shows the whole picture in, as width over height.
    double shown_aspect() const {
        // Each density is pixels per unit, so size over density is a length: 320x200 at densities
        // 6 and 5 gives 53.3 / 40, about 1.33. Without the chunk both stay 0 and the answer is
        // 0.0.
        return phys_x && phys_y ? (static_cast<double>(width) / phys_x) / (static_cast<double>(height) / phys_y) : 0.0;
    }
    std::vector<uint8_t> pixels;
};

inline IndexedPng read_indexed_png_from(FILE* file) {
    IndexedPng result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, from any of the reads below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return IndexedPng{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &result.width, &result.height, &result.bit_depth, &result.colour_type, nullptr, nullptr,
                 nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    // Copied, because libpng's palette goes away with the read struct.
    if (png_get_PLTE(png, info, &colours, &count)) result.palette.assign(colours, colours + count);
    int unit = 0;
    png_get_pHYs(png, info, &result.phys_x, &result.phys_y, &unit);
    // One byte per pixel, as 8-bit indexed rows hold them: row y starts at y * width.
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
    for (png_uint_32 y = 0; y < result.height; ++y) png_read_row(png, result.pixels.data() + y * result.width, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

inline IndexedPng read_indexed_png(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return IndexedPng{};
    IndexedPng result = read_indexed_png_from(file);
    std::fclose(file);
    return result;
}

inline IndexedPng read_indexed_png_bytes(const std::vector<uint8_t>& bytes) {
    // The cast only satisfies fmemopen's signature; mode "rb" never writes to the bytes.
    FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (!file) return IndexedPng{};
    IndexedPng result = read_indexed_png_from(file);
    std::fclose(file);
    return result;
}
