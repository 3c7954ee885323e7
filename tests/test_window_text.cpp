// The live text screen: the console grid, its picture in 9 x 16 cells, fonts, the terminal copy,
// and where a picture goes in the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/window/layout.h"
#include "formats/sha256.h"
#include "machine/text_grid.h"
#include "machine/text_screen.h"
#include "machine/vga_font.h"

namespace {

// Dots are compared as 0xAARRGGBB with full alpha. Red, white and blue are what attribute colours
// 4, 15 and 1 come out as; grey is the foreground of a cell that was cleared and never written.
constexpr uint32_t black = 0xFF000000u;
constexpr uint32_t red = 0xFFAA0000u;
constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t blue = 0xFF0000AAu;
constexpr uint32_t grey = 0xFFAAAAAAu;

// Writes the credits piece by piece, so that each colour change falls in the middle of a row. A
// colour of -1 writes on in the colour last set: "coded by" stays in 4 from the piece before it,
// and so does the whole "Greets" line.
void write_credits(TextGrid& grid) {
    const std::pair<int, const char*> lines[] = {{4, "This demo is based on realtime calculations. "},
                                                 {15, "EVERYTHING "},
                                                 {4, "in this demo is"},
                                                 {-1, "\n\rcoded by"},
                                                 {15, " MIRT"},
                                                 {4, " &"},
                                                 {15, " QEN"},
                                                 {4, ". "},
                                                 {-1, "\n\n\rGreets to every one we know, you know who you are... "},
                                                 {-1, "\n\n"}};
    for (const auto& [colour, text] : lines) {
        if (colour >= 0) text_grid_set_colour(grid, static_cast<uint8_t>(colour));
        text_grid_write(grid, text);
    }
}

TEST(TextGrid, LineFeedCarriageReturnAndScrolling) {
    static const std::string eighty_xs(80, 'x');
    const char* eighty = eighty_xs.c_str();
    struct Case {
        const char* name;
        std::vector<const char*> writes;
        int row, column;  // cursor afterwards
        int check_row;    // a row whose text is checked
        const char* check_text;
    };
    // A line feed and a carriage return each move the cursor one way only. In the wrap case the 80
    // letters fill columns 0 to 79 and the "y" lands at row 1, column 0; this holds whether the
    // wrap comes with the 80th character or waits for the 81st.
    const Case cases[] = {
        {"line feed keeps the column", {"ab\ncd"}, 1, 4, 1, "  cd"},
        {"carriage return goes to column 0", {"abc\rX"}, 0, 1, 0, "Xbc"},
        {"CR LF starts the next line", {"ab\r\ncd"}, 1, 2, 1, "cd"},
        {"LF CR as the credits write it", {"ab\n\rcd"}, 1, 2, 1, "cd"},
        {"column 80 wraps to the next row", {eighty, "y"}, 1, 1, 1, "y"},
        {"no line feed becomes CR LF", {"\n\n\n"}, 3, 0, 3, ""},
    };
    for (const Case& c : cases) {
        TextGrid grid;
        text_grid_clear(grid);
        for (const char* w : c.writes) text_grid_write(grid, w);
        EXPECT_EQ(grid.cursor_row, c.row) << c.name;
        EXPECT_EQ(grid.cursor_column, c.column) << c.name;
        EXPECT_EQ(text_grid_row(grid, c.check_row), c.check_text) << c.name;
    }
}

TEST(TextGrid, ScrollsAtRow25InTheCurrentColour) {
    TextGrid grid;
    text_grid_clear(grid);
    for (int i = 0; i < 25; ++i) text_grid_write(grid, ("line " + std::to_string(i) + "\r\n").c_str());
    text_grid_set_colour(grid, 4);
    text_grid_write(grid, "last\r\n");
    // 26 line feeds from row 0: two rows have gone off the top.
    EXPECT_EQ(grid.cursor_row, 24);
    EXPECT_EQ(text_grid_row(grid, 0), "line 2");
    EXPECT_EQ(text_grid_row(grid, 22), "line 24");
    EXPECT_EQ(text_grid_row(grid, 23), "last");
    EXPECT_EQ(text_grid_row(grid, 24), "");
    // Attributes move up together with their characters: "last" was written on row 24 in colour 4,
    // and the scroll took both to row 23.
    EXPECT_EQ(grid.cells[23][0].attribute, 0x04);
}

TEST(TextGrid, CreditsLayoutAndColours) {
    TextGrid grid;
    text_grid_clear(grid);
    write_credits(grid);
    // 45 characters up to the space after "calculations.", 11 for "EVERYTHING " and 15 for "in
    // this demo is".
    EXPECT_EQ(text_grid_row(grid, 0).size(), 71u);
    // The space written after the full stop is part of the row's text, while the cells never
    // written after it are not. The 53 of row 3 counts such a last space too.
    EXPECT_EQ(text_grid_row(grid, 1), "coded by MIRT & QEN. ");
    EXPECT_EQ(text_grid_row(grid, 2), "");
    EXPECT_EQ(text_grid_row(grid, 3).size(), 53u);
    // Two rows lower, in the 54th column.
    EXPECT_EQ(grid.cursor_row, 5);
    // The two closing line feeds carry no carriage return, so the cursor keeps the column where
    // the 53 characters of the "Greets" line ended.
    EXPECT_EQ(grid.cursor_column, 53);
    EXPECT_EQ(grid.cells[0][0].attribute, 0x04);
    EXPECT_EQ(grid.cells[0][45].attribute, 0x0F);  // EVERYTHING
    EXPECT_EQ(grid.cells[0][56].attribute, 0x04);
    // Column 8 holds the space that begins " MIRT", so the M is in column 9.
    EXPECT_EQ(grid.cells[1][9].attribute, 0x0F);  // MIRT
}

// A font whose glyph c has row y equal to c ^ y, so every dot is known.
std::vector<uint8_t> pattern_glyphs(int height) {
    std::vector<uint8_t> glyphs;
    // Glyph follows glyph with one byte for each row, so row y of glyph c is at c * height + y.
    // Row 3 of 'A' is 0x41 ^ 3 = 0x42; a reader that mixes up glyphs or rows gets other bytes.
    for (int c = 0; c < 256; ++c)
        for (int y = 0; y < height; ++y) glyphs.push_back(static_cast<uint8_t>(c ^ y));
    return glyphs;
}

std::vector<uint8_t> psf1(int height) {
    // The four-byte PSF1 header ends in the bytes per glyph, which for glyphs 8 dots wide is also
    // their height. The glyphs follow at once.
    std::vector<uint8_t> bytes = {0x36, 0x04, 0x00, static_cast<uint8_t>(height)};
    const auto glyphs = pattern_glyphs(height);
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    return bytes;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    // Lowest byte first, as PSF2 stores its header: 0x864AB572 becomes 72 B5 4A 86.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> psf2(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes;
    // In order: magic, version, header size, flags, number of glyphs, bytes per glyph, height,
    // width. Rows are rounded up to whole bytes, so 16 rows of 8 dots take 16 bytes a glyph and 16
    // rows of 9 dots take 32.
    for (uint32_t v : {0x864AB572u, 0u, 32u, 0u, 256u, height * ((width + 7) / 8), height, width}) put32(bytes, v);
    const auto glyphs = pattern_glyphs(static_cast<int>(height));
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    return bytes;
}

TEST(FontFiles, ReadsPsf1AndPsf2RefusesTheRest) {
    auto truncated = psf1(16);
    // The header and 255 glyphs, 4084 bytes: the header still promises 256, so only the length
    // gives the file away.
    truncated.resize(4 + 255 * 16);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        int height;
    };
    const Case cases[] = {
        {"psf1 8x16", psf1(16), true, 16},
        {"psf1 8x14", psf1(14), true, 14},
        {"psf2 8x16", psf2(8, 16), true, 16},
        {"psf1 short of 256 glyphs", truncated, false, 0},
        {"not a font", std::vector<uint8_t>(5000, 0x20), false, 0},
        {"psf2 9 dots wide", psf2(9, 16), false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        // A new font for each case; with a shared one, glyphs left by an earlier case would hide
        // whether a refused file leaves the font unloaded.
        ConsoleFont font;
        std::string error;
        EXPECT_EQ(parse_psf_font(c.bytes, c.name, font, error), c.ok) << c.name << ": " << error;
        if (c.ok) {
            EXPECT_EQ(font.height, c.height);
            EXPECT_EQ(font.glyphs, pattern_glyphs(c.height)) << c.name;
        } else {
            EXPECT_FALSE(error.empty()) << c.name;
            EXPECT_FALSE(font.loaded()) << c.name;
        }
    }
}

TEST(FontFiles, CellsDrawnDotForDot) {
    ConsoleFont font;
    std::string error;
    ASSERT_TRUE(parse_psf_font(psf1(16), "a.psf", font, error)) << error;
    TextGrid grid;
    text_grid_clear(grid);
    text_grid_set_colour(grid, 4);
    // A hex escape takes in every hex digit that follows it, so a letter from A to F could not
    // stand directly after \xC4 in the same literal.
    text_grid_write(grid, "A\xC4");          // a letter, then a line-drawing character
    // In an attribute the low four bits are the foreground, the next three the background and the
    // top bit blinks. 0x84 is therefore blinking 4 on black, not 4 on a background of 8.
    grid.cells[0][2] = TextCell{'B', 0x1F};  // white on blue
    grid.cells[0][3] = TextCell{'C', 0x84};  // blinking red
    // The cursor goes to a cell nothing was written in, which keeps the grey of the cleared grid
    // although the current colour is 4.
    grid.cursor_row = 1;
    grid.cursor_column = 5;
    std::vector<uint32_t> dots(text_pixel_width * text_pixel_height);
    // The picture is one array, row of dots after row of dots, 720 to a row. Dot (0, 13) of cell
    // (1, 5) is at (16 + 13) * 720 + 45 = 20925. The vector is captured by reference, so the same
    // lambda reads each later rendering.
    auto dot = [&](int row, int column, int x, int y) {
        return dots[(row * text_cell_height + y) * text_pixel_width + column * text_cell_width + x];
    };
    // The top bit is the leftmost dot: row 0 of 'A' is 0x41, which lights dots 1 and 7.
    auto lit = [](int c, int x, int y) { return ((c ^ y) & (0x80 >> x)) != 0; };

    render_text_screen(grid, font, true, true, dots.data());
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(dot(0, 0, x, y), lit('A', x, y) ? red : black) << x << "," << y;
            ASSERT_EQ(dot(0, 2, x, y), lit('B', x, y) ? white : blue) << x << "," << y;
            ASSERT_EQ(dot(0, 3, x, y), lit('C', x, y) ? red : black) << x << "," << y;
        }
        // The ninth column is background, except that line-drawing characters extend into it.
        EXPECT_EQ(dot(0, 0, 8, y), black);
        // The ninth dot repeats the eighth, bit 0 of the row, so for 0xC4 it is lit in odd rows.
        // 'A' has that bit set in even rows, and its black ninth column above shows that letters
        // are not extended.
        EXPECT_EQ(dot(0, 1, 8, y), ((0xC4 ^ y) & 1) ? red : black);
        EXPECT_EQ(dot(0, 2, 8, y), blue);
        // The underline cursor: rows 13 and 14 of its cell, in the cell's colour.
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(dot(1, 5, x, y), (y == 13 || y == 14 || lit(' ', x, y)) ? grey : black) << x << "," << y;
    }

    // Blink phase off: the blinking character shows only its background; cursor phase off: no cursor.
    auto no_cursor = [&] {
        // A space is not blank in the pattern font: its row 13 is 0x20 ^ 13 = 0x2D. Without the
        // cursor those dots remain, so the rows are compared with the glyph and not with plain
        // black.
        for (int y = 13; y < 15; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(dot(1, 5, x, y), lit(' ', x, y) ? grey : black) << x << "," << y;
    };
    // Drawn over the first picture on purpose: unless the renderer writes background dots as well,
    // the red of 'C' and the cursor's rows would still be there.
    render_text_screen(grid, font, false, false, dots.data());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(dot(0, 3, x, y), black);
    no_cursor();
    // Hidden cursor: not drawn in either phase.
    grid.cursor_visible = false;
    // Both phases are on again, so only the hidden flag can keep the cursor out of the picture.
    render_text_screen(grid, font, true, true, dots.data());
    no_cursor();
}

