// The rasterizer's divisions by multiplication, proven against the division over every reachable value.
// Each form is (a m) >> s, which never decreases as a grows; so if it gives k at a = k n and at
// a = k n + n - 1, it gives k on the whole run between, and checking those two ends for every k and n
// covers every dividend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "render/arith.h"
#include "render/edges.h"

namespace {

int16_t wrap(int32_t n) { return static_cast<int16_t>(static_cast<uint16_t>(n)); }

// The two ends of every run of equal quotients of 0..largest by n.
std::vector<int32_t> run_ends(int32_t n, int32_t largest) {
    std::vector<int32_t> ends;
    for (int64_t k = 0; k * n <= largest; ++k) {
        ends.push_back(static_cast<int32_t>(k * n));
        ends.push_back(static_cast<int32_t>(std::min<int64_t>(k * n + n - 1, largest)));
    }
    return ends;
}

TEST(ExactDivisor, EqualsTheDivisionForEveryDividendUpTo2To23AndEveryDivisor) {
    constexpr int32_t largest = 1 << 23;
    for (int32_t n = 1; n <= 65536; ++n) {
        const ExactDivisor d = ExactDivisor::of(n);
        for (int64_t k = 0; k * n <= largest; ++k)
            for (const int64_t a : {k * n, std::min<int64_t>(k * n + n - 1, largest)}) {
                const auto dividend = static_cast<int32_t>(a);
                ASSERT_EQ(d.divide(dividend), dividend / n) << dividend << " / " << n;
                ASSERT_EQ(d.divide(-dividend), -dividend / n) << -dividend << " / " << n;
            }
    }
}

// Through the edge walk itself, eight dividends at a time: an edge from 0 to p at f = 1 lands on p / n.
TEST(EdgePair, QuotientEqualsTheDivisionForEveryProductAndEveryColumnCount) {
    const EdgePoint origin{0, 0, 0, 0};
    for (int32_t n = 1; n <= 65536; ++n) {
        const std::vector<int32_t> ends = run_ends(n, 32768);
        for (std::size_t i = 0; i < ends.size(); i += 4) {
            int16_t p[8];
            for (int lane = 0; lane < 4; ++lane) {
                const int32_t a = ends[std::min(i + lane, ends.size() - 1)];
                p[lane] = wrap(std::min(a, 32767));  // +32768 is not a 16-bit product
                p[lane + 4] = wrap(-a);
            }
            const EdgePair edges(origin, EdgePoint{p[0], p[1], p[2], p[3]}, origin, EdgePoint{p[4], p[5], p[6], p[7]},
                                 n);
            EdgePoint got[2][2];
            edges.at(1, got[0][0], got[0][1]);
            edges.at_one_by_one(1, got[1][0], got[1][1]);
            for (const auto& form : got) {
                const int16_t values[8] = {form[0].y, form[0].u, form[0].v, form[0].z,
                                           form[1].y, form[1].u, form[1].v, form[1].z};
                for (int lane = 0; lane < 8; ++lane)
                    ASSERT_EQ(values[lane], wrap(p[lane] / n)) << p[lane] << " / " << n << " in lane " << lane;
            }
        }
    }
}

// Whole edge points: 16-bit products that wrap, starts near the limits, columns up to 65536.
TEST(EdgePair, MatchesTheInterpolationOnRandomEdges) {
    std::mt19937 random(12);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    const auto extreme = [&]() -> int16_t {
        static constexpr int16_t picks[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
        return random() % 3 == 0 ? picks[random() % 7] : wrap(any16(random));
    };
    for (int trial = 0; trial < 200000; ++trial) {
        EdgePoint ends[4];
        for (auto& e : ends) e = EdgePoint{extreme(), extreme(), extreme(), extreme()};
        const int32_t n =
            trial % 4 == 0 ? 1 + static_cast<int32_t>(random() % 65536) : 1 + static_cast<int32_t>(random() % 400);
        const auto f = static_cast<int32_t>(random() % (static_cast<uint32_t>(n) + 1));
        const EdgePair edges(ends[0], ends[1], ends[2], ends[3], n);
        EdgePoint got[2][2];
        edges.at(f, got[0][0], got[0][1]);
        edges.at_one_by_one(f, got[1][0], got[1][1]);
        for (int e = 0; e < 2; ++e) {
            const EdgePoint& from = ends[2 * e];
            const EdgePoint& to = ends[2 * e + 1];
            const auto lerp = [&](int16_t a, int16_t b) { return wrap(a + wrap(wrap(b - a) * f) / n); };
            const EdgePoint want{lerp(from.y, to.y), lerp(from.u, to.u), lerp(from.v, to.v), lerp(from.z, to.z)};
            for (const auto& form : got) {
                const EdgePoint& g = form[e];
                ASSERT_TRUE(g.y == want.y && g.u == want.u && g.v == want.v && g.z == want.z)
                    << "trial " << trial << " edge " << e << " f " << f << " n " << n;
            }
        }
    }
}

}  // namespace
