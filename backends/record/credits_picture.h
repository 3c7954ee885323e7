#pragma once
// The text screen of the credits as a picture: 720 x 400 dots, 9 x 16 cells, the VGA font and its
// 16 text colours, exactly as the live window draws it, kept as an indexed picture.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/record/video_picture.h"
#include "machine/text_grid.h"
#include "machine/text_screen.h"

struct CreditsPicture {
    std::vector<uint8_t> pixels;               // text_pixel_width * text_pixel_height indices into text_palette
    std::array<uint8_t, dac_bytes> palette{};  // the 16 text colours first, the rest black

    PictureView view() const { return {text_pixel_width, text_pixel_height, pixels.data(), palette.data()}; }
};

// Blinking text is drawn in its visible phase; the cursor only if the grid shows it.
CreditsPicture draw_credits_picture(const TextGrid& grid, const ConsoleFont& font);

// An indexed PNG of 16 colours, marked with the 4:3 shape of the screen it filled.
bool encode_credits_png(const CreditsPicture& picture, std::vector<uint8_t>& png, std::string& error);
