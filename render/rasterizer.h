#pragma once
#include <cstdint>

constexpr int zplane_cells = 32768;
constexpr uint16_t zbuffer_clear_value = 65000;

extern uint16_t* zplane_left;   // columns 0..159
extern uint16_t* zplane_right;  // columns 160..319

void clear_zbuffer();
void draw_triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   int16_t u0, int16_t v0, int16_t u1, int16_t v1, int16_t u2, int16_t v2,
                   int16_t z0, int16_t z1, int16_t z2);
