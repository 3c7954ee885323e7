// Blur and fire on the back buffer's linear index, margin included.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "backends/test/test_backend.h"
#include "base/crt_random.h"
#include "run/run.h"
#include "screen/blur_pass.h"
#include "screen/filters.h"
#include "screen/screen.h"
#include "support/core_fixture.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)

class FilterTest : public BuffersTest {
protected:
    uint8_t& at(int x, int y) { return back_buffer[320 * y + x]; }

    // Every non-zero byte of the back buffer, margin included, by (x, y) on the linear index.
    std::map<Pixel, int> non_zero() const {
        std::map<Pixel, int> found;
        for (int n = 0; n < back_buffer_bytes; ++n)
            if (back_buffer[n] != 0) found[{n % 320, n / 320}] = back_buffer[n];
        return found;
    }

    void fill_noise(uint32_t seed) {
        crt::srand(seed);
        for (int n = 0; n < back_buffer_bytes; ++n) back_buffer[n] = static_cast<uint8_t>(crt::rand() >> 3);
    }
};

TEST_F(FilterTest, BlurOfOnePixelGivesExactly22Pixels) {
    at(160, 100) = 200;
    blur_back_buffer();
    // Each row reads what was just written into the row below it, so the spot climbs up and right.
    const std::map<Pixel, int> want = {
        {{159, 100}, 3}, {{160, 100}, 12}, {{161, 100}, 50}, {{159, 99}, 2}, {{160, 99}, 8}, {{161, 99}, 18},
        {{162, 99}, 12}, {{159, 98}, 1},   {{160, 98}, 4},   {{161, 98}, 8}, {{162, 98}, 8}, {{163, 98}, 3},
        {{160, 97}, 2},  {{161, 97}, 4},   {{162, 97}, 4},   {{163, 97}, 2}, {{160, 96}, 1}, {{161, 96}, 2},
        {{162, 96}, 2},  {{163, 96}, 1},   {{161, 95}, 1},   {{162, 95}, 1},
    };
    EXPECT_EQ(non_zero(), want);
}

// A seed under which no spark of the next fire pass can change the pixel at index n.
uint32_t seed_sparing(int n) {
    for (uint32_t seed = 1;; ++seed) {
        crt::srand(seed);
        bool hit = false;
        for (int i = 0; i < 2000; ++i) {
            const int32_t r1 = crt::rand();
            const int32_t r2 = crt::rand();
            if (16000 + (r1 * 32000) / crt::rand_max == n && (r2 * 24) / crt::rand_max != 12) hit = true;
        }
        if (!hit) return seed;
    }
}

TEST_F(FilterTest, FireAveragingOfOnePixel) {
    const uint32_t seed = seed_sparing(320 * 100 + 160);
    at(160, 100) = 200;
    crt::srand(seed);
    fire_back_buffer();
    // Each pixel averages up-left, up-right, left and itself: the spot moves down and right.
    const std::map<Pixel, int> want = {{{160, 100}, 50}, {{161, 100}, 50}, {{159, 101}, 50}, {{161, 101}, 50}};
    EXPECT_EQ(non_zero(), want);
}

TEST_F(FilterTest, SparkExamples) {
    struct Case {
        int32_t r1, r2;
        int index;
        uint8_t before, after;
    };
    const Case cases[] = {
        // r2 = 32767: q = 24, d = 12 - 24 as a byte = 244.
        {0, 32767, 16000, 250, 6},
        {0, 32767, 16000, 245, 1},
        {0, 32767, 16000, 244, 244},
        {0, 32767, 16000, 100, 100},
        // r2 = 16384: q = 12, d = 0, no pixel changes.
        {32767, 16384, 48000, 200, 200},
        {32767, 16384, 48000, 1, 1},
        {32767, 16384, 48000, 0, 0},
        // r2 = 0: d = 12, a pixel is lowered only if it stays above 0.
        {0, 0, 16000, 100, 88},
        {0, 0, 16000, 13, 1},
        {0, 0, 16000, 12, 12},
        {0, 0, 16000, 0, 0},
        // q = 13: d = 255, nothing is brighter.
        {0, 17749, 16000, 255, 255},
        // The middle of the band: 16000 + 16384·32000/32767 = 32000 (the product needs 32 bits).
        {16384, 0, 32000, 50, 38},
    };
    for (const Case& c : cases) {
        fill_buffer(back_buffer, 0);
        back_buffer[c.index] = c.before;
        fire_spark(c.r1, c.r2);
        EXPECT_EQ(back_buffer[c.index], c.after) << "r1 " << c.r1 << " r2 " << c.r2 << " on " << int(c.before);
        back_buffer[c.index] = 0;
        EXPECT_TRUE(non_zero().empty()) << "r1 " << c.r1 << " r2 " << c.r2 << " touched another pixel";
    }
}

TEST_F(FilterTest, ZeroBufferStaysZero) {
    crt::srand(77);
    for (int i = 0; i < 3; ++i) {
        blur_back_buffer();
        fire_back_buffer();
    }
    EXPECT_TRUE(non_zero().empty());
}

