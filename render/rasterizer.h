#pragma once
#include <cstdint>

constexpr int zplane_cells = 32768;
constexpr uint16_t zbuffer_clear_value = 65000;

extern uint16_t* zplane_left;   // columns 0..159
extern uint16_t* zplane_right;  // columns 160..319

void clear_zbuffer();

// Fills the triangle column by column into back_buffer, depth-tested, with texels from texture (0 is
// transparent but still takes the depth). Any fifteen values are safe: only the pixels that fall inside
// the 320 x 200 screen are drawn, each exactly as the whole triangle would have drawn it; the
// interpolation always starts from the unclipped edges. Column and row counts are taken in full
// (up to 65536) rather than in 16 bits, so a triangle wider or taller than 32767 is still drawn as
// one triangle and no division ever meets 0.
void draw_triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t u0, int16_t v0,
                   int16_t u1, int16_t v1, int16_t u2, int16_t v2, int16_t z0, int16_t z1, int16_t z2);
