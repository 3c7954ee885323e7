// The 16-bit edge interpolation on its own: where it wraps, and which way it truncates.
#include <gtest/gtest.h>

#include "render/arith.h"

namespace {

struct LerpCase {
    int16_t base, delta;
    int32_t f, n;
    int16_t want;
    const char* why;
};

TEST(Lerp16, WrapsTheProductBeforeDividingAndTheSumAfter) {
    const LerpCase cases[] = {
        {10, 7, 1, 2, 13, "plain"},
        {10, -7, 1, 2, 7, "the quotient truncates toward zero"},
        {0, 300, 200, 300, -18, "300 * 200 is 60000, cut to -5536 before the division"},
        {100, -300, 200, 300, 118, "-60000 is cut to 5536"},
        {32767, 100, 1, 1, -32669, "the sum wraps too"},
    };
    for (const LerpCase& c : cases) EXPECT_EQ(lerp16(c.base, c.delta, c.f, c.n), c.want) << c.why;
}

}  // namespace
