#include "render/mesh.h"

#include <initializer_list>

#include "render/arith.h"
#include "render/trig.h"

Vertex keyframes[keyframe_count][keyframe_vertices];
Face faces[face_count];
Vertex current_vertices[keyframe_vertices];

static void set_face(int face, int a, int b, int c, int16_t u_a, int16_t v_a, int16_t u_b, int16_t v_b, int16_t u_c,
                     int16_t v_c) {
    faces[face] =
        Face{static_cast<int8_t>(a), static_cast<int8_t>(b), static_cast<int8_t>(c), u_a, v_a, u_b, v_b, u_c, v_c};
}

void build_pyramid() {
    Vertex* pyramid = keyframes[0];
    pyramid[0] = {85, 45, 0};
    pyramid[1] = {-85, 45, 0};
    pyramid[2] = {0, 0, 0};
    pyramid[3] = {85, -45, 0};
    pyramid[4] = {-85, -45, 0};

    // The texture point of a corner is where the corner lies on the flat rectangle, taken before the apex
    // moves off the centre.
    static constexpr int corners[4][3] = {{0, 1, 2}, {3, 4, 2}, {0, 3, 2}, {1, 4, 2}};
    for (int face = 0; face < 4; ++face) {
        const Vertex& a = pyramid[corners[face][0]];
        const Vertex& b = pyramid[corners[face][1]];
        const Vertex& c = pyramid[corners[face][2]];
        set_face(face, corners[face][0], corners[face][1], corners[face][2], wrap16(a.x + 85), wrap16(a.y + 45),
                 wrap16(b.x + 85), wrap16(b.y + 45), wrap16(c.x + 85), wrap16(c.y + 45));
    }

    // Where the orbit puts the apex at angle 0.
    pyramid[2].x = 10;
    pyramid[2].y = 10;

    for (int k : {0, 1, 3, 4}) current_vertices[k] = pyramid[k];
    current_vertices[2].z = pyramid[2].z;
}

// Faces 1 to 30: seven fans of four triangles round the centres 10 to 16, and two faces closing the ends.
static constexpr int body_faces[body_last_face][3] = {
    {3, 1, 2},  {1, 3, 10}, {3, 4, 10}, {4, 17, 10}, {17, 1, 10}, {4, 3, 11},  {3, 5, 11},  {5, 6, 11},
    {6, 4, 11}, {6, 5, 12}, {5, 9, 12}, {9, 7, 12},  {7, 6, 12},  {9, 5, 8},   {7, 17, 13}, {17, 4, 13},
    {4, 6, 13}, {6, 7, 13}, {7, 9, 14}, {9, 1, 14},  {1, 17, 14}, {17, 7, 14}, {1, 9, 15},  {9, 8, 15},
    {8, 2, 15}, {2, 1, 15}, {2, 8, 16}, {8, 5, 16},  {5, 3, 16},  {3, 2, 16},
};

// Keyframe 1, vertices 1 to 17: the cube, two corners doubled.
static constexpr Vertex cube[17] = {
    {-50, -50, 50}, {-50, -50, 50}, {50, -50, 50}, {50, -50, -50}, {50, 50, 50},    {50, 50, -50},
    {-50, 50, -50}, {-50, 50, 50},  {-50, 50, 50}, {0, -50, 0},    {50, 0, 0},      {0, 50, 0},
    {0, 0, -50},    {-50, 0, 0},    {-50, 0, 50},  {0, 0, 50},     {-50, -50, -50},
};

// Keyframe 3, vertices 1 to 17: the flat five-pointed star.
static constexpr Vertex star[17] = {
    {-75, -10, 25}, {0, -10, 75},   {75, -10, 25},  {50, -10, -75}, {75, 10, 25},    {50, 10, -75},
    {-50, 10, -75}, {0, 10, 75},    {-75, 10, 25},  {0, -10, 0},    {175, 0, -75},   {0, 10, 0},
    {0, 0, -200},   {-175, 0, -75}, {-150, 0, 150}, {150, 0, 150},  {-50, -10, -75},
};

// The point (0, y, radius) turned about the y axis by the table angle a, truncated toward zero.
static Vertex ring_point(int a, int radius, int16_t y) {
    const double r = radius;
    return Vertex{trunc16(-r * static_cast<double>(sin_table[a])), y, trunc16(r * static_cast<double>(cos_table[a]))};
}

void build_object() {
    for (int face = object_first_face; face <= body_last_face; ++face)
        set_face(face, body_faces[face - 1][0], body_faces[face - 1][1], body_faces[face - 1][2], 5, 5, 5, 94, 94, 94);
    // The tube: eight faces, four quadrilaterals, join each ring group to the next.
    for (int g = 0; g < ring_groups - 1; ++g) {
        const int a = 4 * g;
        const int n = body_last_face + 1 + tube_faces_per_group * g;
        static constexpr int tube[tube_faces_per_group][3] = {{19, 18, 22}, {19, 23, 22}, {20, 19, 23}, {20, 24, 23},
                                                              {21, 20, 24}, {21, 25, 24}, {18, 21, 25}, {18, 22, 25}};
        for (int i = 0; i < tube_faces_per_group; ++i)
            set_face(n + i, a + tube[i][0], a + tube[i][1], a + tube[i][2], 5, 5, 5, 94, 94, 94);
    }

    Vertex* const point = keyframes[0];
    Vertex* const box = keyframes[1];
    Vertex* const spikes = keyframes[2];
    Vertex* const flat_star = keyframes[3];
    Vertex* const ringed = keyframes[4];

    for (int n = 1; n <= object_last_vertex; ++n) point[n] = {0, 0, 0};

    for (int n = 1; n <= 17; ++n) box[n] = cube[n - 1];
    // The whole tube gathers in the point of vertex 15.
    for (int n = ring_first; n <= object_last_vertex; ++n) box[n] = cube[15 - 1];

    for (int n = 1; n <= object_last_vertex; ++n) spikes[n] = box[n];
    spikes[10] = {0, -200, 0};
    spikes[11] = {200, 0, 0};
    spikes[12] = {0, 200, 0};
    spikes[13] = {0, 0, -200};
    spikes[14] = {-200, 0, 0};
    spikes[16] = {0, 0, 200};

    for (int n = 1; n <= 17; ++n) flat_star[n] = star[n - 1];
    for (int n = ring_first; n <= object_last_vertex; ++n) flat_star[n] = {0, static_cast<int16_t>(box[n].y / 5), 0};

    for (int n = 1; n <= 17; ++n) ringed[n] = flat_star[n];
    for (int g = 0; g < ring_groups - 1; ++g) {
        const int a = 1440 * g / 41;
        Vertex* group = &ringed[ring_first + 4 * g];
        group[0] = ring_point(a, 220, 0);    // outer
        group[1] = ring_point(a, 210, -10);  // lower
        group[2] = ring_point(a, 200, 0);    // inner
        group[3] = ring_point(a, 210, 10);   // upper
    }
    // The last group repeats the first, which closes the ring.
    for (int i = 0; i < 4; ++i) ringed[ring_first + 4 * (ring_groups - 1) + i] = ringed[ring_first + i];
}