TEST(TextScreen, BlinkRatesOfTheVga) {
    // Cursor: 8 refreshes on, 8 off. Blinking text: 16 and 16.
    for (uint64_t r : {0u, 7u, 16u, 23u}) EXPECT_TRUE(cursor_phase_on(r)) << r;
    // 8 and 15 are the first and last refresh of the off half; 24 = 16 + 8 opens the off half of
    // the second period.
    for (uint64_t r : {8u, 15u, 24u}) EXPECT_FALSE(cursor_phase_on(r)) << r;
    for (uint64_t r : {0u, 15u, 32u}) EXPECT_TRUE(blink_phase_on(r)) << r;
    for (uint64_t r : {16u, 31u, 48u}) EXPECT_FALSE(blink_phase_on(r)) << r;
    TextGrid grid;
    text_grid_clear(grid);
    EXPECT_FALSE(text_grid_blinks(grid));
    // The last cell of the grid, so the search has to go through all of it. No character was
    // written there: the blink bit alone counts.
    grid.cells[24][79].attribute = 0x87;
    EXPECT_TRUE(text_grid_blinks(grid));
}

// The credits wait sleeps until the next moment the cursor or the blinking text can change: too late
// and the cursor blinks unevenly, too early and the wait burns time for nothing.
TEST(TextScreen, NextBlinkChangeIsTheFirstInstantOfTheNextEighthRefresh) {
    constexpr uint64_t ns_per_s = 1'000'000'000;
    // Starts other than 0 show that refreshes are counted from `since` and not from the clock's
    // own zero.
    const uint64_t since_cases[] = {0, 1, 123'456'789, 5 * ns_per_s + 7};
    for (const uint64_t since : since_cases) {
        // About 600 steps over two seconds; the odd step length lets `now` fall at ever different
        // points within a refresh.
        for (uint64_t now = since; now < since + 2 * ns_per_s; now += 3'333'331) {
            const uint64_t change = next_blink_change_ns(since, now);
            const uint64_t refresh = text_refreshes_at(since, change);
            SCOPED_TRACE("since " + std::to_string(since) + " now " + std::to_string(now));
            ASSERT_GT(change, now);
            // The cursor changes every 8 refreshes and blinking text every 16, so each change of
            // either falls on a multiple of 8.
            EXPECT_EQ(refresh % 8, 0u);
            // Rounded down to a multiple of 8, then one step on: from refresh 13 the change is at
            // 16, and from 16 itself it is at 24.
            EXPECT_EQ(refresh, text_refreshes_at(since, now) / 8 * 8 + 8);
            // One nanosecond earlier still belongs to the refresh before, so `change` is the very
            // first instant of its refresh.
            EXPECT_LT(text_refreshes_at(since, change - 1), refresh);
        }
    }
}