TEST_F(FilterTest, RowsZeroAndOneAndTheLastMarginBytesAreNeverWritten) {
    struct Case {
        const char* name;
        void (*filter)();
        int last_written;
    };
    const Case cases[] = {{"blur", blur_back_buffer, 64640}, {"fire", fire_back_buffer, 64640}};
    for (const Case& c : cases) {
        fill_noise(99);
        const std::vector<uint8_t> before(back_buffer, back_buffer + back_buffer_bytes);
        crt::srand(5);
        for (int i = 0; i < 4; ++i) c.filter();
        for (int n = 0; n <= 640; ++n) ASSERT_EQ(back_buffer[n], before[n]) << c.name << " wrote index " << n;
        for (int n = c.last_written + 1; n < back_buffer_bytes; ++n)
            ASSERT_EQ(back_buffer[n], before[n]) << c.name << " wrote index " << n;
        EXPECT_NE(back_buffer[641], before[641]) << c.name << " left index 641 alone";
        EXPECT_NE(back_buffer[64640], before[64640]) << c.name << " left index 64640 alone";
    }
}

TEST_F(FilterTest, BlurReadsTheMarginBackIntoTheBottomRow) {
    // Only the margin holds anything; the bottom row picks it up in one pass.
    for (int n = 64000; n < back_buffer_bytes; ++n) back_buffer[n] = 200;
    blur_back_buffer();
    for (int x = 1; x < 320; ++x) EXPECT_GT(at(x, 199), 0) << "column " << x;
}

// The fire as described: sparks in draw order (position, then amount), then averaging from a copy. The
// generator goes on from where it stands.
std::vector<uint8_t> reference_fire(std::vector<uint8_t> b) {
    for (int i = 0; i < 2000; ++i) {
        const int32_t p = 16000 + (crt::rand() * 32000) / 32767;
        const auto d = static_cast<uint8_t>(12 - (crt::rand() * 24) / 32767);
        if (d < b[p]) b[p] = static_cast<uint8_t>(b[p] - d);
    }
    const std::vector<uint8_t> sparked = b;
    for (int n = 641; n <= 64640; ++n)
        b[n] = static_cast<uint8_t>((sparked[n - 321] + sparked[n - 319] + sparked[n - 1] + sparked[n]) / 4);
    return b;
}

// Three passes in a row: each pass's sparks come from where the one before left the generator, and
// whatever draws next (the next frame's sparks) goes on from there too.
TEST_F(FilterTest, FireMatchesSparksThenAveragingFromACopy) {
    for (const uint32_t seed : {1u, 4242u, 65535u}) {
        fill_noise(seed + 1);
        // Bright pixels in the band, so the sparks with the wrapped amount act as well.
        for (int n = 16000; n <= 48000; n += 7) back_buffer[n] = static_cast<uint8_t>(245 + n % 11);
        std::vector<uint8_t> want(back_buffer, back_buffer + back_buffer_bytes);
        crt::srand(seed);
        for (int pass = 0; pass < 3; ++pass) {
            const uint32_t before = crt::state();
            want = reference_fire(want);
            const uint32_t after = crt::state();
            crt::srand(before);
            fire_back_buffer();
            ASSERT_EQ(crt::state(), after) << "seed " << seed << " pass " << pass;
            for (int n = 0; n < back_buffer_bytes; ++n)
                ASSERT_EQ(back_buffer[n], want[n]) << "seed " << seed << " pass " << pass << " index " << n;
        }
    }
}

// The blur as first written: each byte reloads the one just stored above it.
void reference_blur(std::vector<uint8_t>& b, int first, int last) {
    for (int n = last; n >= first; --n)
        b[n] = static_cast<uint8_t>((b[n - 1] + b[n + 1] + b[n + 319] + b[n + 320]) / 4);
}

struct BlurForm {
    const char* name;
    void (*pass)(uint8_t*, int, int);
};

std::vector<BlurForm> blur_forms() {
    std::vector<BlurForm> forms = {
        {"carried", blur_pass::carried}, {"blocked", blur_pass::blocked}, {"fastest", blur_pass::fastest}};
    if (blur_pass::sse41_available()) forms.push_back({"sse41", blur_pass::sse41});
    if (blur_pass::avx2_available()) forms.push_back({"avx2", blur_pass::avx2});
    return forms;
}

std::vector<uint8_t> noise_bytes(uint32_t seed, int shift) {
    crt::srand(seed);
    std::vector<uint8_t> b(back_buffer_bytes);
    for (auto& v : b) v = static_cast<uint8_t>(crt::rand() >> shift);
    return b;
}

