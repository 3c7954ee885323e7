/*
 * Draws a captured moment as pictures (palette, texture, depth, mesh) and as text tables (chip,
 * tracker), reading only the picture passed in. Pixels go through put() to RgbImage::set, which
 * clips them, and palette indices become colours in dac_colour. The depth and mesh views find a
 * screen pixel's depth in the same way, by column half and depth_cell, and both check the planes'
 * sizes before reading them.
 */
#include "views/views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "machine/vga_font.h"
#include "platform/display.h"
#include "views/song_notation.h"

void RgbImage::set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Pixels outside are dropped, so callers may draw past an edge: at 8 dots a character, a
    // caption on a 320-pixel image loses what comes after its 40th character.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // Rows from the top, three bytes a pixel: in an image 320 wide, pixel (2, 1) starts at byte 3
    // * 322 = 966.
    uint8_t* p = &rgb[static_cast<std::size_t>(3 * (width * y + x))];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

namespace {

struct Rgb {
    uint8_t r, g, b;
};

Rgb dac_colour(const Dac& dac, uint8_t index) {
    // Three components a colour, red first: index 5 starts at entry 15. The index is widened
    // first, as 3 * 255 does not fit in a byte.
    const std::size_t at = 3 * std::size_t{index};
    return {vga_component_to_8bit(dac[at]), vga_component_to_8bit(dac[at + 1]), vga_component_to_8bit(dac[at + 2])};
}

void put(RgbImage& image, int x, int y, Rgb c) { image.set(x, y, c.r, c.g, c.b); }

// The VGA's own 8 x 16 font, so that a caption is the same picture on every host.
void draw_text(RgbImage& image, int x, int y, const std::string& text, Rgb colour) {
    const ConsoleFont& font = vga_font();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A glyph is font.height bytes, one a row, so 'A' (65) starts at 65 * 16 = 1040. The inner
        // cast keeps characters above 127 from giving a negative index where char is signed.
        const auto glyph = static_cast<std::size_t>(static_cast<uint8_t>(text[i])) * font.height;
        for (int row = 0; row < font.height; ++row) {
            // The top bit is the leftmost dot. Clear bits draw nothing, so the background shows
            // through.
            const uint8_t bits = font.glyphs[glyph + static_cast<std::size_t>(row)];
            for (int dot = 0; dot < 8; ++dot)
                if (bits & (0x80 >> dot)) put(image, x + 8 * static_cast<int>(i) + dot, y + row, colour);
        }
    }
}

const char* stage_name(Opl2Stage stage) {
    switch (stage) {
    case Opl2Stage::off: return "off";
    case Opl2Stage::attack: return "attack";
    case Opl2Stage::decay: return "decay";
    case Opl2Stage::sustain: return "sustain";
    case Opl2Stage::release: return "release";
    }
    return "?";
}

// Rounded to the nearest whole step, halves away from zero, in integers only.
int64_t step_at(int64_t from, int64_t span, int64_t i, int64_t steps) {
    // Both sides are doubled so that half a step can be added in integers. Division truncates
    // towards zero, so the half takes n's sign: span 3, i 1, steps 2 gives (6 + 2) / 4 = 2, and
    // span -3 gives (-6 - 2) / 4 = -2. steps must be above 0.
    const int64_t n = 2 * span * i;
    const int64_t q = (n + (n >= 0 ? steps : -steps)) / (2 * steps);
    return from + q;
}

}  // namespace

RgbImage palette_view(const Dac& dac) {
    RgbImage image(16 * palette_swatch, 16 * palette_swatch);
    // Sixteen swatches a row: colour 35 is in column 3 of row 2, counted from 0.
    for (int i = 0; i < 256; ++i) {
        const Rgb c = dac_colour(dac, static_cast<uint8_t>(i));
        for (int y = 0; y < palette_swatch; ++y)
            for (int x = 0; x < palette_swatch; ++x)
                put(image, i % 16 * palette_swatch + x, i / 16 * palette_swatch + y, c);
    }
    return image;
}

RgbImage texture_view(const ScenePicture& scene) {
    RgbImage image(texture_side, texture_side);
    // The loops read 65536 texels, so a texture of any other size, such as the empty one of a
    // picture not yet filled, gives the image as constructed.
    if (scene.texture.size() != static_cast<std::size_t>(texture_side * texture_side)) return image;
    for (int v = 0; v < texture_side; ++v)
        for (int u = 0; u < texture_side; ++u)
            put(image, u, v, dac_colour(scene.dac, scene.texture[static_cast<std::size_t>(texture_side * v + u)]));
    return image;
}

uint8_t depth_grey(uint16_t depth, uint16_t nearest, uint16_t farthest) {
    if (depth >= depth_cleared) return 0;
    // Nearest gives 255 and farthest 64, so a drawn cell never looks like a cleared one, which is
    // 0. With depths 1000 to 3000, 2000 gives 255 - 95 = 160. The max avoids dividing by zero when
    // all drawn depths are equal.
    const int span = std::max(1, farthest - nearest);
    return static_cast<uint8_t>(255 - (depth - nearest) * 191 / span);
}

