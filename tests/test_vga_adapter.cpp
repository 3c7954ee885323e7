// The VGA adapter every backend shares: what each call does to its memory and which change it tells
// the backend of, and which changes show in which mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/vga_adapter.h"

namespace {

// Keeps a list of the changes the adapter tells, in the place of a backend. The using lines make
// the adapter's state public here, so the tests can look at it and fill it directly.
struct Recorder final : VgaAdapter {
    using VgaAdapter::dac;
    using VgaAdapter::mode;
    using VgaAdapter::shows;
    using VgaAdapter::text;
    using VgaAdapter::vram;
    // In the order told, with repeats kept.
    std::vector<VgaChange> changes;
    void vga_changed(VgaChange change) override { changes.push_back(change); }
};

TEST(VgaAdapter, EachCallMakesItsChangeAndTellsIt) {
    struct Case {
        const char* call;
        std::function<void(Recorder&)> make;
        // The whole list is compared, so a change told twice, or one too many, fails as surely as
        // one left out.
        std::vector<VgaChange> told;
    };
    const Case cases[] = {
        {"graphics mode", [](Recorder& a) { a.switch_to_graphics_mode(); }, {VgaChange::mode_switched}},
        {"text mode", [](Recorder& a) { a.switch_to_text_mode(); }, {VgaChange::mode_switched}},
        {"screen written", [](Recorder& a) { a.screen_written(); }, {VgaChange::screen_written}},
        {"frame presented", [](Recorder& a) { a.frame_presented(); }, {VgaChange::frame_presented}},
        {"dac entry", [](Recorder& a) { a.load_dac_entry(7, 1, 2, 3); }, {VgaChange::dac_entry}},
        {"text", [](Recorder& a) { a.write_text("ab"); }, {VgaChange::text_written}},
        {"cursor hidden", [](Recorder& a) { a.hide_cursor(); }, {VgaChange::text_written}},
        {"cursor shown", [](Recorder& a) { a.show_cursor(); }, {VgaChange::text_written}},
        // The colour is the next characters': nothing on the screen changes.
        {"colour", [](Recorder& a) { a.set_text_colour(4); }, {}},
    };
    for (const Case& c : cases) {
        // A new adapter for each case starts with an empty list and in text mode. A DAC entry or a
        // written screen is therefore told even in a mode where it does not show; judging that is
        // left to shows().
        Recorder adapter;
        c.make(adapter);
        EXPECT_EQ(adapter.changes, c.told) << c.call;
    }
}

TEST(VgaAdapter, ModesClearTheirMemory) {
    Recorder adapter;
    EXPECT_EQ(adapter.mode, VgaMode::text);
    // Filled with something other than zero, so that the check after the switch proves the memory
    // was cleared.
    adapter.vram.fill(9);
    // Entry 255 is the last, at bytes 765 to 767, so a clear that stopped short of the end would
    // leave it behind.
    adapter.load_dac_entry(255, 0x3F, 0x3F, 0x3F);
    adapter.switch_to_graphics_mode();
    EXPECT_EQ(adapter.mode, VgaMode::graphics);
    // ASSERT stops at the first byte that is wrong, where EXPECT would report each one.
    for (uint8_t p : adapter.vram) ASSERT_EQ(p, 0);
    for (uint8_t c : adapter.dac) ASSERT_EQ(c, 0);
    // The program draws into the adapter's own memory, not into a copy.
    EXPECT_EQ(adapter.screen_memory(), adapter.vram.data());

    // Colour, text and cursor are all moved from their defaults, so that each has something to be
    // set back by the switch to text mode.
    adapter.set_text_colour(4);
    adapter.write_text("x");
    adapter.hide_cursor();
    adapter.switch_to_text_mode();
    EXPECT_EQ(adapter.mode, VgaMode::text);
    EXPECT_EQ(text_grid_dump(adapter.text), "");
    EXPECT_TRUE(adapter.text.cursor_visible);
    EXPECT_EQ(adapter.text.attribute, text_default_attribute);
}

TEST(VgaAdapter, TheConsoleWritesTheTextGrid) {
    Recorder adapter;
    adapter.set_text_colour(4);
    // The line feed goes down a row and the carriage return goes back to the first column, so
    // "next" starts at the left edge.
    adapter.write_text("red\n\rnext");
    adapter.hide_cursor();
    EXPECT_EQ(text_grid_dump(adapter.text), "red\nnext\n");
    // The low four bits of a text attribute are the character's colour; the mask leaves out the
    // background bits.
    EXPECT_EQ(adapter.text.cells[0][0].attribute & 0x0F, 4);
    EXPECT_FALSE(adapter.text.cursor_visible);
    adapter.show_cursor();
    EXPECT_TRUE(adapter.text.cursor_visible);
}

TEST(VgaAdapter, AChangeShowsOnlyInTheModeWhosePictureItAlters) {
    struct Case {
        VgaChange change;
        // Whether the change alters the picture in each mode. A mode switch does so in both, as it
        // replaces the whole picture.
        bool in_text, in_graphics;
    };
    const Case cases[] = {
        {VgaChange::mode_switched, true, true},    {VgaChange::screen_written, false, true},
        {VgaChange::frame_presented, false, true}, {VgaChange::dac_entry, false, true},
        {VgaChange::text_written, true, false},
    };
    for (const Case& c : cases) {
        Recorder adapter;
        // Asked before the switch, while the adapter is still in the text mode it starts in.
        EXPECT_EQ(adapter.shows(c.change), c.in_text) << static_cast<int>(c.change);
        adapter.switch_to_graphics_mode();
        EXPECT_EQ(adapter.shows(c.change), c.in_graphics) << static_cast<int>(c.change);
    }
}

}  // namespace
