#pragma once
// The picture surface: the visible screen, the off-screen buffer with its margin, the texture.
#include <cstdint>

#include "platform/display.h"

constexpr int margin_bytes = 961;  // rows 200..202 and one pixel of row 203, read and written by the filters
constexpr int back_buffer_bytes = screen_bytes + margin_bytes;
constexpr int texture_bytes = 65536;

extern uint8_t* screen;       // the display's own memory, bound by allocate_buffers
extern uint8_t* back_buffer;  // screen_bytes visible, then the margin
extern uint8_t* texture;      // 256 x 256 texels

void set_graphics_mode();
void set_text_mode();
// Bytes 0..63999 only: the margin and texture rows 250..255 keep their contents.
void fill_buffer(uint8_t* buffer, uint8_t colour);
void present_back_buffer();
uint8_t read_screen_pixel(int16_t x, int16_t y);
