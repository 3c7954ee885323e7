#include "render/transform.h"

#include <array>
#include <cassert>

#include "render/arith.h"
#include "render/mesh.h"
#include "render/rasterizer.h"
#include "render/trig.h"

uint8_t fade_value = 0;

constexpr int object_depth_offset = 600;
constexpr int pyramid_depth_offset = 256;
constexpr int32_t projection_scale = 256;
constexpr int screen_centre_x = 160;
constexpr int screen_centre_y = 100;
constexpr float apex_radius = 10.0f;

namespace {

// Perspective by division; model y points up, screen rows down.
bool project(int16_t x, int16_t y, int16_t depth, ScreenPoint& out) {
    // A point at or behind the eye has no place on the screen.
    if (depth <= 0) return false;
    out.x = wrap16(projection_scale * x / depth + screen_centre_x);
    out.y = wrap16(-projection_scale * y / depth + screen_centre_y);
    out.depth = depth;
    return true;
}

const Vertex& face_vertex(int8_t number) {
    assert(number >= 0 && number < keyframe_vertices);
    return current_vertices[number];
}

// Every product of a table value and a 16-bit coordinate, and every sum of two of them, is exact in double
// for the coordinates the meshes reach; each result is cut toward zero before it is used again.
bool turn_and_project(const Vertex& v, double s, double c, ScreenPoint& out) {
    const int16_t z1 = trunc16(v.y * c - v.z * s);
    const int16_t y1 = trunc16(v.y * s + v.z * c);
    const int16_t x2 = trunc16(v.x * c - y1 * s);
    const int16_t y2 = trunc16(v.x * s + y1 * c);
    const int16_t x3 = trunc16(x2 * c - z1 * s);
    const int16_t z3 = trunc16(x2 * s + z1 * c);
    return project(x3, y2, wrap16(z3 + object_depth_offset), out);
}

void draw_face_triangle(const Face& f, const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) {
    draw_triangle(a.x, a.y, b.x, b.y, c.x, c.y, f.u_a, f.v_a, f.u_b, f.v_b, f.u_c, f.v_c, a.depth, b.depth, c.depth);
}

}  // namespace

bool project_object_vertex(const Vertex& v, int16_t angle, ScreenPoint& out) {
    assert(angle >= 0 && angle < 360);
    return turn_and_project(v, sin_table[angle], cos_table[angle], out);
}

bool project_pyramid_vertex(const Vertex& v, ScreenPoint& out) {
    return project(v.x, v.y, wrap16(v.z + pyramid_depth_offset), out);
}

void draw_object_face(int16_t face, int16_t angle) {
    assert(face >= 0 && face < face_count);
    assert(angle >= 0 && angle < 360);
    const Face& f = faces[face];
    const double s = sin_table[angle];
    const double c = cos_table[angle];
    ScreenPoint a, b, p;
    if (!turn_and_project(face_vertex(f.vertex_a), s, c, a)) return;
    if (!turn_and_project(face_vertex(f.vertex_b), s, c, b)) return;
    if (!turn_and_project(face_vertex(f.vertex_c), s, c, p)) return;
    draw_face_triangle(f, a, b, p);
}

void draw_object_faces(int16_t first, int16_t last, int16_t angle) {
    assert(first >= 0 && last < face_count);
    assert(angle >= 0 && angle < 360);
    const double s = sin_table[angle];
    const double c = cos_table[angle];
    // Faces share corners; a projection depends on nothing else, so each corner is worked out the first
    // time a face asks for it, whether it lands in front of the eye or not.
    enum : uint8_t { unknown, in_front, behind };
    std::array<uint8_t, keyframe_vertices> state{};
    std::array<ScreenPoint, keyframe_vertices> points;
    const auto corner = [&](int8_t number) {
        uint8_t& known = state[static_cast<std::size_t>(number)];
        if (known == unknown)
            known = turn_and_project(face_vertex(number), s, c, points[static_cast<std::size_t>(number)]) ? in_front
                                                                                                          : behind;
        return known == in_front;
    };
    for (int16_t face = first; face <= last; ++face) {
        const Face& f = faces[face];
        if (!corner(f.vertex_a) || !corner(f.vertex_b) || !corner(f.vertex_c)) continue;
        draw_face_triangle(f, points[static_cast<std::size_t>(f.vertex_a)],
                           points[static_cast<std::size_t>(f.vertex_b)], points[static_cast<std::size_t>(f.vertex_c)]);
    }
}

void draw_pyramid_face(int16_t face) {
    assert(face >= 0 && face < face_count);
    const Face& f = faces[face];
    ScreenPoint points[3];
    const int8_t corners[3] = {f.vertex_a, f.vertex_b, f.vertex_c};
    for (int i = 0; i < 3; ++i)
        if (!project_pyramid_vertex(face_vertex(corners[i]), points[i])) return;
    draw_face_triangle(f, points[0], points[1], points[2]);
}

void draw_pyramid() {
    for (int16_t face = 0; face < 4; ++face) draw_pyramid_face(face);
}

void orbit_pyramid_apex(int16_t angle) {
    assert(angle >= 0 && angle < 360);
    const double s = sin_table[angle];
    const double c = cos_table[angle];
    const double r = apex_radius;
    const int16_t x = trunc16(c * r - s * r);
    const int16_t y = trunc16(s * r + c * r);
    current_vertices[2].x = keyframes[0][2].x = x;
    current_vertices[2].y = keyframes[0][2].y = y;
}

void shrink_pyramid() {
    // Never the full size: 255 - fade_value over 256.
    const int32_t m = 255 - fade_value;
    for (int k = 0; k <= 4; ++k) {
        const Vertex& q = keyframes[0][k];
        current_vertices[k] =
            Vertex{static_cast<int16_t>(wrap16(q.x * m) / 256), static_cast<int16_t>(wrap16(q.y * m) / 256),
                   static_cast<int16_t>(wrap16(q.z * m) / 256)};
    }
}
