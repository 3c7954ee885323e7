#pragma once
// The 80 x 25 colour text console.
#include <cstdint>

struct Console {
    virtual ~Console() = default;
    virtual void set_text_colour(uint8_t colour) = 0;
    // Byte for byte: \n moves down keeping the column, \r goes to column 0.
    virtual void write_text(const char* text) = 0;
    virtual void hide_cursor() = 0;
    virtual void show_cursor() = 0;
};
