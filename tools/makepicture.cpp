// Makes the intro picture: 64000 raw palette indices, 320 x 200, no header.
//
// Without an input it draws our own picture. With a PNG it converts that: grey levels (colours are
// turned to grey first) become indices on the blue palette's ramp, 0 dark to 255 bright; fully
// transparent pixels become index 0, which the demo never draws. Another image is refused with the
// command that converts it.
//
// Only part of the picture is ever seen: the pyramid shows texture columns 0..170 and rows 0..90,
// with row 0 at the bottom. --pyramid places a PNG there, upright as it will appear.
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "backends/preview/preview_backend.h"
#include "formats/png_writer.h"
#include "platform/platform.h"
#include "run/run.h"
#include "tools/common/command_line.h"
#include "tools/common/files.h"
#include "tools/picture/picture.h"

namespace {

using png_picture::height;
using png_picture::Picture;
using png_picture::shown_height;
using png_picture::shown_width;
using png_picture::width;

constexpr const char* tool = "makepicture";

// Laid out as GNU programs' help is, which help2man turns into the man page.
const char* const usage =
    "Usage: makepicture [--pyramid] [--preview PREVIEW.png] [-o OUT] [INPUT.png]\n"
    "Writes a brindlex intro picture (320 x 200 raw palette indices, 64000 bytes) to OUT: our own\n"
    "picture, or INPUT.png converted. An output is replaced only once it is whole, and never the input.\n"
    "\n"
    "  INPUT.png          convert this picture instead of drawing our own: a PNG of any size up to\n"
    "                     16384 x 16384, grey, colour or with a palette, 8 or 16 bits, with alpha or\n"
    "                     without. Another image (JPEG, GIF, WebP, TIFF, BMP...) is refused with the\n"
    "                     command that converts it (ImageMagick's convert photo.jpg photo.png).\n"
    "                     Grey levels 0..255 become palette indices 1..255 of the blue ramp (colours\n"
    "                     are turned to grey first); pixels with alpha below 128 become 0, which the\n"
    "                     demo leaves undrawn. Any size is stretched to 320 x 200.\n"
    "  --pyramid          also place INPUT in the part of the picture the pyramid shows (171 x 91\n"
    "                     at the top left), upright as it will appear: scaled to fit, its shape\n"
    "                     kept, centred, with black where it leaves the part uncovered.\n"
    "  --preview FILE     also write FILE, a PNG of the intro's first frame: the picture on the\n"
    "                     pyramid as the demo shows it (320 x 200, shown 4:3 like a --record frame).\n"
    "  -o, --output OUT   where to write the picture (default brindlex.d00).\n"
    "  -h, --help         show this text.\n"
    "  --version          show the version.\n"
    "\n"
    "The demo shows the picture through one palette, a single blue ramp: indices 1 to 127 run from\n"
    "black to full blue, 128 to 255 from full blue to a pale bluish white. Only a picture's brightness\n"
    "is kept: black stays black, a mid grey becomes full blue, white almost white, and every hue of a\n"
    "colour picture a shade of blue. --preview shows the result before the demo does.\n";

// ---- Our picture ---------------------------------------------------------------------------------

// 5 x 7 capitals, drawn for this picture.
struct Glyph {
    char letter;
    const char* rows[7];
};

constexpr Glyph font[] = {
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
};

const Glyph* find_glyph(char c) {
    for (const Glyph& g : font)
        if (g.letter == c) return &g;
    return nullptr;
}

// Distance from (px, py) to the nearest set cell of a word set in the font, in pixels; cells are
// squares of side `cell` with the word's top-left corner at (x0, y0) (y grows downward).
double distance_to_word(const char* word, double x0, double y0, double cell, double gap, double px, double py) {
    double best = 1e9;
    double left = x0;
    for (const char* c = word; *c; ++c) {
        const Glyph* g = find_glyph(*c);
        if (g) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (g->rows[row][col] != '#') continue;
                    const double cx0 = left + col * cell, cy0 = y0 + row * cell;
                    const double dx = std::max({cx0 - px, 0.0, px - (cx0 + cell)});
                    const double dy = std::max({cy0 - py, 0.0, py - (cy0 + cell)});
                    best = std::min(best, std::hypot(dx, dy));
                }
        }
        left += 5 * cell + gap;
    }
    return best;
}

double word_width(const char* word, double cell, double gap) {
    const double n = static_cast<double>(std::strlen(word));
    return n * 5 * cell + (n - 1) * gap;
}

int clamp_index(double v) { return std::clamp(static_cast<int>(std::lround(v)), 1, 255); }

// Deep blue water of interfering ripples, in about 12..120: never 0, dark enough for the logo to
// stand out, bright enough to show the warp.
double background(double x, double y) {
    const double r1 = std::hypot(x - 30.0, y - 20.0);
    const double r2 = std::hypot(x - 150.0, y - 80.0);
    const double r3 = std::hypot(x - 260.0, y - 160.0);
    const double waves = std::sin(r1 * 0.42) + std::sin(r2 * 0.37) + 0.6 * std::sin(r3 * 0.30);
    const double swell = 0.5 + 0.5 * std::sin(x * 0.045 + y * 0.03);
    return 40.0 + 20.0 * waves + 36.0 * swell;
}

