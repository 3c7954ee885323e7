#pragma once
#include <cstdint>

extern uint8_t fade_value;

void draw_object_face(int16_t face, int16_t angle);
void draw_pyramid();
void draw_pyramid_face(int16_t face);
void orbit_pyramid_apex(int16_t angle);
void shrink_pyramid();
