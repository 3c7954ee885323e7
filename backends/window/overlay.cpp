/*
 * Turns lines of text into a panel picture in memory, which the live window lays over its own. The
 * longest line and the number of lines fix the size, the panel colour fills it, and the set bits
 * of the glyphs are painted on top.
 */
#include "backends/window/overlay.h"

#include <algorithm>

#include "backends/viewer/viewer_help.h"

namespace {

constexpr uint32_t panel_argb = 0xD0101018u;

}  // namespace

OverlayImage render_overlay(const std::vector<std::string>& lines, const ConsoleFont& font) {
    OverlayImage image;
    if (lines.empty() || !font.loaded()) return image;
    std::size_t columns = 0;
    for (const std::string& line : lines) columns = std::max(columns, line.size());
    // Shorter lines leave plain panel at their right.
    image.w = static_cast<int>(columns) * overlay_glyph_width + 2 * overlay_padding;
    image.h = static_cast<int>(lines.size()) * font.height + 2 * overlay_padding;
    image.argb.assign(static_cast<std::size_t>(image.w) * static_cast<std::size_t>(image.h), panel_argb);
    for (std::size_t row = 0; row < lines.size(); ++row)
        for (std::size_t col = 0; col < lines[row].size(); ++col) {
            // One byte of text picks one glyph of font.height bytes, a byte per row: at height 16,
            // 'A' (65) starts at byte 1040. Without the uint8_t cast, a byte above 127 would index
            // negatively where char is signed.
            const uint8_t* glyph =
                &font.glyphs[static_cast<std::size_t>(static_cast<uint8_t>(lines[row][col])) * font.height];
            const int x0 = overlay_padding + static_cast<int>(col) * overlay_glyph_width;
            const int y0 = overlay_padding + static_cast<int>(row) * font.height;
            for (int y = 0; y < font.height; ++y)
                for (int x = 0; x < overlay_glyph_width; ++x)
                    if (glyph[y] & (0x80 >> x))
                        image.argb[static_cast<std::size_t>((y0 + y) * image.w + x0 + x)] = overlay_text_argb;
        }
    return image;
}

std::vector<std::string> help_lines() {
    std::vector<std::string> lines = viewer_help_lines();
    lines.push_back("");
    lines.push_back("Close the window to quit.");
    return lines;
}
