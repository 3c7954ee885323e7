// The three computed palettes: their telling entries, the order of the writes, and entry 255.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "screen/palette.h"
#include "support/backend_fixture.h"

namespace {

// Holds int rather than bytes so that a failure message prints numbers; a stream would print a
// uint8_t as a character.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// googletest finds this by argument type, so it has to stay in the same namespace as Rgb.
void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// The dac holds three values in a row per entry: entry 7 is at 21, 22 and 23.
Rgb entry(const TestBackend& backend, int i) {
    return {backend.dac[3 * i], backend.dac[3 * i + 1], backend.dac[3 * i + 2]};
}

std::string describe(int i, const Rgb& c) {
    std::ostringstream s;
    s << "entry " << i << " = (" << c.r << ", " << c.g << ", " << c.b << ")";
    return s.str();
}

// The palette writes as (index, r, g, b), in the order they were made.
std::vector<std::array<int, 4>> palette_writes(const TestBackend& backend) {
    // Other kinds of event are skipped. The test that uses this switches log_palette on first.
    std::vector<std::array<int, 4>> writes;
    for (const TestEvent& e : backend.events)
        if (e.kind == TestEvent::Kind::palette) writes.push_back({e.values[0], e.values[1], e.values[2], e.values[3]});
    return writes;
}

struct Telling {
    int index;
    Rgb colour;
};

using PaletteTest = BackendTest;

// Blue climbs over the first 128 entries, then red and green climb while blue stays at 63. Entry
// 131 has k = 3, and 63·3/128 is 1, giving (1, 1, 63); entry 255 has k = 127 and stops at 62.
TEST_F(PaletteTest, BlueTellingEntries) {
    load_black_palette();
    load_blue_palette();
    // 63·k/128 is not k/2: k = 1, 2 give 0, k = 3, 4 give 1, k = 63, 64 both give 31.
    const Telling cases[] = {
        {0, {0, 0, 0}},      {1, {0, 0, 0}},      {2, {0, 0, 0}},      {3, {0, 0, 1}},      {4, {0, 0, 1}},
        {5, {0, 0, 2}},      {32, {0, 0, 15}},    {63, {0, 0, 31}},    {64, {0, 0, 31}},    {100, {0, 0, 49}},
        {127, {0, 0, 62}},   {128, {0, 0, 63}},   {131, {1, 1, 63}},   {191, {31, 31, 63}}, {192, {31, 31, 63}},
        {228, {49, 49, 63}}, {254, {62, 62, 63}}, {255, {62, 62, 63}},
    };
    for (const Telling& t : cases)
        EXPECT_EQ(entry(backend, t.index), t.colour) << describe(t.index, entry(backend, t.index));
}

// The order of loading matters: fire writes only entries 0 to 254, so 255 still shows what blue
// left there.
TEST_F(PaletteTest, FireTellingEntriesAndEntry255FromBlue) {
    load_black_palette();
    load_blue_palette();
    load_fire_palette();
    // The entries crowd round the joins: red is full at 64, green is full at 112 and gone at 208,
    // and from there red falls, with 3 left at 254.
    const Telling cases[] = {
        {0, {0, 0, 0}},    {1, {0, 0, 0}},     {2, {1, 0, 0}},     {63, {62, 0, 0}},   {64, {63, 0, 0}},
        {65, {63, 1, 0}},  {111, {63, 61, 0}}, {112, {63, 63, 0}}, {113, {63, 63, 0}}, {160, {63, 32, 0}},
        {207, {63, 1, 0}}, {208, {63, 0, 0}},  {209, {62, 0, 0}},  {254, {3, 0, 0}},   {255, {62, 62, 63}},
    };
    for (const Telling& t : cases)
        EXPECT_EQ(entry(backend, t.index), t.colour) << describe(t.index, entry(backend, t.index));
    // No blue survives anywhere below 255.
    for (int i = 0; i < 255; ++i) EXPECT_EQ(entry(backend, i).b, 0) << describe(i, entry(backend, i));
}

TEST_F(PaletteTest, EveryEntryWrittenOnceInAscendingOrder) {
    backend.log_palette = true;
    struct Case {
        const char* name;
        void (*load)();
        int entries;
    };
    const Case cases[] = {
        {"black", load_black_palette, 256},
        {"blue", load_blue_palette, 256},
        {"fire", load_fire_palette, 255},
    };
    for (const Case& c : cases) {
        // Each load is counted alone, without the writes of the one before.
        backend.events.clear();
        c.load();
        const auto writes = palette_writes(backend);
        // Must stop the test on a mismatch, since the loop below indexes writes up to this count.
        ASSERT_EQ(static_cast<int>(writes.size()), c.entries) << c.name;
        for (int i = 0; i < c.entries; ++i) {
            EXPECT_EQ(writes[i][0], i) << c.name << " write " << i;
            // Slot 0 is the index, so the colours start at 1. 63 is the most a six-bit VGA colour
            // level can hold.
            for (int k = 1; k < 4; ++k) EXPECT_LE(writes[i][k], 63) << c.name << " write " << i;
        }
    }
}

TEST_F(PaletteTest, BlackClearsWhatWasThere) {
    // Puts colours in first; on a dac already at zero the check would pass even if black wrote
    // nothing.
    load_blue_palette();
    load_black_palette();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(entry(backend, i), (Rgb{0, 0, 0})) << describe(i, entry(backend, i));
}

TEST_F(PaletteTest, OnlyTheLowByteOfEachArgumentReachesThePort) {
    // Each argument carries a high byte to be dropped: 0x0107 becomes entry 7 and 0xFF3F becomes
    // 0x3F.
    set_palette_entry(0x0107, 0x0112, 0x0220, 0xFF3F);
    EXPECT_EQ(entry(backend, 7), (Rgb{0x12, 0x20, 0x3F}));
}

}  // namespace
