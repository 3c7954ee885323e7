#include "render/rasterizer.h"

uint16_t* zplane_left = nullptr;
uint16_t* zplane_right = nullptr;

void clear_zbuffer() {}

void draw_triangle(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                   int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