Picture draw_our_picture() {
    Picture p(width * height);
    // The logo in screen terms: (sx, sy) inside the shown 171 x 91 rectangle, sy from its top.
    const char* word = "BRINDLEX";
    const double cell = 3.8, gap = 1.6;
    const double logo_w = word_width(word, cell, gap), logo_h = 7 * cell;
    const double logo_x = (shown_width - logo_w) / 2.0, logo_y = 24.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = background(x, y);
            if (x < shown_width && y < shown_height) {
                // Texture row 90 is the top of the pyramid: draw upside down so the logo stands upright.
                const double sx = x + 0.5, sy = (shown_height - 1 - y) + 0.5;
                const double d = distance_to_word(word, logo_x, logo_y, cell, gap, sx, sy);
                // The shadow falls down and to the left, where the blur does not creep.
                const double shadow = distance_to_word(word, logo_x - 2.0, logo_y + 2.5, cell, gap, sx, sy);
                if (d <= 0.0) {
                    // Letters lit from above: white at the top, pale blue at the foot.
                    const double t = (sy - logo_y) / logo_h;
                    v = 255.0 - 45.0 * t;
                } else if (shadow <= 0.0) {
                    v = 6.0;
                } else if (d < 6.0) {
                    v = std::max(v, 175.0 - 18.0 * d);  // glow
                }
                // A line of bright beads under the logo, and a thin bright frame.
                const double bead_y = logo_y + logo_h + 14.0;
                const double bx = std::fmod(sx, 12.0) - 6.0, by = sy - bead_y;
                const double bead = std::hypot(bx, by);
                if (sx > 8 && sx < shown_width - 8 && bead < 3.6) v = 250.0 - 16.0 * bead;
                // A bright wave along the foot of the pyramid.
                const double wave = std::fabs(sy - (80.0 + 4.0 * std::sin(sx * 0.11)));
                if (wave < 2.2) v = std::max(v, 235.0 - 30.0 * wave);
                const double sun = std::hypot(sx - shown_width / 2.0, sy - 10.0);
                if (sun < 6.0) v = 250.0 - 6.0 * sun;
                const int edge = std::min({x, y, shown_width - 1 - x, shown_height - 1 - y});
                if (edge == 0) v = 255.0;
                if (edge == 1) v = 20.0;
            }
            p[static_cast<std::size_t>(y * width + x)] = static_cast<uint8_t>(clamp_index(v));
        }
    return p;
}

// ---- Output ----------------------------------------------------------------------------------------

bool make_preview(const Picture& p, std::vector<uint8_t>& png, std::string& error) {
    PreviewBackend backend(1);
    {
        const PlatformAttachment attached(backend);
        run_intro_preview(p.data(), p.size());
    }
    return encode_indexed_png(backend.vram.data(), backend.dac.data(), png, error);
}

std::string_view as_text(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool read_input(const std::string& path, png_picture::GreyImage& image, tool_files::FileId& id, std::string& error) {
    std::string bytes;
    if (!tool_files::read_regular_file(path, png_picture::read_limit, png_picture::read_what, bytes, id, error))
        return false;
    return png_picture::read_picture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error, path);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("", tool);
    tool_cli::configure(app);
    std::vector<std::string> inputs;
    std::string output = "brindlex.d00", preview;
    bool pyramid = false, help = false, version = false;
    tool_cli::flag(app, "-h,--help", help);
    tool_cli::flag(app, "--version", version);
    tool_cli::flag(app, "--pyramid", pyramid);
    app.add_option("-o,--output", output);
    app.add_option("--preview", preview);
    app.add_option("input", inputs);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return tool_cli::usage_error(tool, tool_cli::reworded(e, "a file name"));
    }
    for (const std::string& arg : app.remaining())
        if (arg != "--")
            return tool_cli::usage_error(
                tool, tool_cli::unexpected(arg, {"--help", "--version", "--pyramid", "--output", "--preview"}));
    if (help) return tool_cli::print_text(tool, usage);
    if (version) return tool_cli::print_text(tool, std::string(tool) + " " + BRINDLEX_VERSION + "\n");
    if (inputs.size() > 1)
        return tool_cli::usage_error(tool, "expected one input picture, not " + std::to_string(inputs.size()));
    if (output.empty() || (app.count("--preview") && preview.empty()))
        return tool_cli::usage_error(
            tool, std::string("option ") + (output.empty() ? "--output" : "--preview") + " needs a file name");
    if (pyramid && inputs.empty()) return tool_cli::usage_error(tool, "option --pyramid needs an input PNG");
    if (!preview.empty() && tool_files::same_file(output, preview))
        return tool_cli::usage_error(
            tool, "the picture and its --preview would be one file, " + preview + "; give each its own name");

    std::string error;
    Picture picture;
    tool_files::FileId input;
    const tool_files::FileId* read = nullptr;
    if (inputs.empty()) {
        picture = draw_our_picture();
    } else {
        png_picture::GreyImage image;
        if (!read_input(inputs[0], image, input, error)) return tool_cli::failure(tool, error);
        picture = png_picture::convert(image, pyramid);
        read = &input;
    }
    // Both are written whole before either is put in place, so that one that cannot be written leaves
    // the other as it was.
    tool_files::PendingFile picture_file, preview_file;
    std::vector<uint8_t> png;
    if (!tool_files::prepare_file(output, as_text(picture), read, picture_file, error))
        return tool_cli::failure(tool, error);
    if (!preview.empty() && (!make_preview(picture, png, error) ||
                             !tool_files::prepare_file(preview, as_text(png), read, preview_file, error)))
        return tool_cli::failure(tool, error);
    if (!tool_files::put_in_place(picture_file, error)) return tool_cli::failure(tool, error);
    if (!preview.empty() && !tool_files::put_in_place(preview_file, error))
        return tool_cli::failure(tool, "wrote " + output + ", but not its preview: " + error);
    const std::string from = inputs.empty() ? "our own picture" : "the picture of " + inputs[0];
    return tool_cli::report(tool, "wrote " + output + (preview.empty() ? "" : " and its preview " + preview) + ", " +
                                      from + (pyramid ? " on the pyramid" : ""));
}
