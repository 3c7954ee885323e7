#pragma once
// The 80 x 25 colour text screen drawn the way a VGA draws it: 9 x 16 character cells
// (720 x 400 dots) from an 8 x 16 bitmap font, the 16-colour text palette, blinking attributes
// and the underline cursor. Also the same screen as ANSI text for a terminal.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/text_grid.h"

// A bitmap console font: 256 glyphs of 8 dots by `height` rows, one byte per row, bit 7 leftmost.
struct ConsoleFont {
    int height = 0;
    std::vector<uint8_t> glyphs;  // 256 * height bytes
    std::string path;

    bool loaded() const { return height > 0; }
};

// A PSF1 or PSF2 font from its bytes (path only names it in errors). Fonts wider than 8 dots are refused.
bool parse_psf_font(const std::vector<uint8_t>& bytes, const std::string& path, ConsoleFont& font, std::string& error);

// The VGA's text colours as 0xRRGGBB: its default DAC values pushed through 6 to 8 bits.
extern const std::array<uint32_t, text_colours> text_palette;

// VGA blink rates at the text mode's refresh: the cursor changes every 8 refreshes, blinking
// characters every 16.
constexpr uint64_t text_refresh_hz = 70;
constexpr bool cursor_phase_on(uint64_t refresh) { return (refresh / 8) % 2 == 0; }
constexpr bool blink_phase_on(uint64_t refresh) { return (refresh / 16) % 2 == 0; }
// Refreshes counted from the text mode's start: refresh r begins at since_ns + ceil(r / 70 s).
constexpr uint64_t text_refreshes_at(uint64_t since_ns, uint64_t now_ns) {
    return (now_ns - since_ns) * text_refresh_hz / 1'000'000'000u;
}
// When the cursor or the blinking text can next change: the start of the next refresh that is a
// multiple of 8, after now_ns.
constexpr uint64_t next_blink_change_ns(uint64_t since_ns, uint64_t now_ns) {
    const uint64_t next = (text_refreshes_at(since_ns, now_ns) / 8 + 1) * 8;
    return since_ns + (next * 1'000'000'000u + text_refresh_hz - 1) / text_refresh_hz;
}

// True if any cell has the blink attribute.
bool text_grid_blinks(const TextGrid& grid);

// Draws the whole screen as 0xAARRGGBB dots, text_pixel_width per row. Attribute bit 7 blinks the
// foreground, as in the VGA's default set-up; the cursor covers rows 13 and 14 of its cell.
void render_text_screen(const TextGrid& grid, const ConsoleFont& font, bool cursor_on, bool blink_on, uint32_t* pixels);

// The screen as the VGA sent it to the monitor (platform/text_picture.h), in text_palette's colours.
TextPicture draw_text_picture(const TextGrid& grid, const ConsoleFont& font, bool cursor_on, bool blink_on);

// Unicode for a code page 437 byte, the glyph a VGA shows for it (0 as space).
char32_t cp437_to_unicode(uint8_t byte);

// The rows up to the cursor's (at least every row with text) as UTF-8 with ANSI colours, each row
// ending in a reset and a line end, so that a terminal shows what the text screen held.
std::string text_grid_ansi(const TextGrid& grid);
