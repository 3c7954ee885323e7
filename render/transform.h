#pragma once
#include <cstdint>

#include "render/mesh.h"

extern uint8_t fade_value;

// Where a vertex lands: screen column and row, and the depth the projection divided by.
struct ScreenPoint {
    int16_t x, y, depth;
};

// Both give false, and leave `out` alone, for a point at depth 0 or less; a face with such a corner is
// not drawn.
bool project_object_vertex(const Vertex& v, int16_t angle, ScreenPoint& out);
bool project_pyramid_vertex(const Vertex& v, ScreenPoint& out);

void draw_object_face(int16_t face, int16_t angle);
// Faces first..last in order, each as draw_object_face draws it, every corner projected only once.
void draw_object_faces(int16_t first, int16_t last, int16_t angle);
void draw_pyramid();
void draw_pyramid_face(int16_t face);
void orbit_pyramid_apex(int16_t angle);
void shrink_pyramid();
