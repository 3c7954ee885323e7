/*
 * Checks how 3D vertices become screen points, and how faces, the morphing object and the pyramid
 * are drawn from those points. The fixture builds the sine tables, fills the texture with one
 * nonzero value and clears the depth planes before a test starts. The tests write the global
 * faces, vertices, keyframes and fade value directly, call the render code and read the outcome
 * back from the back buffer and the two depth planes. Those buffers are shared, so a test that
 * draws again clears pixels and depths in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/mesh.h"
#include "render/morph.h"
#include "render/rasterizer.h"
#include "render/render_state.h"
#include "render/transform.h"
#include "render/trig.h"
#include "screen/screen.h"
#include "support/core_fixture.h"

namespace {

::testing::AssertionResult point_is(const ScreenPoint& p, int x, int y, int depth) {
    // Returned as an AssertionResult so that a failing EXPECT_TRUE prints both the point found and
    // the point wanted.
    if (p.x == x && p.y == y && p.depth == depth) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") at " << p.depth << " instead of (" << x
                                         << ", " << y << ") at " << depth;
}

class Transform : public BuffersTest {
protected:
    void SetUp() override {
        BuffersTest::SetUp();
        build_trig_tables();
        // Any nonzero texel would do: a drawn pixel must differ from the 0 that nothing_drawn
        // takes for untouched.
        std::memset(texture, 7, texture_bytes);
        clear_zbuffer();
    }
    static std::vector<uint8_t> pixels() { return {back_buffer, back_buffer + back_buffer_bytes}; }
    static void clear_pixels() { std::memset(back_buffer, 0, back_buffer_bytes); }
    // True only if the whole back buffer, margin included, is 0 and both depth planes still hold
    // their cleared value, 65000. A face that wrote depth but no colour is therefore noticed too.
    // It means something only after both have been cleared.
    static bool nothing_drawn() {
        for (int i = 0; i < back_buffer_bytes; ++i)
            if (back_buffer[i] != 0) return false;
        for (int i = 0; i < zplane_cells; ++i)
            if (zplane_left[i] != 65000 || zplane_right[i] != 65000) return false;
        return true;
    }
};

TEST_F(Transform, ObjectVertexAtAngleZeroTradesYAndZ) {
    struct Case {
        Vertex v;
        int x, y, depth;
    };
    // sx = 256 x / (y + 600) + 160, sy = -256 z / (y + 600) + 100.
    const Case cases[] = {
        {{0, 0, 0}, 160, 100, 600},       {{100, 0, 0}, 202, 100, 600},  {{-100, 0, 0}, 118, 100, 600},
        {{0, 0, 100}, 160, 58, 600},      {{0, 0, -100}, 160, 142, 600}, {{50, -213, 50}, 193, 67, 387},
        {{-50, 213, -50}, 145, 115, 813}, {{220, 10, 0}, 252, 100, 610},
    };
    // The quotient is cut toward zero before the centre is added. For {-50, 213, -50} the depth is
    // 813 and 256 * 50 / 813 = 15.7 becomes 15, giving x = 160 - 15 = 145 and y = 100 + 15 = 115;
    // rounding down would give x = 144.
    for (const auto& c : cases) {
        ScreenPoint p{};
        ASSERT_TRUE(project_object_vertex(c.v, 0, p));
        EXPECT_TRUE(point_is(p, c.x, c.y, c.depth)) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
}

TEST_F(Transform, ObjectVertexTurnedAndTruncatedTowardZero) {
    struct Case {
        Vertex v;
        int16_t angle;
        int x, y, depth;
    };
    const Case cases[] = {
        // 256 * 100 / 600 = 42.67 becomes 42, on both sides of the centre.
        {{100, 0, 0}, 90, 160, 58, 600},
        {{-100, 0, 0}, 90, 160, 142, 600},
        // At 90 degrees z3 = -cos 90 = -0.0000463, which is 0, not -1.
        {{0, 0, 1}, 90, 160, 100, 600},
        // At 180 degrees the two turns give x back, and the reflection sends y into depth; the tiny
        // sine of 180 truncates away.
        {{100, 0, 0}, 180, 202, 100, 600},
        {{0, 100, 0}, 180, 160, 100, 700},
        {{0, 0, 100}, 180, 160, 58, 600},
    };
    for (const auto& c : cases) {
        ScreenPoint p{};
        ASSERT_TRUE(project_object_vertex(c.v, c.angle, p));
        EXPECT_TRUE(point_is(p, c.x, c.y, c.depth)) << c.v.x << " " << c.v.y << " " << c.v.z << " at " << c.angle;
    }
}

// The depth here is z + 256, so at z = 0 the scale is exactly 1 and 85, 45 lands at 160 + 85, 100
// - 45. At z = 256 the depth is 512 and the offsets are halved: 100 becomes 50 and 50 becomes 25.
TEST_F(Transform, PyramidVertices) {
    ScreenPoint p{};
    ASSERT_TRUE(project_pyramid_vertex({85, 45, 0}, p));
    EXPECT_TRUE(point_is(p, 245, 55, 256));
    ASSERT_TRUE(project_pyramid_vertex({-85, -45, 0}, p));
    EXPECT_TRUE(point_is(p, 75, 145, 256));
    ASSERT_TRUE(project_pyramid_vertex({100, 50, 256}, p));
    EXPECT_TRUE(point_is(p, 210, 75, 512));
}

TEST_F(Transform, DepthZeroOrBehindIsNotProjected) {
    struct Case {
        Vertex v;
        bool object;
    };
    // At angle 0 the depth is y + 600; the pyramid's is z + 256; 32767 + 600 wraps below zero.
    const Case cases[] = {{{10, -600, 10}, true},  {{10, -700, 10}, true},  {{0, 32767, 0}, true},
                          {{10, 10, -256}, false}, {{10, 10, -300}, false}, {{10, 10, 32600}, false}};
    for (const auto& c : cases) {
        // The odd starting values prove that a refused vertex leaves the caller's point as it was.
        ScreenPoint p{1, 2, 3};
        const bool projected = c.object ? project_object_vertex(c.v, 0, p) : project_pyramid_vertex(c.v, p);
        EXPECT_FALSE(projected) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_TRUE(point_is(p, 1, 2, 3));
    }
    ScreenPoint p{};
    // Depth 1 is the smallest that is still projected, one step from the refused -600.
    EXPECT_TRUE(project_object_vertex({0, -599, 0}, 0, p));
    EXPECT_EQ(p.depth, 1);
}

TEST_F(Transform, FaceWithACornerBehindTheEyeIsSkipped) {
    faces[1] = Face{1, 2, 3, 5, 5, 5, 94, 94, 94};
    current_vertices[1] = {-50, 0, -50};
    current_vertices[2] = {50, 0, -50};
    current_vertices[3] = {0, -600, 50};  // depth 0 at angle 0
    draw_object_face(1, 0);
    EXPECT_TRUE(nothing_drawn());
    // The same face with its third corner back at depth 600 must draw; otherwise the empty result
    // above could come from a face that never draws.
    current_vertices[3] = {0, 0, 50};
    draw_object_face(1, 0);
    EXPECT_FALSE(nothing_drawn());

    build_pyramid();
    // Moves the apex to depth -256 + 256 = 0. The clears that follow are needed because the object
    // face has just left pixels and depths behind.
    current_vertices[2] = {10, 10, -256};
    clear_pixels();
    clear_zbuffer();
    draw_pyramid_face(0);
    EXPECT_TRUE(nothing_drawn());
}

TEST_F(Transform, ObjectFaceIsTheTriangleOfItsProjectedCorners) {
    // Corner order and texture pairs go to draw_triangle as A, B, C: the same picture both ways.
    for (int i = 0; i < texture_bytes; ++i) texture[i] = static_cast<uint8_t>(1 + i % 251);
    // The vertex numbers are deliberately not in ascending order, so taking the corners in another
    // order than the face lists them would change the triangle.
    faces[7] = Face{4, 9, 2, 5, 5, 5, 94, 94, 94};
    current_vertices[4] = {-60, 20, -40};
    current_vertices[9] = {70, -10, -30};
    current_vertices[2] = {10, 30, 80};
    for (int16_t angle : {int16_t{0}, int16_t{58}, int16_t{200}}) {
        clear_pixels();
        clear_zbuffer();
        draw_object_face(7, angle);
        // Copied before the buffer is cleared for the second drawing, which goes through the same
        // memory.
        const std::vector<uint8_t> drawn = pixels();
        ScreenPoint a{}, b{}, c{};
        ASSERT_TRUE(project_object_vertex(current_vertices[4], angle, a));
        ASSERT_TRUE(project_object_vertex(current_vertices[9], angle, b));
        ASSERT_TRUE(project_object_vertex(current_vertices[2], angle, c));
        clear_pixels();
        clear_zbuffer();
        draw_triangle(a.x, a.y, b.x, b.y, c.x, c.y, 5, 5, 5, 94, 94, 94, a.depth, b.depth, c.depth);
        EXPECT_TRUE(drawn == pixels()) << angle;
        // Two blank pictures would also be equal, so at least one pixel has to be nonzero.
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), 0), static_cast<long>(drawn.size()));
    }
}

// The whole object at once against face by face: the same pixels and depths, on the object as it
// morphs and with a corner moved behind the eye (depth y + 600 at angle 0), which skips its faces.
TEST_F(Transform, ObjectFacesAtOnceDrawWhatEachFaceDraws) {
    // Texels run from 1 to 251 and repeat: never 0, so a drawn one shows, and varied, so a shifted
    // texture coordinate changes the picture.
    for (int i = 0; i < texture_bytes; ++i) texture[i] = static_cast<uint8_t>(1 + i % 251);
    build_object();
    // Draws faces 1 to 110 on cleared buffers by one of the two routes and returns copies of the
    // pixels and both depth planes. Comparing depths as well catches a difference that leaves the
    // same colours.
    const auto draw = [&](bool at_once, int16_t angle) {
        clear_pixels();
        clear_zbuffer();
        if (at_once)
            draw_object_faces(1, 110, angle);
        else
            for (int16_t face = 1; face <= 110; ++face) draw_object_face(face, angle);
        return std::vector<std::vector<uint8_t>>{
            pixels(),
            std::vector<uint8_t>(reinterpret_cast<uint8_t*>(zplane_left),
                                 reinterpret_cast<uint8_t*>(zplane_left + zplane_cells)),
            std::vector<uint8_t>(reinterpret_cast<uint8_t*>(zplane_right),
                                 reinterpret_cast<uint8_t*>(zplane_right + zplane_cells))};
    };
    for (int step = 0; step < 1100; ++step) {
        morph_step();
        // Morphing runs for all 1100 steps, but only steps 0, 97, 194 and so on up to 1067 are
        // compared, which makes 12 shapes at four angles each.
        if (step % 97 != 0) continue;
        for (int16_t angle : {int16_t{0}, int16_t{44}, int16_t{180}, int16_t{358}}) {
            ASSERT_TRUE(draw(true, angle) == draw(false, angle)) << "step " << step << " angle " << angle;
        }
    }
    current_vertices[5].y = -700;
    const auto with_corner_behind = draw(true, 0);
    EXPECT_TRUE(with_corner_behind == draw(false, 0));
    // Only the faces that use vertex 5 may drop out; the rest of the object must still be there.
    EXPECT_FALSE(with_corner_behind[0] == std::vector<uint8_t>(back_buffer_bytes, 0));
}

TEST_F(Transform, ApexOrbit) {
    build_pyramid();
    struct Case {
        int16_t angle;
        int x, y;
    };
    // The offsets are 10 cos - 10 sin and 10 sin + 10 cos, cut toward zero. At 10 degrees that is
    // 8.11 and 11.58, so 8 and 11. At 90 the table's cosine is slightly above 0, so x is -9.9995
    // and becomes -9, not -10.
    const Case cases[] = {{0, 10, 10},    {10, 8, 11},   {45, 0, 14}, {90, -9, 10},
                          {180, -10, -9}, {270, 9, -10}, {350, 11, 8}};
    for (const auto& c : cases) {
        // A z of 5 that survives the call shows that the orbit changes only x and y of the current
        // vertex.
        current_vertices[2].z = 5;
        orbit_pyramid_apex(c.angle);
        EXPECT_EQ(current_vertices[2].x, c.x) << c.angle;
        EXPECT_EQ(current_vertices[2].y, c.y) << c.angle;
        // The orbit has to reach the keyframe as well, because shrink_pyramid starts from keyframe
        // 0 and not from the current vertices.
        EXPECT_EQ(keyframes[0][2].x, c.x) << c.angle;
        EXPECT_EQ(keyframes[0][2].y, c.y) << c.angle;
        EXPECT_EQ(current_vertices[2].z, 5);
        EXPECT_EQ(keyframes[0][2].z, 0);
    }
}

TEST_F(Transform, Shrink) {
    build_pyramid();
    struct Case {
        uint8_t fade;
        int vertex, x, y, z;
    };
    // Each coordinate is multiplied by 255 - fade and divided by 256. At fade 128, 85 * 127 / 256
    // = 42.2 gives 42. Even fade 0 loses a little: 85 * 255 / 256 = 84.7 gives 84.
    const Case cases[] = {{0, 0, 84, 44, 0},  {2, 0, 84, 44, 0},   {128, 0, 42, 22, 0}, {240, 0, 4, 2, 0},
                          {240, 1, -4, 2, 0}, {240, 4, -4, -2, 0}, {255, 0, 0, 0, 0},   {128, 3, 42, -22, 0}};
    for (const auto& c : cases) {
        fade_value = c.fade;
        // Shrinking does not build up from call to call: fade 255 brings the corner to 0, and the
        // next case still gets 42 from the same keyframe.
        shrink_pyramid();
        const Vertex& v = current_vertices[c.vertex];
        EXPECT_TRUE(v.x == c.x && v.y == c.y && v.z == c.z)
            << "fade " << int{c.fade} << " vertex " << c.vertex << ": " << v.x << ", " << v.y << ", " << v.z;
    }
    // The apex shrinks from where the orbit left it.
    orbit_pyramid_apex(90);
    fade_value = 128;
    shrink_pyramid();
    EXPECT_EQ(current_vertices[2].x, -9 * 127 / 256);
    EXPECT_EQ(current_vertices[2].y, 10 * 127 / 256);
    // fade_value is global, so it is put back to 0 before the test ends.
    fade_value = 0;
}

TEST_F(Transform, ShrinkCutsTheProductToSixteenBits) {
    // The keyframe is written by hand, since the pyramid's own corners are too small for the
    // product to overflow 16 bits.
    keyframes[0][1] = {300, -300, 200};
    fade_value = 0;
    shrink_pyramid();
    // 300 * 255 = 76500 is 10964 in 16 bits; 200 * 255 = 51000 is -14536, and -56.8 truncates to -56.
    EXPECT_EQ(current_vertices[1].x, 42);
    EXPECT_EQ(current_vertices[1].y, -42);
    EXPECT_EQ(current_vertices[1].z, -56);
}

TEST_F(Transform, PyramidStaysInsideItsRectangle) {
    for (int i = 0; i < texture_bytes; ++i) texture[i] = static_cast<uint8_t>(1 + i % 251);
    build_pyramid();
    orbit_pyramid_apex(0);
    draw_pyramid();
    int drawn = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (back_buffer[320 * y + x] != 0) {
                ++drawn;
                // The bounds are the projected corners 85, 45 and -85, -45 from PyramidVertices: x
                // from 75 to 245 and y from 55 to 145.
                EXPECT_TRUE(x >= 75 && x <= 245 && y >= 55 && y <= 145) << x << ", " << y;
            }
    // The rectangle measures 170 by 90, or 15300 pixels, and more than 13770 of them must be
    // covered.
    EXPECT_GT(drawn, 170 * 90 * 9 / 10);
    // With the apex at z = 0 too, the pyramid lies flat, so each depth cell is either untouched or
    // exactly 256.
    for (int i = 0; i < zplane_cells; ++i) {
        ASSERT_TRUE(zplane_left[i] == 65000 || zplane_left[i] == 256) << i;
        ASSERT_TRUE(zplane_right[i] == 65000 || zplane_right[i] == 256) << i;
    }
}

#ifndef NDEBUG
TEST_F(Transform, VertexNumbersOutOfRangeAreCaughtInDebugBuilds) {
    faces[1] = Face{-1, 2, 3, 5, 5, 5, 94, 94, 94};
    // EXPECT_DEATH runs the call in a child process, so the abort does not end the test program.
    // The empty pattern accepts any message.
    EXPECT_DEATH(draw_object_face(1, 0), "");
}
#endif

}  // namespace