RgbImage depth_view(const ScenePicture& scene) {
    RgbImage image(screen_width, depth_planes_top + 2 * depth_rows_per_plane + depth_gap_rows);
    // The range starts inside out, so the first drawn depth sets both ends. It covers both planes,
    // so a grey means the same depth in either. If nothing was drawn it stays so, but depth_grey
    // then returns 0 before using it.
    uint16_t nearest = depth_cleared, farthest = 0;
    for (const auto* plane : {&scene.depth_left, &scene.depth_right})
        for (uint16_t d : *plane)
            if (d < depth_cleared) {
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
            }
    // Dark blue marks pixels that stand for no cell, apart from the black of cleared ones: a
    // plane's 32768 cells fill 102 rows of 320 and 128 cells of the next.
    const Rgb past_end{0, 0, 64};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) put(image, x, y, past_end);
    const bool planes = scene.depth_left.size() == static_cast<std::size_t>(depth_plane_cells) &&
                        scene.depth_right.size() == static_cast<std::size_t>(depth_plane_cells);
    if (planes)
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                const auto& plane = x < depth_left_columns ? scene.depth_left : scene.depth_right;
                const uint8_t g = depth_grey(plane[static_cast<std::size_t>(depth_cell(x, y))], nearest, farthest);
                put(image, x, y, {g, g, g});
            }
    // Below the screen's view, each plane is shown whole in cell order, including cells that no
    // screen pixel uses.
    int top = depth_planes_top;
    for (const auto* plane : {&scene.depth_left, &scene.depth_right}) {
        if (plane->size() == static_cast<std::size_t>(depth_plane_cells))
            for (int cell = 0; cell < depth_plane_cells; ++cell) {
                const uint8_t g = depth_grey((*plane)[static_cast<std::size_t>(cell)], nearest, farthest);
                // Cell 1000 lands in column 40, three rows below top.
                put(image, cell % screen_width, top + cell / screen_width, {g, g, g});
            }
        top += depth_rows_per_plane + depth_gap_rows;
    }
    return image;
}

std::string mesh_caption(const ScenePicture& scene) {
    char text[64];
    switch (scene.shape) {
    case DrawnShape::none: return "no faces drawn";
    case DrawnShape::pyramid: std::snprintf(text, sizeof text, "pyramid, %zu faces", scene.faces.size()); break;
    case DrawnShape::object:
        // Only keyframes 0 to 3 name a next one; from 4 on the caption gives the keyframe alone.
        // Angle 120, keyframe 1 and position 128 while morphing give "120 deg  key 1>2 128/256".
        if (scene.morph_keyframe >= 0 && scene.morph_keyframe + 1 < 5)
            std::snprintf(text, sizeof text, "%3d deg  key %d>%d %3d/256%s", scene.angle, scene.morph_keyframe,
                          scene.morph_keyframe + 1, scene.morph_position, scene.morphing ? "" : " held");
        else
            std::snprintf(text, sizeof text, "%3d deg  key %d%s", scene.angle, scene.morph_keyframe,
                          scene.morphing ? "" : " held");
        break;
    }
    return text;
}

RgbImage mesh_view(const ScenePicture& scene) {
    RgbImage image(screen_width, screen_height + mesh_caption_rows);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const Rgb c = dac_colour(scene.dac, scene.screen[static_cast<std::size_t>(screen_width * y + x)]);
            // The frame is halved in brightness so that the edges stand out against it.
            put(image, x, y,
                {static_cast<uint8_t>(c.r / 2), static_cast<uint8_t>(c.g / 2), static_cast<uint8_t>(c.b / 2)});
        }
    const bool planes = scene.depth_left.size() == static_cast<std::size_t>(depth_plane_cells) &&
                        scene.depth_right.size() == static_cast<std::size_t>(depth_plane_cells);
    // Hidden edges first, so that where a seen one crosses them it stays whole.
    for (const bool seen_pass : {false, true})
        for (const ProjectedFace& face : scene.faces)
            for (int e = 0; e < 3; ++e) {
                const ProjectedCorner& a = face.corner[e];
                // The remainder closes the triangle: the third edge runs from corner 2 back to
                // corner 0.
                const ProjectedCorner& b = face.corner[(e + 1) % 3];
                const int64_t dx = b.x - a.x, dy = b.y - a.y, dz = b.depth - a.depth;
                // The longer of the two distances, so neighbouring points are at most one pixel
                // apart in x and y and the line has no holes. At least 1, because step_at divides
                // by it even when both corners fall on one pixel.
                const int64_t steps = std::max<int64_t>({std::llabs(dx), std::llabs(dy), 1});
                for (int64_t i = 0; i <= steps; ++i) {
                    const int64_t x = step_at(a.x, dx, i, steps), y = step_at(a.y, dy, i, steps);
                    // Must come before the depth lookup: depth_cell wraps, so a point off the
                    // screen would be compared with another pixel's depth.
                    if (x < 0 || y < 0 || x >= screen_width || y >= screen_height) continue;
                    // Smaller is nearer. Over a stored depth of 1000 an edge point at 1002 still
                    // counts as seen and one at 1003 as hidden. Without full planes every point
                    // counts as seen.
                    const int64_t z = step_at(a.depth, dz, i, steps);
                    const auto& plane = x < depth_left_columns ? scene.depth_left : scene.depth_right;
                    // The face's own depth is in its pixels give or take the rasterizer's rounding.
                    const bool seen =
                        !planes ||
                        z <= plane[static_cast<std::size_t>(depth_cell(static_cast<int>(x), static_cast<int>(y)))] + 2;
                    // Both passes compute the same points; each draws only those of its own kind.
                    if (seen != seen_pass) continue;
                    put(image, static_cast<int>(x), static_cast<int>(y), seen ? Rgb{255, 255, 0} : Rgb{0, 160, 255});
                }
            }
    draw_text(image, 0, screen_height, mesh_caption(scene), {255, 255, 255});
    return image;
}

