#include <gtest/gtest.h>

#include <cmath>

#include "render/trig.h"

namespace {

struct TrigCase {
    int a;
    double sin_value, cos_value, tolerance;
};

class TrigTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { build_trig_tables(); }
};

TEST_F(TrigTables, EntriesFollowTheShortenedPi) {
    // The quarter turns are off by the shortfall of 3.1415 against pi, and the pictures rely on it.
    const TrigCase cases[] = {
        {1, 0.017451892, 0.99984771, 5e-9}, {45, 0.70709038, 0.70712316, 5e-8}, {90, 1.0, 4.6327e-5, 1e-9},
        {180, 9.2654e-5, -1.0, 1e-9},       {270, -1.0, -1.3898e-4, 1e-8},      {359, -0.017637171, 0.99984443, 5e-9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_NEAR(sin_table[c.a], c.sin_value, c.tolerance);
        EXPECT_NEAR(cos_table[c.a], c.cos_value, c.tolerance);
    }
}

TEST_F(TrigTables, ExactValuesAfterRoundingToSingle) {
    EXPECT_EQ(sin_table[0], 0.0f);
    EXPECT_EQ(cos_table[0], 1.0f);
    EXPECT_EQ(sin_table[90], 1.0f);
    EXPECT_EQ(sin_table[270], -1.0f);
    EXPECT_EQ(cos_table[180], -1.0f);
    // ...although neither is 1 in double precision.
    EXPECT_NE(std::sin(90 * 3.1415 / 180), 1.0);
    EXPECT_NE(std::sin(270 * 3.1415 / 180), -1.0);
}

TEST_F(TrigTables, NotTheTrueSines) {
    // A table built from pi would have cos 90 = 0 and sin 359 = -0.0174524.
    EXPECT_GT(cos_table[90], 4e-5f);
    EXPECT_LT(sin_table[359], -0.0176f);
}

}  // namespace
