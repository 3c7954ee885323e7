// makepicture's conversion on PNGs: either libpng's refusal with a reason, or a picture of exactly
// 320 x 200 indices.
//
// An input that starts with the PNG signature is taken as a file, its chunk checksums made right so
// that mutations reach the header and the pixels instead of stopping at a CRC error. Any other input
// describes an image (size, grey or grey + alpha, pixels) that is written as a PNG first; when all its
// pixels are alike, every index of the picture must be that pixel's.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/picture/picture.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_png_picture: %s\n", what);
    std::abort();
}

// Images of more pixels are slow to fuzz; the sizes and shapes below it are what counts.
constexpr uint64_t large_image = 1u << 17;
constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t big_endian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

void fix_checksums(std::vector<uint8_t>& file) {
    std::size_t at = sizeof signature;
    while (at + 12 <= file.size()) {
        const std::size_t length = big_endian(&file[at]);
        if (length > file.size() - at - 12) break;
        const auto crc = static_cast<uint32_t>(::crc32(0L, &file[at + 4], static_cast<uInt>(length + 4)));
        uint8_t* out = &file[at + 8 + length];
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

// uniform_index: the index every pixel must get, or -1 for any.
void check_conversion(const std::vector<uint8_t>& file, bool written_by_libpng, int uniform_index) {
    using namespace png_picture;
    GreyImage image;
    std::string error;
    if (!read_png(file.data(), file.size(), image, error)) {
        if (error.empty()) fail("a refused PNG has no reason");
        if (written_by_libpng) fail("a PNG written by libpng was refused");
        return;
    }
    if (image.w < 1 || image.h < 1 || image.ga.size() != 2 * static_cast<std::size_t>(image.w) * image.h)
        fail("the image does not hold its own size");
    // The plain conversion is the fitted one before the pyramid's part is drawn again.
    const Picture fitted = convert(image, true);
    if (fitted.size() != static_cast<std::size_t>(width * height)) fail("a picture is not 64000 bytes");
    const Fit fit = fit_shown(image);
    if (fit.w < 1 || fit.h < 1 || fit.x < 0 || fit.y < 0 || fit.x + fit.w > shown_width ||
        fit.y + fit.h > shown_height || (fit.w != shown_width && fit.h != shown_height))
        fail("the image does not fit the pyramid's part, or fits it too small");
    // One grey gives one index, and black only around the fitted image in the pyramid's part.
    for (int y = 0; uniform_index >= 0 && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int fx = x - fit.x, fy = shown_height - 1 - y - fit.y;
            const bool margin = x < shown_width && y < shown_height && (fx < 0 || fx >= fit.w || fy < 0 || fy >= fit.h);
            if (fitted[static_cast<std::size_t>(y * width + x)] != (margin ? black : uniform_index))
                fail("an image of one grey gave a picture of several");
        }
}

// Bytes 0-1 and 2-3: width and height less one (to 16384); byte 4: with alpha if odd; then pixels,
// repeated to fill the image.
void check_described(const uint8_t* data, std::size_t size) {
    if (size < 6) return;
    const auto w = static_cast<png_uint_32>(1 + (data[0] << 8 | data[1]) % 16384);
    const auto h = static_cast<png_uint_32>(1 + (data[2] << 8 | data[3]) % 16384);
    if (static_cast<uint64_t>(w) * h > large_image) return;
    const bool alpha = data[4] & 1;
    const int channels = alpha ? 2 : 1;
    const uint8_t* pixels = data + 5;
    const std::size_t pixel_bytes = size - 5;
    std::vector<uint8_t> raw(static_cast<std::size_t>(w) * h * channels);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = pixels[i % pixel_bytes];
    bool uniform = true;
    for (std::size_t i = channels; i < raw.size() && uniform; ++i) uniform = raw[i] == raw[i % channels];
    const int uniform_index = !uniform ? -1 : png_picture::grey_to_index(raw[0], alpha ? raw[1] : 255);

    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
    png_alloc_size_t bytes = 0;
    if (!png_image_write_get_memory_size(png, bytes, 0, raw.data(), 0, nullptr)) fail("libpng cannot size a PNG");
    std::vector<uint8_t> file(bytes);
    if (!png_image_write_to_memory(&png, file.data(), &bytes, 0, raw.data(), 0, nullptr))
        fail("libpng cannot write a PNG");
    file.resize(bytes);
    check_conversion(file, true, uniform_index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size >= sizeof signature && std::memcmp(data, signature, sizeof signature) == 0) {
        std::vector<uint8_t> file(data, data + size);
        // A header within the size limit but of many pixels costs a large buffer and little news.
        if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
            const uint64_t w = big_endian(data + 16), h = big_endian(data + 20);
            if (w <= 16384 && h <= 16384 && w * h > large_image) return 0;
        }
        fix_checksums(file);
        check_conversion(file, false, -1);
    } else {
        check_described(data, size);
    }
    return 0;
}
