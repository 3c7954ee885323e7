#pragma once
#include <cstdint>

struct Vertex {
    int16_t x, y, z;
};

struct Face {
    int8_t vertex_a, vertex_b, vertex_c;
    int16_t u_a, v_a, u_b, v_b, u_c, v_c;
};

constexpr int keyframe_count = 5;
constexpr int keyframe_vertices = 200;
constexpr int face_count = 450;

// The object's vertices: 1..17 the body, then eleven rings of four up to 61. Vertex 0 is never used.
constexpr int object_first_vertex = 1;
constexpr int ring_first = 18;
constexpr int ring_groups = 11;
constexpr int object_last_vertex = ring_first + 4 * ring_groups - 1;
static_assert(object_last_vertex == 61);
// Its faces: 1..30 the body, then eight for each pair of neighbouring ring groups, up to 110.
constexpr int object_first_face = 1;
constexpr int body_last_face = 30;
constexpr int tube_faces_per_group = 8;
constexpr int object_last_face = body_last_face + tube_faces_per_group * (ring_groups - 1);
static_assert(object_last_face == 110);

extern Vertex keyframes[keyframe_count][keyframe_vertices];
extern Face faces[face_count];
extern Vertex current_vertices[keyframe_vertices];

void build_pyramid();
void build_object();