// Buffers that reach the extremes of the sums (all 255), none of them, sharp edges and the margin alone.
std::vector<std::pair<const char*, std::vector<uint8_t>>> blur_patterns() {
    std::vector<std::pair<const char*, std::vector<uint8_t>>> patterns;
    patterns.emplace_back("noise", noise_bytes(3, 7));
    patterns.emplace_back("dim noise", noise_bytes(11, 12));
    patterns.emplace_back("all 255", std::vector<uint8_t>(back_buffer_bytes, 255));
    patterns.emplace_back("all 0", std::vector<uint8_t>(back_buffer_bytes, 0));
    std::vector<uint8_t> margin(back_buffer_bytes, 0);
    std::fill(margin.begin() + screen_bytes, margin.end(), 255);
    patterns.emplace_back("margin only", margin);
    std::vector<uint8_t> stripes(back_buffer_bytes);
    for (int n = 0; n < back_buffer_bytes; ++n) stripes[n] = (n / 3 + n / 320) % 2 ? 255 : 0;
    patterns.emplace_back("stripes", stripes);
    std::vector<uint8_t> edges = noise_bytes(5, 7);
    for (int n = 0; n + 319 < back_buffer_bytes; n += 320) edges[n] = edges[n + 319] = 255;
    patterns.emplace_back("bright row ends", edges);
    return patterns;
}

TEST(BlurPass, EveryFormMatchesTheReferenceOnTheWholePass) {
    for (const auto& [pattern, bytes] : blur_patterns()) {
        std::vector<uint8_t> want = bytes;
        for (int i = 0; i < 3; ++i) reference_blur(want, 641, 64640);
        for (const BlurForm& form : blur_forms()) {
            std::vector<uint8_t> got = bytes;
            for (int i = 0; i < 3; ++i) form.pass(got.data(), 641, 64640);
            ASSERT_EQ(got, want) << form.name << " on " << pattern;
        }
    }
}

// Ranges of every length up to a few blocks and around a row, so the blocks fall short of the range's
// ends in every way; each start sits at a different place in the row.
TEST(BlurPass, EveryFormMatchesTheReferenceOnRangesOfAnyLength) {
    const std::vector<uint8_t> noise = noise_bytes(17, 7);
    std::vector<std::pair<int, int>> ranges;
    for (int length = 1; length <= 40; ++length) ranges.emplace_back(641 + 37 * length, 641 + 38 * length - 1);
    for (int length : {318, 319, 320, 321, 322, 1001, 64000 - 7}) ranges.emplace_back(64640 - length + 1, 64640);
    for (int length : {5, 319, 321, 12345}) ranges.emplace_back(641, 641 + length - 1);
    for (const auto& [first, last] : ranges)
        for (const BlurForm& form : blur_forms()) {
            std::vector<uint8_t> want = noise;
            reference_blur(want, first, last);
            std::vector<uint8_t> got = noise;
            form.pass(got.data(), first, last);
            ASSERT_EQ(got, want) << form.name << " on " << first << ".." << last;
        }
}

// Bytes outside first - 1 .. last + 320 must not matter: the result is the same whatever they hold.
TEST(BlurPass, EveryFormReadsOnlyItsWindow) {
    const std::vector<uint8_t> noise = noise_bytes(23, 7);
    for (const auto& [first, last] : {std::pair{1000, 1000}, std::pair{1000, 1007}, std::pair{2001, 2333}})
        for (const BlurForm& form : blur_forms()) {
            std::vector<std::vector<uint8_t>> results;
            for (const uint8_t outside : {uint8_t{0}, uint8_t{255}}) {
                std::vector<uint8_t> b = noise;
                std::fill(b.begin(), b.begin() + first - 1, outside);
                std::fill(b.begin() + last + 321, b.end(), outside);
                form.pass(b.data(), first, last);
                results.emplace_back(b.begin() + first, b.begin() + last + 1);
            }
            EXPECT_EQ(results[0], results[1]) << form.name << " on " << first << ".." << last;
        }
}

TEST(Random, MatchesThe32BitGenerator) {
    struct Case {
        uint32_t seed;
        int first[5];
    };
    const Case cases[] = {
        {0, {0, 346, 130, 10982, 1090}},
        {1, {346, 130, 10982, 1090, 11656}},
        {4242, {27235, 3019, 27504, 25957, 27380}},
        {65535, {19674, 22826, 13739, 4027, 10529}},
    };
    for (const Case& c : cases) {
        crt::srand(c.seed);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(crt::rand(), c.first[i]) << "seed " << c.seed << " call " << i;
    }
}

// A state held by the caller steps as the generator's own, and the state it leaves is the one to give
// back to srand.
TEST(Random, AStateHeldByTheCallerStepsAsTheGeneratorsOwn) {
    for (const uint32_t seed : {0u, 1u, 4242u, 65535u, 0xFFFFFFFFu}) {
        crt::srand(seed);
        uint32_t held = crt::state();
        for (int i = 0; i < 1000; ++i) {
            const int own = crt::rand();
            ASSERT_EQ(crt::rand_from(held), own) << "seed " << seed << " call " << i;
            ASSERT_EQ(held, crt::state()) << "seed " << seed << " call " << i;
        }
    }
}

TEST(Random, StaysWithin15Bits) {
    crt::srand(0xBEEF);
    int highest = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = crt::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, crt::rand_max);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(highest, crt::rand_max);
}

}  // namespace
