/*
 * Turns a text grid into dots or terminal text. parse_psf_font fills a ConsoleFont,
 * render_text_screen looks up each cell's glyph rows in it, and draw_text_picture runs that
 * renderer and maps its dots back to palette indices, so both pictures share one drawing path.
 * text_grid_ansi goes another way, from the cells' bytes through cp437_to_unicode to UTF-8 with
 * colour codes. No state is kept between calls, and the grid is only read.
 */
#include "machine/text_screen.h"

#include <algorithm>

namespace {

// The caller makes sure that at + 3 lies inside b: the PSF2 branch asks for 32 bytes first and
// reads no field beyond offset 28.
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// The font is written after the last check has passed, so on false it still holds what it held
// before.
bool parse_psf_font(const std::vector<uint8_t>& bytes, const std::string& path, ConsoleFont& font, std::string& error) {
    std::size_t header = 0;
    std::size_t height = 0;
    std::size_t glyph_bytes = 0;
    std::size_t count = 0;
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        header = 4;
        height = bytes[3];
        glyph_bytes = height;
        count = (bytes[2] & 0x01) ? 512 : 256;
    } else if (bytes.size() >= 32 && le32(bytes, 0) == 0x864AB572u) {
        // PSF2 states its own header length, so the glyphs start where the file says, not at a
        // fixed 32.
        header = le32(bytes, 8);
        count = le32(bytes, 16);
        glyph_bytes = le32(bytes, 20);
        height = le32(bytes, 24);
        const uint32_t width = le32(bytes, 28);
        if (width == 0 || width > 8) {
            error = path + ": glyphs are " + std::to_string(width) + " dots wide, not 8";
            return false;
        }
        // With at most 8 dots a row is one byte, and render_text_screen steps from glyph to glyph
        // by height alone.
        if (glyph_bytes != height) {
            error = path + ": glyph size does not match its height";
            return false;
        }
    } else {
        error = path + ": not a PSF font";
        return false;
    }
    // A height of zero must be refused before the division below. 256 glyphs are the least that
    // will do, as a cell's character can be any byte.
    if (height == 0 || height > 32 || count < 256) {
        error = path + ": unusable glyph height or count";
        return false;
    }
    // The first test keeps the subtraction from wrapping. A PSF1 font of height 16 needs 4 + 256 *
    // 16 = 4100 bytes.
    if (header > bytes.size() || (bytes.size() - header) / glyph_bytes < 256) {
        error = path + ": shorter than 256 glyphs";
        return false;
    }
    font.height = static_cast<int>(height);
    // The first 256 glyphs are kept; the second half of a 512-glyph font and whatever follows the
    // glyphs are dropped.
    font.glyphs.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header),
                       bytes.begin() + static_cast<std::ptrdiff_t>(header + 256 * glyph_bytes));
    font.path = path;
    return true;
}

const std::array<uint32_t, text_colours> text_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

bool text_grid_blinks(const TextGrid& grid) {
    for (const auto& row : grid.cells)
        for (const TextCell& cell : row)
            if (cell.attribute & 0x80) return true;
    return false;
}

// pixels must have room for text_pixel_width * text_pixel_height dots, and each is overwritten.
// Without a loaded font the backgrounds and the cursor are still drawn.
void render_text_screen(const TextGrid& grid, const ConsoleFont& font, bool cursor_on, bool blink_on,
                        uint32_t* pixels) {
    for (int row = 0; row < text_rows; ++row) {
        for (int column = 0; column < text_columns; ++column) {
            const TextCell cell = grid.cells[row][column];
            // Bit 7 is the blink flag, which leaves three bits for the background: 0x9F is
            // blinking white on blue, not white on light blue.
            const uint32_t background = 0xFF000000u | text_palette[(cell.attribute >> 4) & 0x07];
            uint32_t foreground = 0xFF000000u | text_palette[cell.attribute & 0x0F];
            const bool hidden = (cell.attribute & 0x80) && !blink_on;
            // Line-drawing characters carry their last dot into the ninth column so that they join.
            const bool joins = cell.character >= 0xC0 && cell.character <= 0xDF;
            const bool has_cursor =
                cursor_on && grid.cursor_visible && row == grid.cursor_row && column == grid.cursor_column;
            for (int y = 0; y < text_cell_height; ++y) {
                unsigned bits = 0;
                // Cell rows below a short font's last row stay blank; a font taller than the cell
                // is cut off at the bottom.
                if (font.loaded() && y < font.height && !hidden)
                    bits = font.glyphs[static_cast<std::size_t>(cell.character * font.height + y)];
                // Set after the glyph lookup, so the cursor shows even on a cell whose character
                // is blinked out.
                if (has_cursor && (y == 13 || y == 14)) bits = 0xFF;
                const unsigned ninth = joins ? (bits & 1u) : 0u;
                uint32_t* out = pixels + (row * text_cell_height + y) * text_pixel_width + column * text_cell_width;
                for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80u >> x)) ? foreground : background;
                out[8] = ninth ? foreground : background;
            }
        }
    }
}

