/*
 * Emulates a text console on a grid owned by the caller, which holds all the state between calls.
 * Writing stores bytes at the cursor in the current attribute, moving down and scrolling as rows
 * fill up. Reading back relies on each cell's written flag to tell printed spaces from untouched
 * ones.
 */
#include "machine/text_grid.h"

#include <algorithm>

void text_grid_clear(TextGrid& grid) {
    for (auto& row : grid.cells) row.fill(TextCell{});
    grid.cursor_row = 0;
    grid.cursor_column = 0;
    grid.attribute = text_default_attribute;
    grid.cursor_visible = true;
}

// Attribute 0x17 with colour 0x2C becomes 0x1C.
void text_grid_set_colour(TextGrid& grid, uint8_t colour) {
    grid.attribute = static_cast<uint8_t>((grid.attribute & 0xF0) | (colour & 0x0F));
}

// The top row is lost. The new bottom row takes the current attribute but counts as unwritten, so
// it reads back as empty.
static void scroll_up(TextGrid& grid) {
    std::move(grid.cells.begin() + 1, grid.cells.end(), grid.cells.begin());
    grid.cells.back().fill(TextCell{' ', grid.attribute, false});
}

static void next_row(TextGrid& grid) {
    if (grid.cursor_row == text_rows - 1)
        scroll_up(grid);
    else
        ++grid.cursor_row;
}

void text_grid_write(TextGrid& grid, const char* text) {
    for (const char* p = text; *p; ++p) {
        const auto byte = static_cast<uint8_t>(*p);
        switch (byte) {
        case '\n':  // down one row, same column: no carriage return is implied
            next_row(grid);
            break;
        case '\r': grid.cursor_column = 0; break;
        case '\a': break;
        case '\b':
            if (grid.cursor_column > 0) --grid.cursor_column;
            break;
        default:
            grid.cells[grid.cursor_row][grid.cursor_column] = TextCell{byte, grid.attribute, true};
            // The wrap comes at once with the 80th character, not with the next one: 80 characters
            // followed by "\r\n" leave an empty row.
            if (++grid.cursor_column == text_columns) {
                grid.cursor_column = 0;
                next_row(grid);
            }
            break;
        }
    }
}

// The row must be 0 to 24. Gaps before the last written character come back as spaces.
std::string text_grid_row(const TextGrid& grid, int row) {
    const auto& cells = grid.cells[row];
    int end = text_columns;
    while (end > 0 && !cells[end - 1].written && cells[end - 1].character == ' ') --end;
    std::string line;
    for (int column = 0; column < end; ++column) line.push_back(static_cast<char>(cells[column].character));
    return line;
}

std::string text_grid_dump(const TextGrid& grid) {
    std::string text;
    int last = text_rows - 1;
    while (last >= 0 && text_grid_row(grid, last).empty()) --last;
    // Empty rows above the last filled one stay as bare newlines; a blank screen gives an empty
    // string.
    for (int row = 0; row <= last; ++row) text += text_grid_row(grid, row) + "\n";
    return text;
}
