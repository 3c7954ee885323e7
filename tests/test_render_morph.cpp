/*
 * Steps morph_step through the object's shapes, from keyframe 0 up to 4 and back down past 0, and
 * checks the vertices and the sequence state at chosen calls. A call blends keyframe k toward k +
 * 1 by position / 256 and then moves the position. After a call the vertices therefore show the
 * old position, while morph_keyframe, morph_position and morph_direction already hold the next
 * one. This state is global, so the fixture rebuilds it before each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/mesh.h"
#include "render/morph.h"
#include "render/render_state.h"
#include "render/trig.h"

namespace {

::testing::AssertionResult vertex_is(const Vertex& v, int x, int y, int z) {
    if (v.x == x && v.y == y && v.z == z) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") instead of (" << x << ", "
                                         << y << ", " << z << ")";
}

// Vertex 0 is left out, since the morph does not write it.
bool object_is_keyframe(int k) {
    for (int n = 1; n <= 61; ++n) {
        const Vertex& a = current_vertices[n];
        const Vertex& b = keyframes[k][n];
        if (a.x != b.x || a.y != b.y || a.z != b.z) return false;
    }
    return true;
}

// As the main scene starts: the pyramid's corners still in the working vertices, the blend reset.
class Morph : public ::testing::Test {
protected:
    int calls = 0;
    void SetUp() override {
        reset_render_state();
        build_trig_tables();
        build_pyramid();
        build_object();
    }
    // n is a total since SetUp, not a number of further calls. A total already reached does
    // nothing, so a test must ask for rising totals.
    void call_until(int n) {
        while (calls < n) {
            morph_step();
            ++calls;
        }
    }
};

TEST_F(Morph, FirstCallClearsThePyramidCorners) {
    call_until(1);
    for (int n = 1; n <= 61; ++n) EXPECT_TRUE(vertex_is(current_vertices[n], 0, 0, 0)) << n;
    EXPECT_TRUE(vertex_is(current_vertices[0], 85, 45, 0)) << "vertex 0 is not the object's";
}

TEST_F(Morph, SequencePoints) {
    struct Point {
        int after_call, keyframe, position, direction;
    };
    // Going up, position 255 is followed by 0 of the next keyframe; going down, 0 is followed by
    // 255 of the one below. Call 2129 comes 80 after 2049, so its position is 255 - 80 = 175.
    const Point points[] = {{1, 0, 1, 1},        {255, 0, 255, 1},    {256, 1, 0, 1},     {512, 2, 0, 1},
                            {768, 3, 0, 1},      {1023, 3, 255, 1},   {1024, 4, 0, -1},   {1025, 3, 255, -1},
                            {1281, 2, 255, -1},  {1537, 1, 255, -1},  {1793, 0, 255, -1}, {2048, 0, 0, -1},
                            {2049, -1, 255, -1}, {2129, -1, 175, -1}, {2305, -2, 255, -1}};
    for (const auto& p : points) {
        call_until(p.after_call);
        SCOPED_TRACE(p.after_call);
        EXPECT_EQ(morph_keyframe, p.keyframe);
        EXPECT_EQ(morph_position, p.position);
        EXPECT_EQ(morph_direction, p.direction);
    }
}

TEST_F(Morph, BlendTruncatesTowardZero) {
    // Call 128 draws with the position that call 127 left, so the weight is 127.
    call_until(128);
    // (-50) * 127 / 256 = -24.8.
    EXPECT_TRUE(vertex_is(current_vertices[1], -24, -24, 24));
    call_until(256);
    // -12750 / 256 = -49.8: the last call of a pair stops one unit short.
    EXPECT_TRUE(vertex_is(current_vertices[1], -49, -49, 49));
}

TEST_F(Morph, AgreeingKeyframesLeaveTheEarlierValue) {
    call_until(256);
    // The first call of the pair 1 and 2 has weight 0, which puts vertex 10's y at exactly -50.
    call_until(257);
    // Keyframes 1 and 2 agree on vertex 1; vertex 10's y differs, and x and z agree.
    EXPECT_TRUE(vertex_is(current_vertices[1], -49, -49, 49));
    EXPECT_TRUE(vertex_is(current_vertices[10], 0, -50, 0));
    call_until(512);
    EXPECT_TRUE(vertex_is(current_vertices[1], -49, -49, 49));
    // -38250 / 256 truncates to -149, so y is -199.
    EXPECT_TRUE(vertex_is(current_vertices[10], 0, -50 + (-150 * 255) / 256, 0));
}

TEST_F(Morph, TurnAtTheLastShape) {
    call_until(1024);
    // Call 1024 still draws keyframe 3 at weight 255; the exact shape comes one call later, at
    // keyframe 4 and position 0.
    EXPECT_FALSE(object_is_keyframe(4));
    call_until(1025);
    EXPECT_TRUE(object_is_keyframe(4));
    call_until(1026);
    // Keyframe 3 at weight 255 toward 4.
    EXPECT_EQ(current_vertices[18].z, 0 + (220 * 255) / 256);
}

TEST_F(Morph, BackAtThePointAfter2049Calls) {
    call_until(2049);
    for (int n = 1; n <= 61; ++n) EXPECT_TRUE(vertex_is(current_vertices[n], 0, 0, 0)) << n;
}

TEST_F(Morph, OutsideTheKeyframesNothingChanges) {
    call_until(2049);
    // Vertices 1 to 61 are zero by now, so a step that wrongly wrote zeros would show only against
    // a nonzero vertex.
    current_vertices[5] = {1, 2, 3};
    Vertex before[keyframe_vertices];
    std::memcpy(before, current_vertices, sizeof before);
    for (int k : {-1, -2, 5, 6, 200, -32768, 32767}) {
        // Set again in each pass, because morph_step may move them.
        morph_keyframe = static_cast<int16_t>(k);
        morph_position = 128;
        morph_step();
        EXPECT_EQ(0, std::memcmp(before, current_vertices, sizeof before)) << k;
    }
}

TEST_F(Morph, LastShapeAtAnyWeightIsItself) {
    // Nothing lies above keyframe 4 to blend toward, whatever the weight says.
    for (int t : {0, 1, 128, 255}) {
        // Wipes the shape the previous pass left, so that a match can come only from this step.
        std::memset(current_vertices, 0, sizeof current_vertices);
        morph_keyframe = 4;
        morph_position = static_cast<int16_t>(t);
        morph_direction = -1;
        morph_step();
        EXPECT_TRUE(object_is_keyframe(4)) << t;
    }
}

TEST_F(Morph, DirectionNeverTurnsBack) {
    call_until(4000);
    EXPECT_EQ(morph_direction, -1);
    EXPECT_LT(morph_keyframe, -1);
}

}  // namespace