char32_t cp437_to_unicode(uint8_t byte) {
    static constexpr char32_t low[32] = {U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660',
                                         U'\u2022', U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A',
                                         U'\u266B', U'\u263C', U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6',
                                         U'\u00A7', U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192', U'\u2190',
                                         U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
    static constexpr char32_t high[] =
        U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
        U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
    // 128 characters and the terminating null. One dropped or added would shift all those after
    // it.
    static_assert(sizeof high / sizeof high[0] == 129);
    if (byte < 0x20) return low[byte];
    if (byte == 0x7F) return U'\u2302';
    if (byte >= 0x80) return high[byte - 0x80];
    return byte;
}

namespace {

// Three bytes are enough, since cp437_to_unicode returns nothing above U+FFFF. The full block 0xDB
// is U+2588 and comes out as E2 96 88.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// VGA colour numbers are blue, green, red from the low bit up; ANSI's are red, green, blue.
int ansi_colour(int vga) { return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2); }

// Each code opens with 0, a reset, so nothing of the previous attribute lingers. Attribute 0x1E
// (yellow on blue) has fg 14 and bg 1, which gives 0;93;44.
std::string sgr(uint8_t attribute) {
    if (attribute == text_default_attribute) return "\x1b[0m";
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    std::string code = "\x1b[0";
    if (attribute & 0x80) code += ";5";
    code += ";" + std::to_string((fg & 8 ? 90 : 30) + ansi_colour(fg));
    if (bg != 0) code += ";" + std::to_string(40 + ansi_colour(bg));
    return code + "m";
}

}  // namespace

std::string text_grid_ansi(const TextGrid& grid) {
    int last = text_rows - 1;
    while (last >= 0 && text_grid_row(grid, last).empty()) --last;
    // The cursor's own row is where the prompt will appear, so the rows above it are all kept.
    last = std::max(last, grid.cursor_row - 1);
    std::string out;
    for (int row = 0; row <= last; ++row) {
        int end = text_columns;
        // Only spaces on black are cut from the end; a space on a coloured background is visible
        // and stays.
        while (end > 0 && grid.cells[row][end - 1].character == ' ' && (grid.cells[row][end - 1].attribute & 0x70) == 0)
            --end;
        // -1 equals no attribute, so the row's first cell sends its code, as it must after the
        // reset that ended the row before.
        int current = -1;
        for (int column = 0; column < end; ++column) {
            const TextCell cell = grid.cells[row][column];
            if (cell.attribute != current) {
                out += sgr(cell.attribute);
                current = cell.attribute;
            }
            append_utf8(out, cp437_to_unicode(cell.character));
        }
        out += "\x1b[0m\n";
    }
    return out;
}

TextPicture draw_text_picture(const TextGrid& grid, const ConsoleFont& font, bool cursor_on, bool blink_on) {
    std::vector<uint32_t> dots(static_cast<std::size_t>(text_pixel_width) * text_pixel_height);
    render_text_screen(grid, font, cursor_on, blink_on, dots.data());
    TextPicture picture;
    for (std::size_t i = 0; i < text_palette.size(); ++i) {
        picture.palette[3 * i] = static_cast<uint8_t>(text_palette[i] >> 16);
        picture.palette[3 * i + 1] = static_cast<uint8_t>(text_palette[i] >> 8);
        picture.palette[3 * i + 2] = static_cast<uint8_t>(text_palette[i]);
    }
    picture.pixels.resize(dots.size());
    std::transform(dots.begin(), dots.end(), picture.pixels.begin(), [](uint32_t argb) {
        const auto found = std::find(text_palette.begin(), text_palette.end(), argb & 0xFFFFFFu);
        // The search always succeeds, because the renderer takes its dots from text_palette, and
        // the 16 colours differ, so the index is the one drawn with. The mask takes off the alpha
        // byte, which the table lacks.
        return static_cast<uint8_t>(found - text_palette.begin());
    });
    return picture;
}
