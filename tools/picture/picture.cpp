/*
 * Decodes a PNG held in memory to 8-bit grey and alpha with libpng's simplified API and resamples
 * it to a 320 x 200 picture of palette indices. read_picture() wraps read_png(), which checks the
 * signature, opens the image and leaves the size check and the pixels to finish_read(); a failure
 * comes back as false with the reason in `error`. The GreyImage filled this way is what convert()
 * takes, sampling it once for the whole picture and, if asked, again for the part fit_shown() lays
 * out. Both of these need sides of at least 1, which finish_read() enforces.
 */
#include "tools/picture/picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace png_picture {

namespace {

// Bounds the pixel buffer at 2 x 16384 x 16384 bytes, 512 MiB, and keeps products such as 320 *
// 16384 in sample() well inside an int.
constexpr png_uint_32 largest_side = 16384;

// A name as a shell takes it, quoted where it has to be.
std::string shell_word(const std::string& name) {
    if (!name.empty() &&
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/+-") ==
            std::string::npos)
        return name;
    // Nothing is special between single quotes but the quote itself, so each one closes the word,
    // adds an escaped quote and reopens: it's becomes 'it'\''s'. An empty name comes out as '' and
    // so still counts as an argument.
    std::string quoted = "'";
    for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that makes a PNG of `name`, the PNG named after it.
std::string convert_command(const std::string& name, bool frames) {
    // A dot counts as the start of an extension only after the last slash and not as the very
    // first character: in a.b/pic it belongs to the directory, and the stem stays the whole name.
    const std::size_t slash = name.rfind('/'), dot = name.rfind('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot > 0 ? name.substr(0, dot) : name;
    std::string out = stem + ".png";
    // A JPEG misnamed x.png would otherwise be converted onto itself; it gets x-converted.png.
    if (out == name) out = stem + "-converted.png";
    // An animation would become one PNG per frame: [0] takes the first.
    return "convert " + shell_word(frames ? name + "[0]" : name) + " " + shell_word(out);
}

// After a successful begin_read: the checks and the pixels, with png freed on every path.
bool finish_read(png_image& png, GreyImage& image, std::string& error) {
    // Two bytes a pixel, grey then alpha, whatever the PNG holds; sample() indexes by this layout.
    // It has to be set before PNG_IMAGE_SIZE, which depends on it.
    png.format = PNG_FORMAT_GA;
    if (png.width == 0 || png.height == 0 || png.width > largest_side || png.height > largest_side) {
        png_image_free(&png);
        error = "size " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                " is not supported: a picture is at most " + std::to_string(largest_side) + " x " +
                std::to_string(largest_side) + "; makepicture scales any size to 320 x 200 itself";
        return false;
    }
    image.w = static_cast<int>(png.width);
    image.h = static_cast<int>(png.height);
    image.ga.resize(PNG_IMAGE_SIZE(png));
    // Null background, as alpha is kept and nothing is composited; row stride 0 means rows packed
    // without gaps. If this fails, `image` already has its new size, so callers must not use it
    // after false.
    if (!png_image_finish_read(&png, nullptr, image.ga.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// Box-filtered sample of the image area that maps onto the target pixel.
uint8_t sample(const GreyImage& image, int tx, int ty, int tw, int th) {
    // Target pixel tx covers source columns x0 up to but not including x1. Shrinking 640 to 320,
    // pixel 10 covers 20 and 21; enlarging 100 to 320, pixel 5 gives 1 and 1, and max() widens
    // that to one column, so `weight` is never 0.
    const int x0 = tx * image.w / tw, x1 = std::max(x0 + 1, (tx + 1) * image.w / tw);
    const int y0 = ty * image.h / th, y1 = std::max(y0 + 1, (ty + 1) * image.h / th);
    unsigned long grey = 0, alpha = 0, weight = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* px = &image.ga[2 * (static_cast<std::size_t>(y) * image.w + x)];
            // Grey is weighted by alpha, so the hidden colour of transparent pixels does not bleed
            // into the edges. One opaque white and one clear black pixel give grey 255 and alpha
            // 127.
            grey += static_cast<unsigned long>(px[0]) * px[1];
            alpha += px[1];
            ++weight;
        }
    const auto a = static_cast<uint8_t>(alpha / weight);
    const auto g = static_cast<uint8_t>(alpha ? grey / alpha : 0);
    return grey_to_index(g, a);
}

}  // namespace

// Cross-multiplying compares w/h with 171/91 without fractions. A 320 x 200 image gives 29120
// against 34200, so height is the limit: h is 91, w is 58440 / 400 = 146, and x is 12. Adding half
// the divisor rounds to nearest, and the clamp keeps a very thin image one pixel wide.
Fit fit_shown(const GreyImage& image) {
    // The larger scale at which the image still fits both ways; its shape kept to the nearest pixel.
    const bool wide = static_cast<long>(image.w) * shown_height >= static_cast<long>(image.h) * shown_width;
    Fit fit;
    fit.w =
        wide ? shown_width
             : std::clamp(static_cast<int>((2L * image.w * shown_height + image.h) / (2L * image.h)), 1, shown_width);
    fit.h =
        !wide ? shown_height
              : std::clamp(static_cast<int>((2L * image.h * shown_width + image.w) / (2L * image.w)), 1, shown_height);
    fit.x = (shown_width - fit.w) / 2;
    fit.y = (shown_height - fit.h) / 2;
    return fit;
}

std::string other_format(const uint8_t* bytes, std::size_t size) {
    const std::string_view head(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(size, 16));
    auto starts = [&](std::string_view magic, std::size_t at = 0) { return head.substr(at, magic.size()) == magic; };
    using namespace std::string_view_literals;
    if (starts("\xFF\xD8\xFF"sv)) return "a JPEG image";
    if (starts("GIF87a"sv) || starts("GIF89a"sv)) return "a GIF image";
    if (starts("RIFF"sv) && starts("WEBP"sv, 8)) return "a WebP image";
    // The sv literals carry their length, so the zero byte in these signatures is compared too
    // instead of ending the string.
    if (starts("II*\0"sv) || starts("MM\0*"sv)) return "a TIFF image";
    if (starts("BM"sv)) return "a BMP image";
    // In this container family the first four bytes are a box length that varies, so the match
    // starts at offset 4.
    if (starts("ftypavif"sv, 4) || starts("ftypavis"sv, 4)) return "an AVIF image";
    if (starts("ftypheic"sv, 4) || starts("ftypheix"sv, 4) || starts("ftypmif1"sv, 4)) return "a HEIF image";
    if (starts("\0\0\0\x0CjP  \r\n\x87\n"sv) || starts("\xFF\x4F\xFF\x51"sv)) return "a JPEG 2000 image";
    if (starts("\x8AMNG\r\n\x1A\n"sv)) return "an MNG animation";
    if (starts("8BPS"sv)) return "a Photoshop image";
    if (starts("qoif"sv)) return "a QOI image";
    if (size >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
        (bytes[2] == '\n' || bytes[2] == ' ' || bytes[2] == '\r' || bytes[2] == '\t'))
        return "a Netpbm image";
    if (starts("<svg"sv) || starts("<?xml"sv)) return "an SVG or other XML file";
    return "";
}

bool read_png(const uint8_t* bytes, std::size_t size, GreyImage& image, std::string& error, const std::string& name) {
    // libpng's own word for a file too short for its signature is "Read Error".
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        const std::string format = other_format(bytes, size);
        const std::string is = format.empty() ? "not a PNG file" : "it is " + format + ", not a PNG";
        // 64000 bytes with no known signature is most likely a finished picture passed in by
        // mistake, so converting it is not suggested.
        if (format.empty() && size == width * height)
            error = is +
                    ", but of the size of a picture makepicture writes (320 x 200 palette indices): the demo "
                    "reads that as it is, and makepicture takes only a PNG";
        else
            error = is + ": makepicture takes PNG pictures only, of any size and colours; convert " +
                    (format.empty() ? "an image" : "it") + " first, for example with ImageMagick: " +
                    convert_command(name, format == "a GIF image" || format == "an MNG animation" ||
                                              format == "a WebP image" || format == "a TIFF image");
        return false;
    }
    png_image png;
    // The API wants the struct zeroed, with only the version set, before a read begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, size)) {
        error = png.message;
        return false;
    }
    return finish_read(png, image, error);
}

bool read_picture(const uint8_t* bytes, std::size_t size, GreyImage& image, std::string& error,
                  const std::string& name) {
    if (read_png(bytes, size, image, error, name)) return true;
    error = "cannot read " + name + ": " + error;
    return false;
}

uint8_t grey_to_index(uint8_t grey, uint8_t alpha) {
    // Index 0 is kept for pixels less than half opaque; the rest map grey 0 to 1, 128 to 128 and
    // 255 to 255, so visible black never turns into 0.
    if (alpha < 128) return 0;
    return static_cast<uint8_t>(1 + grey * 254 / 255);
}

Picture convert(const GreyImage& image, bool pyramid) {
    Picture p(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[static_cast<std::size_t>(y * width + x)] = sample(image, x, y, width, height);
    if (pyramid) {
        // Overwrites the top left 171 x 91 corner of the stretched picture, so it must run after
        // the loop above; rows still step by the full width of 320.
        const Fit fit = fit_shown(image);
        for (int y = 0; y < shown_height; ++y)
            for (int x = 0; x < shown_width; ++x) {
                // Texture row 90 is the top of the pyramid: the image goes in upside down to stand upright.
                const int fx = x - fit.x, fy = shown_height - 1 - y - fit.y;
                const bool inside = fx >= 0 && fx < fit.w && fy >= 0 && fy < fit.h;
                p[static_cast<std::size_t>(y * width + x)] = inside ? sample(image, fx, fy, fit.w, fit.h) : black;
            }
    }
    return p;
}

}  // namespace png_picture