TEST(TextScreen, CreditsInTheBuiltInVgaFont) {
    const ConsoleFont& font = vga_font();
    TextGrid grid;
    text_grid_clear(grid);
    write_credits(grid);
    grid.cursor_visible = false;
    std::vector<uint32_t> dots(text_pixel_width * text_pixel_height);
    render_text_screen(grid, font, true, true, dots.data());
    // Which colours each cell shows: red text, white text, or nothing at all.
    auto colours_in = [&](int row, int column) {
        bool has_red = false, has_white = false, other = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 9; ++x) {
                const uint32_t d = dots[(row * 16 + y) * text_pixel_width + column * 9 + x];
                has_red |= d == red;
                has_white |= d == white;
                other |= d != red && d != white && d != black;
            }
        EXPECT_FALSE(other) << row << "," << column;
        // A cell without a lit dot gives '.', whatever colour its attribute holds; that is why the
        // spaces between coloured words show as dots in the expected rows.
        return has_white ? 'w' : has_red ? 'r' : '.';
    };
    std::string row0, row1;
    for (int column = 0; column < 80; ++column) row0 += colours_in(0, column);
    for (int column = 0; column < 24; ++column) row1 += colours_in(1, column);
    EXPECT_EQ(row0, "rrrr.rrrr.rr.rrrrr.rr.rrrrrrrr.rrrrrrrrrrrrr.wwwwwwwwww.rr.rrrr.rrrr.rr.........");
    // The "wwwr" is QEN in white with its red full stop directly after it.
    EXPECT_EQ(row1, "rrrrr.rr.wwww.r.wwwr....");
    EXPECT_EQ(colours_in(5, 54), '.');  // the cursor is hidden
}

