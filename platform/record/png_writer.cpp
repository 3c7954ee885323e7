/*
 * Encodes one 320 x 200 indexed frame as a PNG in memory. libpng calls back into append for each
 * piece of output and into fail for an error, both reaching the Encoding on the caller's stack. An
 * error jumps back to the setjmp in encode_indexed_png, which frees the libpng structs and returns
 * the message.
 */
#include "platform/record/png_writer.h"

#include <png.h>

#include "platform/display.h"

namespace {

struct Encoding {
    std::vector<uint8_t>* out;
    std::string reason;
};

void append(png_structp png, png_bytep data, png_size_t size) {
    auto* e = static_cast<Encoding*>(png_get_io_ptr(png));
    e->out->insert(e->out->end(), data, data + size);
}

// There is nothing to flush, but a null callback would make libpng use its stdio default, which
// takes the io pointer for a FILE.
void flush(png_structp) {}

// libpng would print its messages; they become the caller's one message instead.
[[noreturn]] void fail(png_structp png, png_const_charp message) {
    // The message is copied before the jump, since the text need not outlive the libpng struct.
    static_cast<Encoding*>(png_get_error_ptr(png))->reason = message;
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

bool encode_indexed_png(const uint8_t* pixels, const uint8_t* palette6, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    Encoding encoding{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, fail, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot set up the PNG encoder";
        return false;
    }
    // Errors in the calls below land here. png and info are not changed after this point, so their
    // values are still defined after the jump; out may hold part of a file by then.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG encoding failed: " + encoding.reason;
        return false;
    }
    png_set_write_fn(png, &encoding, append, flush);
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        // Widens each component to the full range: 63 becomes 255 and 32 becomes 130.
        colours[i].red = vga_component_to_8bit(palette6[3 * i]);
        colours[i].green = vga_component_to_8bit(palette6[3 * i + 1]);
        colours[i].blue = vga_component_to_8bit(palette6[3 * i + 2]);
    }
    png_set_PLTE(png, info, colours, 256);
    // 320 x 200 filled a 4:3 screen: each pixel is 5 wide for 6 high.
    png_set_pHYs(png, info, 5, 6, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + y * screen_width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
