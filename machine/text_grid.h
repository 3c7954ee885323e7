#pragma once
// The 80 x 25 text screen shared by every console backend: characters, attributes, cursor.
#include <array>
#include <cstdint>
#include <string>

#include "platform/text_picture.h"

constexpr uint8_t text_default_attribute = 0x07;  // light grey on black

struct TextCell {
    uint8_t character = ' ';
    uint8_t attribute = text_default_attribute;
    bool written = false;  // a space the program wrote is text; the blank rest of a row is not
};

struct TextGrid {
    std::array<std::array<TextCell, text_columns>, text_rows> cells{};
    int cursor_row = 0;
    int cursor_column = 0;
    uint8_t attribute = text_default_attribute;
    bool cursor_visible = true;
};

// Mode 3 set: blank screen in the default attribute, cursor home and shown.
void text_grid_clear(TextGrid& grid);
// Foreground only; the background nibble stays.
void text_grid_set_colour(TextGrid& grid, uint8_t colour);
void text_grid_write(TextGrid& grid, const char* text);
// One row as text, up to its last written character (the blank rest of the row is trimmed).
std::string text_grid_row(const TextGrid& grid, int row);
// The whole screen, one line per row as above, trailing empty rows dropped.
std::string text_grid_dump(const TextGrid& grid);
