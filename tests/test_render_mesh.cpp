/*
 * Checks the vertex and face tables that the two mesh builders fill against literal coordinates,
 * indices and texture corners. Both builders write to the same global keyframes and faces, so the
 * fixture prepares the render state before each test. Where a test needs both meshes it builds the
 * pyramid first, because the object then replaces faces 1 to 3 and vertices 1 to 4 of keyframe 0,
 * while face 0 and vertex 0 stay the pyramid's. The last test runs the object builder twice to
 * show that its result does not depend on what the tables held.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/mesh.h"
#include "render/render_state.h"
#include "render/trig.h"

namespace {

bool same(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

::testing::AssertionResult vertex_is(const Vertex& v, int x, int y, int z) {
    if (v.x == x && v.y == y && v.z == z) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") instead of (" << x << ", "
                                         << y << ", " << z << ")";
}

// One row is the face index, its three vertex indices, then a (u, v) pair for each vertex in the
// same order. So {1, 3, 4, 2, 170, 0, 0, 0, 85, 45} says face 1 joins vertices 3, 4 and 2, with
// vertex 3 at (170, 0).
struct FaceCase {
    int face, a, b, c, ua, va, ub, vb, uc, vc;
};

::testing::AssertionResult face_is(const FaceCase& e) {
    const Face& f = faces[e.face];
    if (f.vertex_a == e.a && f.vertex_b == e.b && f.vertex_c == e.c && f.u_a == e.ua && f.v_a == e.va &&
        f.u_b == e.ub && f.v_b == e.vb && f.u_c == e.uc && f.v_c == e.vc)
        return ::testing::AssertionSuccess();
    // The braces turn the vertex indices into int, so they print as numbers even if the field is a
    // character-sized type.
    return ::testing::AssertionFailure() << "face " << e.face << " is (" << int{f.vertex_a} << ", " << int{f.vertex_b}
                                         << ", " << int{f.vertex_c} << ") (" << f.u_a << ", " << f.v_a << ") (" << f.u_b
                                         << ", " << f.v_b << ") (" << f.u_c << ", " << f.v_c << ")";
}

class Meshes : public ::testing::Test {
protected:
    // Tests write to global tables, so without this a result could depend on which test ran
    // before.
    void SetUp() override {
        reset_render_state();
        build_trig_tables();
    }
};

TEST_F(Meshes, Pyramid) {
    build_pyramid();
    // The texture corners follow the positions checked below: u is x + 85 and v is y + 45, so
    // vertex 3 at (85, -45) gets (170, 0). Vertex 2 takes the middle, (85, 45).
    const FaceCase expected[] = {
        {0, 0, 1, 2, 170, 90, 0, 90, 85, 45},
        {1, 3, 4, 2, 170, 0, 0, 0, 85, 45},
        {2, 0, 3, 2, 170, 90, 170, 0, 85, 45},
        {3, 1, 4, 2, 0, 90, 0, 0, 85, 45},
    };
    for (const auto& e : expected) EXPECT_TRUE(face_is(e));
    EXPECT_TRUE(vertex_is(keyframes[0][0], 85, 45, 0));
    EXPECT_TRUE(vertex_is(keyframes[0][1], -85, 45, 0));
    EXPECT_TRUE(vertex_is(keyframes[0][2], 10, 10, 0));
    EXPECT_TRUE(vertex_is(keyframes[0][3], 85, -45, 0));
    EXPECT_TRUE(vertex_is(keyframes[0][4], -85, -45, 0));
    // Vertex 2 is left out because the builder does not copy its x and y to the working vertices;
    // the next test covers it.
    for (int k : {0, 1, 3, 4}) EXPECT_TRUE(same(current_vertices[k], keyframes[0][k])) << k;
}

TEST_F(Meshes, PyramidLeavesTheApexPositionToTheOrbit) {
    current_vertices[2] = {7, 8, 9};
    build_pyramid();
    // Only z is written: 9 becomes 0, while x and y keep the values set before the build.
    EXPECT_TRUE(vertex_is(current_vertices[2], 7, 8, 0));
}

TEST_F(Meshes, ObjectFaces) {
    build_pyramid();
    build_object();
    // From face 31 on, eight faces join each group of four ring vertices to the next, two
    // triangles to a side. Faces 31 and 32 cover the side 18, 19, 22, 23; face 103 is face 31
    // moved on by nine groups, so 19 becomes 19 + 36 = 55.
    const FaceCase expected[] = {
        {0, 0, 1, 2, 170, 90, 0, 90, 85, 45},  // the pyramid's, never drawn again
        {1, 3, 1, 2, 5, 5, 5, 94, 94, 94},      {2, 1, 3, 10, 5, 5, 5, 94, 94, 94},
        {5, 17, 1, 10, 5, 5, 5, 94, 94, 94},    {13, 7, 6, 12, 5, 5, 5, 94, 94, 94},
        {14, 9, 5, 8, 5, 5, 5, 94, 94, 94},     {22, 17, 7, 14, 5, 5, 5, 94, 94, 94},
        {25, 8, 2, 15, 5, 5, 5, 94, 94, 94},    {30, 3, 2, 16, 5, 5, 5, 94, 94, 94},
        {31, 19, 18, 22, 5, 5, 5, 94, 94, 94},  {32, 19, 23, 22, 5, 5, 5, 94, 94, 94},
        {33, 20, 19, 23, 5, 5, 5, 94, 94, 94},  {34, 20, 24, 23, 5, 5, 5, 94, 94, 94},
        {35, 21, 20, 24, 5, 5, 5, 94, 94, 94},  {36, 21, 25, 24, 5, 5, 5, 94, 94, 94},
        {37, 18, 21, 25, 5, 5, 5, 94, 94, 94},  {38, 18, 22, 25, 5, 5, 5, 94, 94, 94},
        {39, 23, 22, 26, 5, 5, 5, 94, 94, 94},  {103, 55, 54, 58, 5, 5, 5, 94, 94, 94},
        {104, 55, 59, 58, 5, 5, 5, 94, 94, 94}, {105, 56, 55, 59, 5, 5, 5, 94, 94, 94},
        {106, 56, 60, 59, 5, 5, 5, 94, 94, 94}, {107, 57, 56, 60, 5, 5, 5, 94, 94, 94},
        {108, 57, 61, 60, 5, 5, 5, 94, 94, 94}, {109, 54, 57, 61, 5, 5, 5, 94, 94, 94},
        {110, 54, 58, 61, 5, 5, 5, 94, 94, 94},
    };
    for (const auto& e : expected) EXPECT_TRUE(face_is(e));
    for (int face = 1; face <= 110; ++face) {
        const Face& f = faces[face];
        EXPECT_TRUE(f.u_a == 5 && f.v_a == 5 && f.u_b == 5 && f.v_b == 94 && f.u_c == 94 && f.v_c == 94) << face;
        // Index 0 belongs to the pyramid alone, so no object face may use it.
        for (int v : {f.vertex_a, f.vertex_b, f.vertex_c}) EXPECT_TRUE(v >= 1 && v <= 61) << face;
    }
    // Faces beyond the object are untouched.
    EXPECT_EQ(faces[111].vertex_a, 0);
}

TEST_F(Meshes, RingIsTruncatedTowardZero) {
    build_object();
    struct Group {
        int angle, outer_x, outer_z, middle_x, middle_z, inner_x, inner_z;
    };
    // Each point is x = -r sin(angle), z = r cos(angle), with r 220, 210 or 200. At 35 degrees the
    // outer point is about (-126.2, 180.2) and becomes (-126, 180); rounding down would give -127.
    const Group groups[11] = {
        {0, 0, 220, 0, 210, 0, 200},
        {35, -126, 180, -120, 172, -114, 163},
        {70, -206, 75, -197, 71, -187, 68},
        {105, -212, -56, -202, -54, -193, -51},
        {140, -141, -168, -134, -160, -128, -153},
        {175, -19, -219, -18, -209, -17, -199},
        {210, 109, -190, 104, -181, 99, -173},
        {245, 199, -93, 190, -88, 181, -84},
        {280, 216, 38, 206, 36, 196, 34},
        {316, 152, 158, 145, 151, 138, 143},
        {0, 0, 220, 0, 210, 0, 200},
    };
    for (int g = 0; g < 11; ++g) {
        SCOPED_TRACE(g);
        // Group g starts at vertex 18 + 4 g, so the eleven groups fill 18 to 61.
        const Vertex* v = &keyframes[4][18 + 4 * g];
        const Group& e = groups[g];
        EXPECT_TRUE(vertex_is(v[0], e.outer_x, 0, e.outer_z));
        EXPECT_TRUE(vertex_is(v[1], e.middle_x, -10, e.middle_z));
        EXPECT_TRUE(vertex_is(v[2], e.inner_x, 0, e.inner_z));
        EXPECT_TRUE(vertex_is(v[3], e.middle_x, 10, e.middle_z));
    }
    // -210 sin 140 is -134.997.
    EXPECT_EQ(keyframes[4][35].x, -134);
    EXPECT_TRUE(vertex_is(keyframes[4][40], -17, 0, -199));
    EXPECT_TRUE(vertex_is(keyframes[4][44], 99, 0, -173));
    // The last group repeats the first under its own indices, which closes the ring without the
    // faces having to wrap back to 18.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(keyframes[4][58 + i], keyframes[4][18 + i]));
}

TEST_F(Meshes, KeyframeShapes) {
    build_pyramid();
    build_object();
    // The point, the cube, the spikes, the star.
    for (int n = 1; n <= 61; ++n) EXPECT_TRUE(vertex_is(keyframes[0][n], 0, 0, 0)) << n;
    EXPECT_TRUE(vertex_is(keyframes[0][0], 85, 45, 0));
    EXPECT_TRUE(vertex_is(keyframes[1][1], -50, -50, 50));
    EXPECT_TRUE(vertex_is(keyframes[1][4], 50, -50, -50));
    EXPECT_TRUE(vertex_is(keyframes[1][10], 0, -50, 0));
    EXPECT_TRUE(vertex_is(keyframes[1][15], -50, 0, 50));
    EXPECT_TRUE(vertex_is(keyframes[1][17], -50, -50, -50));
    const int spike_vertices[6][4] = {{10, 0, -200, 0}, {11, 200, 0, 0},  {12, 0, 200, 0},
                                      {13, 0, 0, -200}, {14, -200, 0, 0}, {16, 0, 0, 200}};
    for (const auto& s : spike_vertices) EXPECT_TRUE(vertex_is(keyframes[2][s[0]], s[1], s[2], s[3])) << s[0];
    // The spikes move only the six vertices above; the others keep their cube positions.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 17}) EXPECT_TRUE(same(keyframes[2][n], keyframes[1][n])) << n;
    const int star[17][3] = {{-75, -10, 25}, {0, -10, 75},   {75, -10, 25}, {50, -10, -75}, {75, 10, 25},
                             {50, 10, -75},  {-50, 10, -75}, {0, 10, 75},   {-75, 10, 25},  {0, -10, 0},
                             {175, 0, -75},  {0, 10, 0},     {0, 0, -200},  {-175, 0, -75}, {-150, 0, 150},
                             {150, 0, 150},  {-50, -10, -75}};
    for (int n = 1; n <= 17; ++n) {
        EXPECT_TRUE(vertex_is(keyframes[3][n], star[n - 1][0], star[n - 1][1], star[n - 1][2])) << n;
        EXPECT_TRUE(same(keyframes[4][n], keyframes[3][n])) << n;
        // Keyframe 3 is keyframe 1 flattened fivefold.
        EXPECT_EQ(keyframes[3][n].y, keyframes[1][n].y / 5) << n;
    }
    // The tube collapses to a point in the first four shapes.
    for (int n = 18; n <= 61; ++n) {
        // This is the position of vertex 15 in the cube, so the collapsed tube sits on that
        // vertex.
        EXPECT_TRUE(vertex_is(keyframes[1][n], -50, 0, 50)) << n;
        EXPECT_TRUE(vertex_is(keyframes[2][n], -50, 0, 50)) << n;
        EXPECT_TRUE(vertex_is(keyframes[3][n], 0, 0, 0)) << n;
    }
    // Coinciding vertices give a face that uses both, such as face 1 (3, 1, 2), no area in the
    // cube and the spikes. It opens in the star, where they part.
    for (int k : {1, 2}) {
        EXPECT_TRUE(same(keyframes[k][1], keyframes[k][2]));
        EXPECT_TRUE(same(keyframes[k][8], keyframes[k][9]));
    }
    for (int k : {3, 4}) {
        EXPECT_FALSE(same(keyframes[k][1], keyframes[k][2]));
        EXPECT_FALSE(same(keyframes[k][8], keyframes[k][9]));
    }
}

TEST_F(Meshes, ObjectOverwritesWhateverWasThereAndLeavesTheWorkingVerticesAlone) {
    build_pyramid();
    build_object();
    Vertex clean[keyframe_count][keyframe_vertices];
    std::memcpy(clean, keyframes, sizeof clean);
    Face clean_faces[face_count];
    std::memcpy(clean_faces, faces, sizeof clean_faces);

    // Vertex 0 and anything past 61 are not scribbled on, so the comparison below also shows that
    // a second build leaves them as they were.
    for (int k = 0; k < keyframe_count; ++k)
        for (int n = 1; n <= 61; ++n) keyframes[k][n] = {static_cast<int16_t>(k * 100 + n), -3, 77};
    for (int f = 1; f <= 110; ++f) faces[f] = Face{9, 9, 9, 1, 2, 3, 4, 5, 6};
    for (auto& v : current_vertices) v = {1, 2, 3};
    build_object();
    EXPECT_EQ(0, std::memcmp(clean, keyframes, sizeof clean));
    for (int f = 0; f <= 110; ++f) {
        EXPECT_EQ(faces[f].vertex_a, clean_faces[f].vertex_a) << f;
        EXPECT_EQ(faces[f].u_c, clean_faces[f].u_c) << f;
    }
    for (const auto& v : current_vertices) EXPECT_TRUE(vertex_is(v, 1, 2, 3));
}

}  // namespace
