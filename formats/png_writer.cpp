#include "formats/png_writer.h"

#include <libdeflate.h>

#include <array>
#include <memory>

#include "platform/display.h"

namespace {

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread and level: setting one up costs more than a frame's compression.
libdeflate_compressor* compressor(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, FreeCompressor>, 13> by_level;
    if (level < 0 || level > 12) return nullptr;
    auto& c = by_level[static_cast<std::size_t>(level)];
    if (!c) c.reset(libdeflate_alloc_compressor(level));
    return c.get();
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk's length, type, data and the CRC of type and data.
void chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, std::size_t size) {
    put32(out, static_cast<uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    put32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

}  // namespace

bool encode_indexed_png(const uint8_t* pixels, const uint8_t* palette6, std::vector<uint8_t>& out, std::string& error,
                        int level) {
    libdeflate_compressor* deflate = compressor(level);
    if (!deflate) {
        error = "cannot set up the PNG encoder";
        return false;
    }
    // Each row behind a filter byte 0 (none): indexed pictures gain nothing from the others.
    constexpr std::size_t row_bytes = screen_width + 1;
    std::array<uint8_t, row_bytes * screen_height> rows;
    for (int y = 0; y < screen_height; ++y) {
        uint8_t* row = rows.data() + y * row_bytes;
        row[0] = 0;
        std::copy(pixels + y * screen_width, pixels + (y + 1) * screen_width, row + 1);
    }
    thread_local std::vector<uint8_t> compressed;
    compressed.resize(libdeflate_zlib_compress_bound(deflate, rows.size()));
    const std::size_t packed =
        libdeflate_zlib_compress(deflate, rows.data(), rows.size(), compressed.data(), compressed.size());
    if (packed == 0) {
        error = "PNG encoding failed: the compressed picture did not fit";
        return false;
    }

    out.clear();
    out.reserve(packed + 1024);
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + 8);
    const uint8_t header[13] = {0,
                                0,
                                screen_width >> 8,
                                screen_width & 0xFF,
                                0,
                                0,
                                0,
                                screen_height,
                                8,  // bits per index
                                3,  // colour type: palette
                                0,
                                0,
                                0};
    chunk(out, "IHDR", header, sizeof header);
    std::array<uint8_t, 768> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = vga_component_to_8bit(palette6[i]);
    chunk(out, "PLTE", colours.data(), colours.size());
    // 320 x 200 filled a 4:3 screen: each pixel is 5 wide for 6 high. pHYs counts pixels per unit
    // (unit 0: a ratio only), so that is 6 across for every 5 down.
    const uint8_t aspect[9] = {0, 0, 0, 6, 0, 0, 0, 5, 0};
    chunk(out, "pHYs", aspect, sizeof aspect);
    chunk(out, "IDAT", compressed.data(), packed);
    chunk(out, "IEND", nullptr, 0);
    return true;
}