// The font is part of the program, the one the configure step checked, whatever fonts this machine has.
TEST(TextScreen, BuiltInFontIsConsoleDataVga8x16) {
    const std::span<const uint8_t> file = vga_font_file();
    // The bytes inside the program are hashed here, and the recorded digest is compared next, so
    // neither can change without the other.
    EXPECT_EQ(sha256_hex(file.data(), file.size()), "c59824b72824a9818ff998c0197e74523e4981f6962760f60dbdfa07a474264f");
    EXPECT_STREQ(vga_font_sha256(), "c59824b72824a9818ff998c0197e74523e4981f6962760f60dbdfa07a474264f");
    const ConsoleFont& font = vga_font();
    ASSERT_EQ(font.height, 16);
    ASSERT_EQ(font.glyphs.size(), 256u * 16u);
    // 'A' of the VGA ROM font: its peak at rows 2 and 3, its bar at row 7.
    const uint8_t* a = &font.glyphs['A' * 16];
    EXPECT_EQ(a[2], 0x10);
    EXPECT_EQ(a[3], 0x38);
    EXPECT_EQ(a[7], 0xFE);
}

TEST(TextScreen, Cp437ToUnicode) {
    struct Case {
        uint8_t byte;
        char32_t unicode;
    };
    // Bytes below 0x20 stand for the code page's pictures, not for control characters: 0x01 is a
    // face and 0x1F a triangle. Byte 0 becomes an ordinary space, 0xFF a no-break space.
    const Case cases[] = {{'A', U'A'},       {' ', U' '},       {0x00, U' '},      {0x01, U'\u263A'}, {0x1F, U'\u25BC'},
                          {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xDB, U'\u2588'},
                          {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
    for (const Case& c : cases) EXPECT_EQ(cp437_to_unicode(c.byte), c.unicode) << int(c.byte);
}

TEST(TextScreen, CreditsAsAnsiForTheTerminal) {
    TextGrid grid;
    text_grid_clear(grid);
    write_credits(grid);
    // Each row begins with its own colour code, because the row before ended in a reset. Trailing
    // spaces on a black background are dropped, as after "QEN.", and blank rows above the cursor
    // still give a line, so rows 0 to 4 come out with the cursor on row 5.
    const std::string expected =
        "\x1b[0;31mThis demo is based on realtime calculations. \x1b[0;97mEVERYTHING \x1b[0;31min this demo is"
        "\x1b[0m\n"
        "\x1b[0;31mcoded by\x1b[0;97m MIRT\x1b[0;31m &\x1b[0;97m QEN\x1b[0;31m.\x1b[0m\n"
        "\x1b[0m\n"
        "\x1b[0;31mGreets to every one we know, you know who you are...\x1b[0m\n"
        "\x1b[0m\n";
    EXPECT_EQ(text_grid_ansi(grid), expected);
}

TEST(TextScreen, AnsiColoursBackgroundsAndCodePage) {
    TextGrid grid;
    text_grid_clear(grid);
    // The two palettes number red and blue the other way round: VGA 1 is ANSI 34 and a VGA
    // background of 4 is 41. Colours from 8 up use the bright codes, so 0x0E gives 93.
    grid.cells[0][0] = TextCell{'a', 0x01};   // blue
    grid.cells[0][1] = TextCell{'b', 0x0E};   // yellow
    grid.cells[0][2] = TextCell{0xC4, 0x1F};  // white on blue, a line-drawing character
    grid.cells[0][3] = TextCell{' ', 0x40};   // a red background that must not be trimmed
    // No row lies above the cursor, so row 0 is put out for its content alone.
    grid.cursor_row = 0;
    EXPECT_EQ(text_grid_ansi(grid), "\x1b[0;34ma\x1b[0;93mb\x1b[0;97;44m\u2500\x1b[0;30;41m \x1b[0m\n");
    text_grid_clear(grid);
    EXPECT_EQ(text_grid_ansi(grid), "");  // an empty screen with the cursor at home leaves nothing
}

TEST(FitView, LetterboxedAndCentred) {
    struct Case {
        int out_w, out_h, aw, ah;
        ViewRect expected;
    };
    // The picture takes the full width or height, whichever runs out first, and the rest is
    // halved. 1000 x 1000 at 8:5 is 625 high with 375 left over, and 187.5 is cut to 187; 721 wide
    // at 9:5 gives 400.6, cut to 400. A size of zero or less gives an empty rectangle.
    const Case cases[] = {
        {960, 720, 4, 3, {0, 0, 960, 720}},        // the default window
        {1920, 1080, 4, 3, {240, 0, 1440, 1080}},  // bars left and right
        {800, 1000, 4, 3, {0, 200, 800, 600}},     // bars above and below
        {960, 600, 8, 5, {0, 0, 960, 600}},        // square pixels
        {1000, 1000, 8, 5, {0, 187, 1000, 625}},
        {721, 401, 9, 5, {0, 0, 721, 400}},
        {0, 500, 4, 3, {}},
        {500, -1, 4, 3, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_view(c.out_w, c.out_h, c.aw, c.ah), c.expected) << c.out_w << "x" << c.out_h;
}

}  // namespace
