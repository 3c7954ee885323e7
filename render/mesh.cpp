#include "render/mesh.h"

Vertex keyframes[keyframe_count][keyframe_vertices];
Face faces[face_count];
Vertex current_vertices[keyframe_vertices];

void build_pyramid() {}

void build_object() {}
