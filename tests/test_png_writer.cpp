// The one PNG encoder at any size and palette, read back by libpng; and its zlib form, which must be
// byte for byte what libpng writes itself (the credits picture has always been libpng's).
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <random>
#include <vector>

#include "formats/png_writer.h"
#include "support/png_read.h"

namespace {

// One encoding to try: size, palette, pixel aspect and compressor. An aspect of 0, 0 is read back
// as 0, 0.
struct Case {
    const char* name;
    int width, height, colours;  // colours 0: RGB
    uint32_t aspect_x, aspect_y;
    PngDeflate deflate;
};

// What libpng decodes: RGB triples, whichever colour type was written.
std::vector<uint8_t> decode_rgb(const std::vector<uint8_t>& bytes, png_image& image) {
    // Zeroing first is libpng's rule for this struct. When either step fails the result is empty
    // and image.message holds the reason, which the caller prints.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    // Has to be set before PNG_IMAGE_SIZE, which works from the format: three bytes a pixel for
    // RGB, whatever the file itself stores.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    return rgb;
}

TEST(PngWriter, AnySizeAndPaletteReadsBackAsWritten) {
    const Case cases[] = {
        {"one pixel, 16 colours", 1, 1, 16, 0, 0, {}},
        {"odd size, two colours, an aspect", 7, 3, 2, 27, 20, {}},
        {"the screen's size, 256 colours", 320, 200, 256, 6, 5, {PngDeflate::libdeflate, 12}},
        {"RGB", 5, 4, 0, 0, 0, {}},
        {"zlib, 16 colours", 33, 17, 16, 27, 20, {PngDeflate::zlib_as_libpng, 6}},
    };
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = c.colours ? 1 : 3;
        std::vector<uint8_t> pixels(static_cast<std::size_t>(c.width * c.height * channels));
        // Indices stay below the number of colours, as a larger one would have no palette entry;
        // RGB bytes may take any value.
        for (uint8_t& p : pixels)
            p = static_cast<uint8_t>(c.colours ? rng() % static_cast<unsigned>(c.colours) : rng());
        std::vector<uint8_t> palette(3 * static_cast<std::size_t>(c.colours));
        for (uint8_t& p : palette) p = static_cast<uint8_t>(rng());
        std::vector<uint8_t> bytes;
        std::string error;
        // A null palette with 0 colours is how the encoder is told that the pixels are RGB
        // triples.
        const PngImage image{c.width,   c.height,   pixels.data(), c.colours ? palette.data() : nullptr,
                             c.colours, c.aspect_x, c.aspect_y};
        ASSERT_TRUE(encode_png(image, bytes, error, c.deflate)) << error;

        // The stored indices are checked as well as the colours: two random palette entries could
        // be equal, and the RGB comparison alone would miss a swap between them.
        if (c.colours) {
            const IndexedPng png = read_indexed_png_bytes(bytes);
            EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(png.palette.size(), static_cast<std::size_t>(c.colours));
            EXPECT_EQ(png.pixels, pixels);
            EXPECT_EQ(png.phys_x, c.aspect_x);
            EXPECT_EQ(png.phys_y, c.aspect_y);
        }
        png_image read;
        const std::vector<uint8_t> rgb = decode_rgb(bytes, read);
        ASSERT_FALSE(rgb.empty()) << read.message;
        EXPECT_EQ(read.width, static_cast<png_uint_32>(c.width));
        EXPECT_EQ(read.height, static_cast<png_uint_32>(c.height));
        std::vector<uint8_t> want = pixels;
        if (c.colours) {
            want.clear();
            // Index 2 takes palette bytes 6, 7 and 8. The end is written as the start plus 3,
            // because indexing one past the last entry would be out of range.
            for (const uint8_t p : pixels) want.insert(want.end(), &palette[3 * p], &palette[3 * p] + 3);
        }
        EXPECT_EQ(rgb, want);
    }
}

TEST(PngWriter, NothingToEncodeIsRefusedWithAReason) {
    const uint8_t pixel = 0, colour[3] = {};
    // In turn: no width, no pixels, a palette without colours, and 257 colours, one more than an
    // 8-bit index can reach. A count of 0 is accepted only without a palette.
    const PngImage bad[] = {
        {0, 1, &pixel, colour, 1}, {1, 1, nullptr, colour, 1}, {1, 1, &pixel, colour, 0}, {1, 1, &pixel, colour, 257}};
    for (const PngImage& image : bad) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(encode_png(image, bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
    // Gets back the vector handed to png_set_write_fn. libpng calls this many times for one file,
    // so each piece is added at the end.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Memory needs no flushing, but a null here would make libpng fall back on its stdio flush, which
// takes the vector for a FILE.
void no_flush(png_structp) {}

// libpng's own writer with its defaults, as the credits picture was first written.
std::vector<uint8_t> libpng_indexed(int width, int height, const std::vector<uint8_t>& pixels,
                                    const std::vector<png_color>& colours) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where the structs are freed and an
    // empty result marks the failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // The same 27 to 20 that the test gives encode_png. The files are compared byte for byte, so
    // the two must change together.
    png_set_pHYs(png, info, 27, 20, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    // At 8 bits a pixel each index is one byte, so row y starts at y * width.
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels.data() + y * width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PngWriter, TheZlibFormIsWhatLibpngWritesEvenOverManyChunks) {
    // Noise does not compress: far more than one 8192-byte IDAT. And a plain picture in one.
    std::mt19937 rng(11);
    // Noise over 16 values carries about 4 bits a pixel, so 288000 pixels need some 144000 bytes
    // and many chunks.
    for (const bool noisy : {true, false}) {
        SCOPED_TRACE(noisy ? "noise" : "stripes");
        const int width = 720, height = 400;
        std::vector<uint8_t> pixels(static_cast<std::size_t>(width * height));
        // The stripes are runs of 97 equal pixels, and the index returns to 0 after 16 * 97 =
        // 1552. As 97 does not divide 720, they shift from row to row.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(noisy ? rng() % 16 : i / 97 % 16);
        std::vector<uint8_t> palette(48);
        for (uint8_t& p : palette) p = static_cast<uint8_t>(rng());
        std::vector<png_color> colours(16);
        // The same 48 bytes regrouped, since libpng takes its palette as structs and our encoder
        // as plain bytes.
        for (int i = 0; i < 16; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};

        std::vector<uint8_t> ours;
        std::string error;
        // Level 6 is what zlib's default stands for, and libpng_indexed leaves the level at its
        // default; another level here could give other bytes.
        ASSERT_TRUE(encode_png({width, height, pixels.data(), palette.data(), 16, 27, 20}, ours, error,
                               {PngDeflate::zlib_as_libpng, 6}))
            << error;
        const std::vector<uint8_t> theirs = libpng_indexed(width, height, pixels, colours);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
        if (noisy) {
            // Makes sure the noisy picture really ran past three chunks, so that equality also
            // covers where the data is split.
            EXPECT_GT(ours.size(), 3u * 8192);
        }
    }
}

}  // namespace
