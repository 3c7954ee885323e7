#include "render/transform.h"

uint8_t fade_value = 0;

void draw_object_face(int16_t, int16_t) {}
void draw_pyramid() {}
void draw_pyramid_face(int16_t) {}
void orbit_pyramid_apex(int16_t) {}
void shrink_pyramid() {}
