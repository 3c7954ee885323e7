#pragma once
// The text screen as the VGA sent it to the monitor: 80 x 25 cells of 9 x 16 dots, 720 x 400 in
// all, as indices into its 16 colours. The machine draws it (machine/text_screen.h), the formats
// write it (formats/png_writer.h).
#include <array>
#include <cstdint>
#include <vector>

constexpr int text_columns = 80;
constexpr int text_rows = 25;
constexpr int text_cell_width = 9;
constexpr int text_cell_height = 16;
constexpr int text_pixel_width = text_columns * text_cell_width;  // 720
constexpr int text_pixel_height = text_rows * text_cell_height;   // 400
constexpr int text_colours = 16;
// 720 x 400 filled a 4:3 screen: 27 dots per unit across for every 20 down.
constexpr uint32_t text_aspect_x = 27, text_aspect_y = 20;

// What the record's credits.png and a screenshot of the text screen hold.
struct TextPicture {
    std::vector<uint8_t> pixels;             // text_pixel_width * text_pixel_height indices
    std::array<uint8_t, 3 * 256> palette{};  // the text colours first, the rest black
};
