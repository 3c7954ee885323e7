/*
 * Checks the sine table and the plasma that plasma_step draws from it into columns 0 to 99, rows 1
 * to 98 of the 256-wide texture. A texel is the byte sum of three sine lookups, one of them
 * doubled, at offsets set by three global phases. A call draws with the current phases and then
 * advances them, so the expected picture must use the values from before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/plasma.h"
#include "render/render_state.h"
#include "screen/screen.h"

namespace {

class Plasma : public ::testing::Test {
protected:
    // 0xEE marks texels that no call has written. The vector belongs to the fixture, so TearDown
    // drops the global pointer before the storage goes.
    std::vector<uint8_t> texels = std::vector<uint8_t>(texture_bytes, 0xEE);
    void SetUp() override {
        texture = texels.data();
        reset_render_state();
    }
    void TearDown() override { texture = nullptr; }
    uint8_t texel(int u, int v) const { return texels[256 * v + u]; }
};

TEST(SineBytes, AreTheRoundedSine) {
    for (int i = 0; i < 256; ++i) {
        const long rounded = std::lround(128 * std::sin(2 * M_PI * i / 256));
        EXPECT_EQ(sine_bytes[i], static_cast<uint8_t>(rounded)) << i;
    }
    // The peak rounds to 128 from index 61 to 67, and the trough to -128 from 189 to 195; both are
    // the byte 0x80. Index 255 gives -3, or 0xFD.
    const int examples[][2] = {{0, 0},   {1, 3},      {2, 6},      {3, 9},     {4, 13},    {5, 16},
                               {20, 60}, {32, 91},    {49, 119},   {61, 0x80}, {64, 0x80}, {67, 0x80},
                               {128, 0}, {189, 0x80}, {195, 0x80}, {255, 0xFD}};
    for (const auto& e : examples) EXPECT_EQ(sine_bytes[e[0]], e[1]) << e[0];
}

TEST_F(Plasma, FirstCall) {
    plasma_step();
    EXPECT_EQ(texel(0, 1), 6);
    // With all phases 0 this is 31 + 2 * 60 + 31.
    EXPECT_EQ(texel(10, 20), 182);
    // 119 + 2 * 119 + 119 = 476, which wraps to 220.
    EXPECT_EQ(texel(49, 49), 220);
    // 119 + 2 * 9 + 119 = 256: 0 would be transparent, so it is 1.
    for (auto [u, v] : {std::pair{49, 3}, {50, 3}, {49, 96}, {50, 96}}) EXPECT_EQ(texel(u, v), 1) << u << "," << v;
}

TEST_F(Plasma, EveryTexelOfThePatchFollowsTheSums) {
    for (int call = 0; call < 600; ++call) {
        const int a = call % 256, r = call % 256, b = 2 * call % 256;
        ASSERT_EQ(plasma_phase_a, a);
        ASSERT_EQ(plasma_phase_row, r);
        ASSERT_EQ(plasma_phase_b, b);
        plasma_step();
        // Every call is stepped and has its phases checked, but only some have their texels
        // compared.
        if (call % 37 != 0 && call != 599) continue;
        for (int j = 1; j <= 98; ++j)
            for (int k = 0; k <= 99; ++k) {
                // The patch is mirrored about its middle: rows 49 and 50 both use offset 49, and
                // row 98 uses 1 again.
                const int qj = j <= 49 ? j : 99 - j;
                const int qk = k <= 49 ? k : 99 - k;
                int value =
                    (sine_bytes[(a + qk) % 256] + 2 * sine_bytes[(r + qj) % 256] + sine_bytes[(b + qk) % 256]) % 256;
                if (value == 0) value = 1;
                ASSERT_EQ(texel(k, j), value) << "call " << call << " texel " << k << ", " << j;
            }
    }
}

TEST_F(Plasma, LeavesEverythingOutsideThePatch) {
    for (int call = 0; call < 300; ++call) plasma_step();
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            const bool in_patch = u <= 99 && v >= 1 && v <= 98;
            if (!in_patch) {
                ASSERT_EQ(texel(u, v), 0xEE) << u << ", " << v;
            }
        }
}

TEST_F(Plasma, PhasesWrapAndKeepCounting) {
    for (int call = 1; call <= 1140; ++call) {
        plasma_step();
        if (call == 127) {
            EXPECT_EQ(plasma_phase_b, 254);
        }
        if (call == 128) {
            EXPECT_EQ(plasma_phase_b, 0);
        }
        if (call == 256) {
            EXPECT_EQ(plasma_phase_a, 0);
            EXPECT_EQ(plasma_phase_row, 0);
        }
    }
    // 1140 - 4 * 256 = 116; the third phase moves by 2 a call, so 2280 - 8 * 256 = 232.
    EXPECT_EQ(plasma_phase_a, 116);
    EXPECT_EQ(plasma_phase_row, 116);
    EXPECT_EQ(plasma_phase_b, 232);
}

}  // namespace
