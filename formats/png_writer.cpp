/*
 * Builds a PNG in memory: rows are copied behind their filter bytes, compressed by one of two
 * engines into a zlib stream, then wrapped in chunks. The two entry points for screens describe
 * their picture as a PngImage and go through the same encoder, differing in engine, level and
 * palette. PngImage borrows its pointers, so pixels and palette must live until the call returns.
 * A failure sets the error text and leaves the caller's output as it was.
 */
#include "formats/png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <memory>

#include "formats/crc32.h"
#include "platform/display.h"

namespace {

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread and level: setting one up costs more than a frame's compression.
libdeflate_compressor* compressor(int level) {
    // Thirteen slots for levels 0 to 12, owned by the thread and freed when it ends, so callers
    // must not free what they get.
    thread_local std::array<std::unique_ptr<libdeflate_compressor, FreeCompressor>, 13> by_level;
    if (level < 0 || level > 12) return nullptr;
    auto& c = by_level[static_cast<std::size_t>(level)];
    // A failed allocation leaves the slot null, and the next call tries again.
    if (!c) c.reset(libdeflate_alloc_compressor(level));
    return c.get();
}

bool deflate_libdeflate(const std::vector<uint8_t>& rows, int level, std::vector<uint8_t>& out, std::string& error) {
    libdeflate_compressor* deflate = compressor(level);
    if (!deflate) {
        error = "cannot set up the PNG encoder";
        return false;
    }
    // Sized to the worst case first, then cut to what was written.
    out.resize(libdeflate_zlib_compress_bound(deflate, rows.size()));
    const std::size_t packed = libdeflate_zlib_compress(deflate, rows.data(), rows.size(), out.data(), out.size());
    if (packed == 0) {
        error = "PNG encoding failed: the compressed picture did not fit";
        return false;
    }
    out.resize(packed);
    return true;
}

bool deflate_zlib(const std::vector<uint8_t>& rows, int level, std::vector<uint8_t>& out, std::string& error) {
    // compress2 reads this as the room available and replaces it with the bytes written.
    uLongf packed = compressBound(static_cast<uLong>(rows.size()));
    out.resize(packed);
    if (compress2(out.data(), &packed, rows.data(), static_cast<uLong>(rows.size()), level) != Z_OK) {
        error = "PNG encoding failed in zlib";
        return false;
    }
    out.resize(packed);
    return true;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    // Highest byte first, as PNG wants: 320 becomes 00 00 01 40.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk's length, type, data and the CRC of type and data.
void chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, std::size_t size) {
    put32(out, static_cast<uint32_t>(size));
    // The CRC starts here, past the length field.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    put32(out, crc32_of(out.data() + start, out.size() - start));
}

std::array<uint8_t, 13> header(const PngImage& image) {
    const auto w = static_cast<uint32_t>(image.width), h = static_cast<uint32_t>(image.height);
    const uint8_t colour_type = image.palette ? 3 : 2;
    // Width and height, highest byte first, then 8 bits per sample, the colour type, and zeros for
    // compression, filter method and no interlacing.
    return {static_cast<uint8_t>(w >> 24),
            static_cast<uint8_t>(w >> 16),
            static_cast<uint8_t>(w >> 8),
            static_cast<uint8_t>(w),
            static_cast<uint8_t>(h >> 24),
            static_cast<uint8_t>(h >> 16),
            static_cast<uint8_t>(h >> 8),
            static_cast<uint8_t>(h),
            8,
            colour_type,
            0,
            0,
            0};
}

}  // namespace

bool encode_png(const PngImage& image, std::vector<uint8_t>& out, std::string& error, PngDeflate deflate) {
    if (image.width <= 0 || image.height <= 0 || !image.pixels ||
        (image.palette && (image.colours < 1 || image.colours > 256))) {
        error = "PNG encoding failed: no picture to encode";
        return false;
    }
    // Each row behind a filter byte 0 (none).
    const std::size_t width_bytes = static_cast<std::size_t>(image.width) * (image.palette ? 1 : 3);
    // A 320 x 200 indexed picture has rows of 321 bytes, 64,200 in all; as RGB a row takes 961.
    const std::size_t row_bytes = width_bytes + 1;
    // Kept between calls to reuse their memory; per thread, so calls at the same time do not mix.
    // Every byte of rows is rewritten below, so nothing of an earlier picture stays.
    thread_local std::vector<uint8_t> rows, compressed;
    rows.resize(row_bytes * static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        uint8_t* row = rows.data() + y * row_bytes;
        row[0] = 0;
        std::copy(image.pixels + y * width_bytes, image.pixels + (y + 1) * width_bytes, row + 1);
    }
    const bool packed = deflate.engine == PngDeflate::zlib_as_libpng
                            ? deflate_zlib(rows, deflate.level, compressed, error)
                            : deflate_libdeflate(rows, deflate.level, compressed, error);
    if (!packed) return false;

    out.clear();
    out.reserve(compressed.size() + 1024);
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + 8);
    const auto ihdr = header(image);
    chunk(out, "IHDR", ihdr.data(), ihdr.size());
    // PLTE has to stand before the first IDAT.
    if (image.palette) chunk(out, "PLTE", image.palette, 3 * static_cast<std::size_t>(image.colours));
    // A ratio needs both numbers, so one zero is enough to leave the chunk out.
    if (image.aspect_x && image.aspect_y) {
        std::vector<uint8_t> aspect;
        put32(aspect, image.aspect_x);
        put32(aspect, image.aspect_y);
        aspect.push_back(0);
        chunk(out, "pHYs", aspect.data(), aspect.size());
    }
    // libpng cuts its stream where its 8192-byte buffer fills.
    const std::size_t idat_bytes = deflate.engine == PngDeflate::zlib_as_libpng ? 8192 : compressed.size();
    // 20,000 bytes in steps of 8192 give chunks of 8192, 8192 and 3616; the other engine's stream
    // goes out as one.
    for (std::size_t at = 0; at < compressed.size(); at += idat_bytes)
        chunk(out, "IDAT", compressed.data() + at, std::min(idat_bytes, compressed.size() - at));
    chunk(out, "IEND", nullptr, 0);
    return true;
}

bool encode_indexed_png(const uint8_t* pixels, const uint8_t* palette6, std::vector<uint8_t>& out, std::string& error,
                        int level) {
    std::array<uint8_t, dac_bytes> colours;
    // Widened to 8 bits a component, since PLTE has no 6-bit form.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = vga_component_to_8bit(palette6[i]);
    const PngImage screen{screen_width, screen_height, pixels, colours.data(), dac_entries, 6, 5};
    return encode_png(screen, out, error, {PngDeflate::libdeflate, level});
}

bool encode_text_picture_png(const TextPicture& picture, std::vector<uint8_t>& png, std::string& error) {
    const PngImage image{text_pixel_width, text_pixel_height, picture.pixels.data(), picture.palette.data(),
                         text_colours,     text_aspect_x,     text_aspect_y};
    return encode_png(image, png, error, {PngDeflate::zlib_as_libpng, 6});
}
