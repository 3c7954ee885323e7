// What every backend shares: pointing the core at it and away again, the DAC store, the Esc
// held from a present on, and the seed put into the time of day.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "backends/record/record_backend.h"
#include "backends/test/test_backend.h"
#include "machine/vga_memory.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/run_timing.h"

namespace {

// Compares the whole Platform, so a backend that set only some of the six pointers would fail. It
// is a template because each pointer is converted from the concrete backend type.
template <typename Backend>
bool attached(Backend& backend) {
    return platform == Platform{&backend, &backend, &backend, &backend, &backend, &backend};
}

// The inner blocks end the backends' lives before the check. The empty Platform after the first
// also gives the second a clean start.
TEST(PlatformAttachment, EveryBackendDetachesWhenDestroyed) {
    {
        TestBackend backend;
        backend.attach();
        EXPECT_TRUE(attached(backend));
    }
    EXPECT_EQ(platform, Platform{});
    {
        RecordBackend backend(RecordOptions{});
        backend.attach();
        EXPECT_TRUE(attached(backend));
    }
    EXPECT_EQ(platform, Platform{});
}

TEST(PlatformAttachment, ABackendAttachedLaterKeepsTheCore) {
    // Held by pointer so that it can be destroyed while the later one lives. Its destructor must
    // leave the core alone when another backend is attached.
    auto earlier = std::make_unique<TestBackend>();
    TestBackend later;
    earlier->attach();
    later.attach();
    earlier.reset();
    EXPECT_TRUE(attached(later));
}

TEST(PlatformAttachment, AttachingAgainStaysAttached) {
    TestBackend backend;
    backend.attach();
    backend.attach();
    EXPECT_TRUE(attached(backend));
}

TEST(PlatformAttachment, TheBackendLastAttachedLeavesNothingBehind) {
    TestBackend earlier;
    earlier.attach();
    {
        TestBackend later;
        later.attach();
    }
    // The core is left with nothing, although the earlier backend still lives: detaching does not
    // bring back the one before.
    EXPECT_EQ(platform, Platform{});
}

TEST(EscapeHeld, FromTheGivenPresentOn) {
    struct Case {
        int64_t escape_from;
        uint64_t presents;
        bool held;
    };
    // Any negative start means never. As a uint64_t, -1 is UINT64_MAX and -2 is UINT64_MAX - 1, so
    // a plain cast and compare would wrongly report Esc as held in those rows.
    const Case cases[] = {
        {-1, 0, false},
        {-1, UINT64_MAX, false},
        {-2, UINT64_MAX - 1, false},
        {INT64_MIN, 0, false},
        {0, 0, true},
        {0, 1, true},
        {40, 39, false},
        {40, 40, true},
        {40, 1'000'000, true},
        {INT64_MAX, static_cast<uint64_t>(INT64_MAX) - 1, false},
        {INT64_MAX, static_cast<uint64_t>(INT64_MAX), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escape_held(c.escape_from, c.presents), c.held) << c.escape_from << " at present " << c.presents;
}

TEST(TimeOfDay, TheSeedReplacesTheLow16BitsOnly) {
    struct Case {
        uint32_t time_of_day_s;
        uint16_t seed;
        uint32_t seeded;
    };
    // The low half is replaced, not added or merged: 0x0000FFFF with seed 1 gives 1. Seed 0 is a
    // real seed and clears the low bits.
    const Case cases[] = {{0x12345678u, 0xBEEF, 0x1234BEEFu},
                          {0x12345678u, 0, 0x12340000u},
                          {0x0000FFFFu, 1, 0x00000001u},
                          {0xFFFFFFFFu, 0x4242, 0xFFFF4242u},
                          {0, 0xFFFF, 0x0000FFFFu}};
    for (const Case& c : cases) EXPECT_EQ(with_seed(c.time_of_day_s, c.seed), c.seeded) << c.time_of_day_s;
}

TEST(TimeOfDay, ComesFromTheWallClock) {
    // The clock is read before and after, so a second passing in between does not fail the test.
    const auto before_s = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t unseeded = seeded_time_of_day(RunTiming{});
    const uint32_t seeded = seeded_time_of_day(RunTiming{.has_seed = true, .seed = 77});
    const auto after_s = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(unseeded, before_s);
    EXPECT_LE(unseeded, after_s);
    EXPECT_EQ(seeded & 0xFFFFu, 77u);
    // The seed can put the whole value before before_s, so only the high halves are compared, as a
    // range because they step every 65536 seconds.
    EXPECT_GE(seeded >> 16, before_s >> 16);
    EXPECT_LE(seeded >> 16, after_s >> 16);
}

TEST(VgaMemory, AnEntryTakesItsThreeBytesAsSent) {
    Dac dac{};
    // Entry n starts at byte 3 * n, so 255 fills 765 to 767, the end of the table.
    store_dac_entry(dac, 255, 0x3F, 0x40, 0xFF);
    store_dac_entry(dac, 1, 1, 2, 3);
    EXPECT_EQ(dac[765], 0x3F);
    EXPECT_EQ(dac[766], 0x40);  // the DAC's 6 bits are taken when the colour is shown, not here
    EXPECT_EQ(dac[767], 0xFF);
    EXPECT_EQ(dac[3], 1);
    EXPECT_EQ(dac[4], 2);
    EXPECT_EQ(dac[5], 3);
    int written = 0;
    for (uint8_t c : dac) written += c != 0;
    // All six values sent are nonzero, so exactly six nonzero bytes mean no other entry was
    // touched.
    EXPECT_EQ(written, 6);

    Vram vram{};
    // Filled first so that the clearing shows; the DAC still holds the two entries from above.
    vram.fill(9);
    clear_vga_memory(vram, dac);
    for (uint8_t p : vram) ASSERT_EQ(p, 0);
    for (uint8_t c : dac) ASSERT_EQ(c, 0);
}

}  // namespace
