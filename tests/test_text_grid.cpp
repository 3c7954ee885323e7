/*
 * Checks a text screen of 25 rows and 80 columns by writing strings to it and reading back rows,
 * cells and cursor. Each test starts from a cleared grid, and successive writes continue from the
 * cursor and colour the previous ones left.
 */
#include <gtest/gtest.h>

#include "machine/text_grid.h"

namespace {

struct Grid : ::testing::Test {
    TextGrid grid;
    void SetUp() override { text_grid_clear(grid); }
};

TEST_F(Grid, LineFeedKeepsTheColumnAndCarriageReturnGoesToColumnZero) {
    text_grid_write(grid, "abc\ndef");
    EXPECT_EQ(text_grid_row(grid, 0), "abc");
    EXPECT_EQ(text_grid_row(grid, 1), "   def");
    text_grid_write(grid, "\rX");
    EXPECT_EQ(text_grid_row(grid, 1), "X  def");
    EXPECT_EQ(grid.cursor_row, 1);
    EXPECT_EQ(grid.cursor_column, 1);
}

TEST_F(Grid, WritingPastColumn80ContinuesOnTheNextRow) {
    text_grid_write(grid, std::string(85, 'x').c_str());
    EXPECT_EQ(text_grid_row(grid, 0), std::string(80, 'x'));
    EXPECT_EQ(text_grid_row(grid, 1), "xxxxx");
    EXPECT_EQ(grid.cursor_column, 5);
}

TEST_F(Grid, LineFeedOnTheBottomRowScrollsWithTheCurrentColours) {
    text_grid_set_colour(grid, 4);
    text_grid_write(grid, "top");
    // From row 0, 24 line feeds only reach the bottom row; the next one scrolls. The column stays
    // at 3 after "top", so Z lands there, and cell 0 of the new row shows the fill colour.
    for (int i = 0; i < 24; ++i) text_grid_write(grid, "\n");
    EXPECT_EQ(grid.cursor_row, 24);
    text_grid_write(grid, "\nZ");
    EXPECT_EQ(grid.cursor_row, 24);
    EXPECT_EQ(text_grid_row(grid, 0), "");  // "top" scrolled off
    EXPECT_EQ(text_grid_row(grid, 24), "   Z");
    EXPECT_EQ(grid.cells[24][0].attribute, 0x04);
}

TEST_F(Grid, ColourChangesOnlyTheForeground) {
    // The high four bits hold the background, so colour 15 gives 0x1F and colour 4 gives 0x14.
    grid.attribute = 0x17;  // white on blue
    text_grid_set_colour(grid, 15);
    text_grid_write(grid, "a");
    text_grid_set_colour(grid, 4);
    text_grid_write(grid, "b");
    EXPECT_EQ(grid.cells[0][0].attribute, 0x1F);
    EXPECT_EQ(grid.cells[0][1].attribute, 0x14);
}

TEST_F(Grid, WrittenSpacesCountAsTextButTheBlankRestDoesNot) {
    // Leaves row 1 blank between two written rows; the dump keeps it as an empty line but omits
    // the rows after "c".
    text_grid_write(grid, "ab \n\r\n\rc");
    EXPECT_EQ(text_grid_row(grid, 0), "ab ");
    EXPECT_EQ(text_grid_dump(grid), "ab \n\nc\n");
}

TEST_F(Grid, ClearResetsCursorAttributeAndVisibility) {
    text_grid_set_colour(grid, 4);
    text_grid_write(grid, "hello\n");
    grid.cursor_visible = false;
    text_grid_clear(grid);
    EXPECT_EQ(text_grid_dump(grid), "");
    EXPECT_EQ(grid.cursor_row, 0);
    EXPECT_EQ(grid.cursor_column, 0);
    EXPECT_EQ(grid.attribute, text_default_attribute);
    EXPECT_TRUE(grid.cursor_visible);
}

}  // namespace
