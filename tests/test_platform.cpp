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
#include "platform/printable.h"
#include "platform/run_timing.h"

namespace {

// Pins down what the core relies on whichever backend runs. The attachment tests all work on the
// one global platform, so a backend that did not empty it on destruction would spill into the next
// test. All six pointers are compared with one object, so a half-made switch fails. The remaining
// tests need no backend: they hand plain functions edge values and compare the answers with worked
// results.
template <typename Backend>
bool attached(Backend& backend) {
    return platform == Platform{&backend, &backend, &backend, &backend, &backend, &backend};
}

TEST(PlatformAttachment, EveryBackendDetachesWhenDestroyed) {
    {
        TestBackend backend;
        backend.attach();
        EXPECT_TRUE(attached(backend));
    }
    // The scope has closed and the destructor has run; a pointer left set would aim the core at a
    // dead object.
    EXPECT_EQ(platform, Platform{});
    {
        RecordBackend backend(RecordOptions{});
        backend.attach();
        EXPECT_TRUE(attached(backend));
    }
    EXPECT_EQ(platform, Platform{});
}

TEST(PlatformAttachment, ABackendAttachedLaterKeepsTheCore) {
    // Held by pointer so that it can be destroyed while later still lives; its destructor must see
    // that the core has moved on and leave it alone.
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
    // Detaching empties the platform and does not go back to earlier, which is still alive here.
    EXPECT_EQ(platform, Platform{});
}

TEST(EscapeHeld, FromTheGivenPresentOn) {
    struct Case {
        int64_t escape_from;
        uint64_t presents;
        bool held;
    };
    // A negative escape_from means never held. The rows near UINT64_MAX catch a comparison that
    // skips the sign: -1 turned unsigned is UINT64_MAX and -2 is one less, so both would count as
    // reached.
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
    // Seed 0 still clears the low half, and 0x0000FFFF with seed 1 gives 1, which neither adding
    // nor or-ing the seed would.
    const Case cases[] = {{0x12345678u, 0xBEEF, 0x1234BEEFu},
                          {0x12345678u, 0, 0x12340000u},
                          {0x0000FFFFu, 1, 0x00000001u},
                          {0xFFFFFFFFu, 0x4242, 0xFFFF4242u},
                          {0, 0xFFFF, 0x0000FFFFu}};
    for (const Case& c : cases) EXPECT_EQ(with_seed(c.time_of_day_s, c.seed), c.seeded) << c.time_of_day_s;
}

TEST(TimeOfDay, ComesFromTheWallClock) {
    // Read on both sides of the calls, as the second may turn between them.
    const auto before_s = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t unseeded = seeded_time_of_day(RunTiming{});
    const uint32_t seeded = seeded_time_of_day(RunTiming{.has_seed = true, .seed = 77});
    const auto after_s = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(unseeded, before_s);
    EXPECT_LE(unseeded, after_s);
    // With a seed only the upper halves can be held against the clock, since the low 16 bits are
    // 77 at whatever time.
    EXPECT_EQ(seeded & 0xFFFFu, 77u);
    EXPECT_GE(seeded >> 16, before_s >> 16);
    EXPECT_LE(seeded >> 16, after_s >> 16);
}

TEST(VgaMemory, AnEntryTakesItsThreeBytesAsSent) {
    Dac dac{};
    // Entry 255 starts at byte 255 * 3 = 765.
    store_dac_entry(dac, 255, 0x3F, 0x40, 0xFF);
    store_dac_entry(dac, 1, 1, 2, 3);
    EXPECT_EQ(dac[765], 0x3F);
    EXPECT_EQ(dac[766], 0x40);  // the DAC's 6 bits are taken when the colour is shown, not here
    EXPECT_EQ(dac[767], 0xFF);
    EXPECT_EQ(dac[3], 1);
    EXPECT_EQ(dac[4], 2);
    EXPECT_EQ(dac[5], 3);
    int written = 0;
    // All six stored values are non-zero, so a count of 6 shows that no other byte was touched.
    for (uint8_t c : dac) written += c != 0;
    EXPECT_EQ(written, 6);

    Vram vram{};
    vram.fill(9);
    clear_vga_memory(vram, dac);
    for (uint8_t p : vram) ASSERT_EQ(p, 0);
    for (uint8_t c : dac) ASSERT_EQ(c, 0);
}

}  // namespace

// What passes and what is shown as \xHH: the controls, and every byte of UTF-8 that is not a whole
// character in its shortest form, each alone, so that the text after one goes through as it was.
TEST(Printable, ControlsAndBytesThatAreNotCharactersAreShownAsEscapes) {
    struct Case {
        const char* what;
        std::string text, shown;
    };
    // The NUL row passes its length, 3, because the literal alone would end at the NUL. F4 8F BF
    // BF is U+10FFFF, the last code point; F4 90 80 80 would be U+110000.
    const Case cases[] = {
        {"plain text", "out/record 1", "out/record 1"},
        {"tab and newline", "a\tb\nc", "a\\tb\\nc"},
        {"escape and bell", "\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"the last control and DEL", "\x1f\x7f~", "\\x1f\\x7f~"},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5"},
        {"the first and last of two bytes", "\xc2\xa0\xdf\xbf", "\xc2\xa0\xdf\xbf"},
        {"C1 controls, the first and last", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"a lone C1 byte",
         "\x9b"
         "31m",
         "\\x9b"
         "31m"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"an overlong of three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"the last character and one past it", "\xf4\x8f\xbf\xbf\xf4\x90\x80\x80",
         "\xf4\x8f\xbf\xbf\\xf4\\x90\\x80\\x80"},
        {"cut short at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
        {"cut short by a control", "\xe2\x1b[0m", "\\xe2\\x1b[0m"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.what;
}
