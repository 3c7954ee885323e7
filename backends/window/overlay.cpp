#include "backends/window/overlay.h"

#include <algorithm>

namespace {

constexpr uint32_t panel_argb = 0xD0101018u;
constexpr uint32_t text_argb = 0xFFF0F0F0u;

}  // namespace

OverlayImage render_overlay(const std::vector<std::string>& lines, const ConsoleFont& font) {
    OverlayImage image;
    if (lines.empty() || !font.loaded()) return image;
    std::size_t columns = 0;
    for (const std::string& line : lines) columns = std::max(columns, line.size());
    image.w = static_cast<int>(columns) * overlay_glyph_width + 2 * overlay_padding;
    image.h = static_cast<int>(lines.size()) * font.height + 2 * overlay_padding;
    image.argb.assign(static_cast<std::size_t>(image.w) * static_cast<std::size_t>(image.h), panel_argb);
    for (std::size_t row = 0; row < lines.size(); ++row)
        for (std::size_t col = 0; col < lines[row].size(); ++col) {
            const uint8_t* glyph =
                &font.glyphs[static_cast<std::size_t>(static_cast<uint8_t>(lines[row][col])) * font.height];
            const int x0 = overlay_padding + static_cast<int>(col) * overlay_glyph_width;
            const int y0 = overlay_padding + static_cast<int>(row) * font.height;
            for (int y = 0; y < font.height; ++y)
                for (int x = 0; x < overlay_glyph_width; ++x)
                    if (glyph[y] & (0x80 >> x))
                        image.argb[static_cast<std::size_t>((y0 + y) * image.w + x0 + x)] = text_argb;
        }
    return image;
}

namespace {

struct HelpKey {
    const char* keys;
    const char* does;
};

constexpr HelpKey help_keys[] = {
    {"Space, P", "pause and resume"},
    {"+ / -", "volume up and down"},
    {"M", "mute and unmute"},
    {"F12, PrtSc", "screenshot (brindlex-NNNN.png)"},
    {"F11, Alt+Enter", "fullscreen"},
    {"Left, Right", "5 s back, 5 s on"},
    {"Home", "back to the start"},
    {"F1, H", "this help"},
    {"Esc", "skip a scene; in the credits, end"},
};

// Between the widest keys and what they do, as between columns of a table.
constexpr std::size_t help_key_gap = 3;

}  // namespace

std::vector<std::string> help_lines() {
    std::size_t key_column = 0;
    for (const HelpKey& key : help_keys) key_column = std::max(key_column, std::string(key.keys).size());
    key_column += help_key_gap;
    std::vector<std::string> lines = {"brindlex - keys", ""};
    for (const HelpKey& key : help_keys) {
        std::string line = key.keys;
        line.resize(key_column, ' ');
        lines.push_back(line + key.does);
    }
    lines.push_back("");
    lines.push_back("Close the window to quit.");
    return lines;
}