int chip_pitch(uint8_t block, uint16_t fnumber) {
    // Zero has no logarithm. -1 stands for no pitch, here and for anything that rounds to below
    // C-0.
    if (fnumber == 0) return -1;
    // The chip sounds fnumber * 49716 / 2^(20 - block) Hz; A-4 (440 Hz) is 57 semitones above C0.
    const double hz = fnumber * 49716.0 / static_cast<double>(1u << (20 - block));
    const long pitch = std::lround(57.0 + 12.0 * std::log2(hz / 440.0));
    return pitch < 0 ? -1 : static_cast<int>(pitch);
}

namespace {

std::string without_trailing_spaces(const char* line) {
    // Columns padded to a fixed width leave spaces at the end of a row; they go, and the newline
    // is added here.
    std::string text = line;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
}

}  // namespace

std::string chip_view(const ChipPicture& chip) {
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "chip at sample %llu (%.3f s)\n\n", static_cast<unsigned long long>(chip.sample),
                  static_cast<double>(chip.sample) / 49716.0);
    out += line;
    out += "ch  key  note  block  fnum   modulator: tl  env stage     carrier: tl  env stage\n";
    // Channel 0 is left out, since the song's channels are 1 to 7; k is both the index into voices
    // and the number printed.
    for (int k = 1; k <= song_view_channels; ++k) {
        const Opl2Voice& v = chip.voices[static_cast<std::size_t>(k)];
        const int pitch = chip_pitch(v.block, v.fnumber);
        const std::string note = pitch < 0 ? "---" : pitch_text(pitch);
        std::snprintf(line, sizeof line, "%2d  %-3s  %-4s  %5u  %4u   %14u %4u %-8s  %12u %4u %-8s", k,
                      v.carrier.key_on ? "on" : "off", note.c_str(), v.block, v.fnumber, v.modulator.total_level,
                      v.modulator.envelope, stage_name(v.modulator.stage), v.carrier.total_level, v.carrier.envelope,
                      stage_name(v.carrier.stage));
        out += without_trailing_spaces(line);
    }
    return out;
}

std::string tracker_view(const SongPicture& song) {
    std::string out;
    if (song.heard_step < 0)
        out += "no step heard yet\n\n";
    else
        out += "heard: step " + std::to_string(song.heard_step) + " of " + std::to_string(song_view_steps) + " (" +
               (song.heard_step < song_view_steps / 2 ? "first" : "second") + " half)\n\n";
    std::string heading = "  step";
    // Five characters a channel, to match step_cells' two spaces and three-character cell; "
    // step" is as wide as a row's marker, space and three digits.
    for (int k = 1; k <= song_view_channels; ++k) heading += "  " + std::to_string(k) + "  ";
    out += without_trailing_spaces(heading.c_str());
    for (int s = 0; s < song_view_steps; ++s) {
        uint8_t blocks[song_view_channels], notes[song_view_channels];
        for (int k = 0; k < song_view_channels; ++k) {
            // Block and note alternate: step 3 is at bytes 6 and 7 of its channel.
            blocks[k] = song.steps[static_cast<std::size_t>(k)][static_cast<std::size_t>(2 * s)];
            notes[k] = song.steps[static_cast<std::size_t>(k)][static_cast<std::size_t>(2 * s + 1)];
        }
        char number[8];
        std::snprintf(number, sizeof number, "%03d", s);
        // With heard_step at -1 no row matches, so none gets the marker.
        const std::string row = std::string(s == song.heard_step ? "> " : "  ") + " " + number +
                                step_cells(blocks, notes, song_view_channels);
        out += without_trailing_spaces(row.c_str());
    }
    return out;
}
