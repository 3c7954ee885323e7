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

extern Vertex keyframes[keyframe_count][keyframe_vertices];
extern Face faces[face_count];
extern Vertex current_vertices[keyframe_vertices];

void build_pyramid();
void build_object();
