// The views as the window and the page share them: which are open, the palette entry under the
// pointer, the step heard behind a live device, and what the core is asked for and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/viewer/viewer_views.h"
#include "machine/opl2.h"
#include "machine/tick_grid.h"
#include "views/heard_song.h"
#include "views/views.h"

namespace {

// The core's side, counted.
struct CountingViews final : MachineViews {
    int scenes = 0, presents = 0, seeks = 0, songs = 0;
    uint16_t position = 0;
    void take_scene(ScenePicture& picture, uint64_t present, const Vram&, const Dac&) override {
        ++scenes;
        picture.present = present;
    }
    void presented() override { ++presents; }
    void sought() override { ++seeks; }
    void take_song_steps(SongPicture& song) override {
        ++songs;
        song.steps[0][1] = 7;
    }
    uint16_t song_position() const override { return position; }
};

using View = MachineView;

// Two bytes a step from 0, as the sequencer stands once step `step` has sounded (-1: none yet).
uint16_t song_position_after(int step) { return static_cast<uint16_t>(2 * ((step + 1) % song_view_steps)); }

std::vector<View> open_views(const ViewerViews& views) {
    std::vector<View> open;
    for (const View view : machine_views)
        if (views.is_open(view)) open.push_back(view);
    return open;
}

TEST(ViewerViews, OpenCloseAndToggle) {
    struct Press {
        View view;
        bool alone;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        std::vector<View> open;
    };
    const Case cases[] = {
        {"none pressed", {}, {}},
        {"one opens", {{View::palette, true}}, {View::palette}},
        {"the same again closes", {{View::palette, true}, {View::palette, true}}, {}},
        {"alone, another takes its place", {{View::palette, true}, {View::chip, true}}, {View::chip}},
        {"beside, both stay", {{View::palette, false}, {View::chip, false}}, {View::palette, View::chip}},
        {"beside, one of them closes",
         {{View::palette, false}, {View::chip, false}, {View::palette, false}},
         {View::chip}},
        {"alone after several: the others close",
         {{View::depth, false}, {View::mesh, false}, {View::tracker, true}},
         {View::tracker}},
        {"alone on one of several open: it closes with them",
         {{View::depth, false}, {View::mesh, false}, {View::mesh, true}},
         {}},
        {"every one",
         {{View::palette, false},
          {View::texture, false},
          {View::depth, false},
          {View::mesh, false},
          {View::chip, false},
          {View::tracker, false}},
         {View::palette, View::texture, View::depth, View::mesh, View::chip, View::tracker}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingViews core;
        ViewerViews views(&core);
        for (const Press& press : c.presses) views.toggle(press.view, press.alone);
        EXPECT_EQ(open_views(views), c.open);
        EXPECT_EQ(views.any_open(), !c.open.empty());
        EXPECT_EQ(views.shown().has_value(), !c.open.empty());
        if (!c.open.empty()) {
            EXPECT_EQ(*views.shown(), c.open.front());
        }
    }
}

TEST(ViewerViews, NoneOpenWithoutTheCore) {
    ViewerViews views(nullptr);
    EXPECT_FALSE(views.available());
    views.toggle(View::palette, true);
    EXPECT_FALSE(views.any_open());
    const Vram screen{};
    const Dac dac{};
    views.at_present(3, screen, dac);
    EXPECT_FALSE(views.has_scene());
}

TEST(ViewerViews, TheKeysOneToSixOpenTheViewsInOrder) {
    const ViewerKey keys[] = {ViewerKey::digit_1, ViewerKey::digit_2, ViewerKey::digit_3,
                              ViewerKey::digit_4, ViewerKey::digit_5, ViewerKey::digit_6};
    const char* names[] = {"palette", "texture", "depth", "mesh", "chip", "tracker"};
    for (int i = 0; i < machine_view_count; ++i) {
        const ViewerAction action = viewer_action({.key = keys[i]});
        ASSERT_TRUE(machine_view_of(action).has_value()) << i;
        EXPECT_EQ(*machine_view_of(action), machine_views[static_cast<std::size_t>(i)]);
        EXPECT_STREQ(machine_view_name(machine_views[static_cast<std::size_t>(i)]), names[i]);
        EXPECT_FALSE(moves_in_time(action));
        EXPECT_FALSE(acts_on_repeat(action));
        // With Ctrl or Alt the key is the desktop's.
        EXPECT_EQ(viewer_action({.key = keys[i], .alt = true}), ViewerAction::none);
        EXPECT_EQ(viewer_action({.key = keys[i], .ctrl_or_meta = true}), ViewerAction::none);
    }
    EXPECT_FALSE(machine_view_of(ViewerAction::pause).has_value());
    EXPECT_FALSE(machine_view_of(ViewerAction::step_forward).has_value());
}

// The scenes' pictures are taken only while a view of them is open (at each present, or on opening
// one while the core still stands in a present's call); what the next frame starts from is told at
// every present all the same.
TEST(ViewerViews, TheCoreIsAskedOnlyForWhatIsOpen) {
    struct Case {
        View view;
        bool scene, song;
    };
    const Case cases[] = {
        {View::palette, true, false}, {View::texture, true, false}, {View::depth, true, false},
        {View::mesh, true, false},    {View::chip, false, false},   {View::tracker, false, true},
    };
    const Vram screen{};
    const Dac dac{};
    for (const Case& c : cases) {
        SCOPED_TRACE(machine_view_name(c.view));
        CountingViews core;
        ViewerViews views(&core);
        views.at_present(0, screen, dac);
        EXPECT_EQ(core.scenes, 0);
        views.toggle(c.view, true);  // still in present 0: its picture
        EXPECT_EQ(core.scenes, c.scene ? 1 : 0);
        views.left_present();
        views.at_present(1, screen, dac);
        views.left_present();
        views.at_present(2, screen, dac);
        EXPECT_EQ(core.scenes, c.scene ? 3 : 0);
        EXPECT_EQ(views.has_scene(), c.scene);
        if (c.scene) {
            EXPECT_EQ(views.scene().present, 2u);
        }
        EXPECT_EQ(core.presents, 3);
        EXPECT_EQ(core.songs, c.song ? 1 : 0);
        // Closed and opened again on the same present: the picture it has is that present's.
        views.toggle(c.view, true);
        views.toggle(c.view, true);
        EXPECT_EQ(core.scenes, c.scene ? 3 : 0);
        EXPECT_EQ(core.songs, c.song ? 1 : 0) << "the song is read once";
        views.close_all();
        views.left_present();
        views.at_present(3, screen, dac);
        EXPECT_EQ(core.scenes, c.scene ? 3 : 0);
        EXPECT_EQ(core.presents, 4);
        // Opened after the core has left the present (the credits): nothing to take until the next.
        views.left_present();
        views.toggle(c.view, true);
        EXPECT_EQ(core.scenes, c.scene ? 3 : 0);
        views.close_all();
        // Nor after a seek, before the moment's frame is out.
        views.at_present(4, screen, dac);
        views.sought();
        views.toggle(c.view, true);
        EXPECT_EQ(core.scenes, c.scene ? 3 : 0);
        EXPECT_EQ(core.seeks, 1);
    }
}

TEST(PaletteEntryAt, CellEdgesCornersAndOnePast) {
    struct Case {
        int x, y, w, h;
        int entry;
    };
    const Case cases[] = {
        // As drawn, 16 pixels a swatch.
        {0, 0, 256, 256, 0},
        {15, 0, 256, 256, 0},
        {16, 0, 256, 256, 1},
        {0, 15, 256, 256, 0},
        {0, 16, 256, 256, 16},
        {15, 15, 256, 256, 0},
        {16, 16, 256, 256, 17},
        {255, 0, 256, 256, 15},
        {0, 255, 256, 256, 240},
        {255, 255, 256, 256, 255},
        {240, 240, 256, 256, 255},
        {239, 239, 256, 256, 238},
        {256, 0, 256, 256, -1},
        {0, 256, 256, 256, -1},
        {-1, 0, 256, 256, -1},
        {0, -1, 256, 256, -1},
        {256, 256, 256, 256, -1},
        // Stretched: 480 wide, 30 a swatch; 120 high, 7.5 a swatch.
        {29, 7, 480, 120, 0},
        {30, 7, 480, 120, 1},
        {29, 8, 480, 120, 16},
        {479, 119, 480, 120, 255},
        {480, 119, 480, 120, -1},
        {479, 120, 480, 120, -1},
        // Nothing drawn.
        {0, 0, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(palette_entry_at(c.x, c.y, c.w, c.h), c.entry) << c.x << "," << c.y << " of " << c.w << "x" << c.h;
}

TEST(PaletteEntryText, IndexAndTheDacsSixBits) {
    Dac dac{};
    dac[0] = 1;
    dac[1] = 2;
    dac[2] = 3;
    dac[3 * 255] = 63;
    dac[3 * 255 + 1] = 0;
    dac[3 * 255 + 2] = 62;
    EXPECT_EQ(palette_entry_text(dac, 0), "entry 0: r 1 g 2 b 3");
    EXPECT_EQ(palette_entry_text(dac, 255), "entry 255: r 63 g 0 b 62");
    EXPECT_EQ(palette_entry_text(dac, 1), "entry 1: r 0 g 0 b 0");
    EXPECT_EQ(palette_entry_text(dac, -1), "");
    EXPECT_EQ(palette_entry_text(dac, 256), "");
}

// The sample the sequencer moves to step k at, on the tick grid from a music started at tick `first`.
uint64_t step_at(uint64_t first, uint64_t k) { return tick_position(first + 4 * k + 3, Opl2::sample_rate); }

TEST(HeardSteps, TheLastStepAtOrBeforeTheSample) {
    HeardSteps steps;
    constexpr uint64_t first = 100;
    // Four ticks a step, as the sequencer goes; only the ticks that move it count.
    for (uint64_t tick = first; tick < first + 4 * 300; ++tick) {
        const uint64_t k = (tick - first + 1) / 4;  // steps sounded by the end of this tick
        steps.ticked(tick_position(tick, Opl2::sample_rate), song_position_after(static_cast<int>(k) - 1));
    }
    struct Case {
        uint64_t sample;
        int heard;
    };
    const Case cases[] = {
        {0, -1},
        {step_at(first, 0) - 1, -1},
        {step_at(first, 0), 0},
        {step_at(first, 0) + 1, 0},
        {step_at(first, 1) - 1, 0},
        {step_at(first, 1), 1},
        {step_at(first, 255), 255},
        {step_at(first, 256) - 1, 255},
        {step_at(first, 256), 0},  // round again
        {step_at(first, 260), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(steps.heard_at(c.sample), c.heard) << c.sample;
}

TEST(HeardSteps, KeepsTheNewestAndRestartsAtASeek) {
    HeardSteps steps(4);
    for (int k = 0; k < 20; ++k) steps.ticked(1000 * static_cast<uint64_t>(k + 1), song_position_after(k));
    // Older than the newest kept: the oldest step still known.
    EXPECT_EQ(steps.heard_at(20'000), 19);
    EXPECT_EQ(steps.heard_at(19'999), 18);
    EXPECT_GE(steps.heard_at(0), 11);
    EXPECT_LE(steps.heard_at(0), 15);
    steps.restart(song_position_after(40), 40);
    EXPECT_EQ(steps.heard_at(0), 40);
    EXPECT_EQ(steps.heard_at(1'000'000), 40);
    steps.ticked(5000, song_position_after(40));  // no move
    EXPECT_EQ(steps.heard_at(5000), 40);
    steps.ticked(6000, song_position_after(41));
    EXPECT_EQ(steps.heard_at(5999), 40);
    EXPECT_EQ(steps.heard_at(6000), 41);
}

// Through the shared part, as the window's sound notes its ticks: the row heard is the step at the
// sample the device plays, behind what the core has rendered.
TEST(ViewerViews, TheTrackerFollowsTheSampleHeard) {
    CountingViews core;
    ViewerViews views(&core);
    views.toggle(View::tracker, true);
    EXPECT_EQ(views.song().steps[0][1], 7);
    constexpr uint64_t first = 40;
    for (uint64_t tick = first; tick < first + 4 * 12; ++tick) {
        core.position = song_position_after(static_cast<int>((tick - first + 1) / 4) - 1);
        views.note_tick(tick_position(tick, Opl2::sample_rate));
    }
    const uint64_t rendered = tick_position(first + 4 * 12, Opl2::sample_rate);
    struct Case {
        uint64_t behind;  // samples the device plays behind the rendered sound
        int heard;
    };
    const Case cases[] = {
        {0, 11},
        {rendered - step_at(first, 11), 11},
        {rendered - step_at(first, 11) + 1, 10},
        {rendered - step_at(first, 3), 3},
        {rendered - step_at(first, 3) + 1, 2},
        {rendered - step_at(first, 0) + 1, -1},
    };
    for (const Case& c : cases) {
        const uint64_t before = views.changes();
        views.hear(rendered - c.behind);
        EXPECT_EQ(views.song().heard_step, c.heard) << c.behind;
        views.hear(rendered - c.behind);
        EXPECT_EQ(views.changes(), views.changes() == before ? before : before + 1);
    }
    // A seek: the step the core stands at, until the next tick moves on.
    core.position = song_position_after(99);
    views.sought();
    EXPECT_EQ(core.seeks, 1);
    views.hear(0);
    EXPECT_EQ(views.song().heard_step, 99);
    core.position = song_position_after(100);
    views.note_tick(500'000);
    views.hear(499'999);
    EXPECT_EQ(views.song().heard_step, 99);
    views.hear(500'000);
    EXPECT_EQ(views.song().heard_step, 100);
}

TEST(HeardSample, BehindTheBufferFilledUntilItPlaysOut) {
    constexpr uint64_t rate = 50'000;  // a sample each 20'000 ns
    // Filled from sample 10000 at 1 ms, a buffer of 1024 behind.
    constexpr HeardClock filled{
        .filled_from = 10'000, .filled_ns = 1'000'000, .lead = 1024, .rate = rate, .moving = true};
    HeardClock early = filled;  // less sound so far than the lead
    early.filled_from = 500;
    early.filled_ns = 0;
    HeardClock still = filled;  // paused, or just put at a moment
    still.moving = false;
    struct Case {
        HeardClock clock;
        uint64_t now_ns;
        uint64_t heard;
    };
    const Case cases[] = {
        {filled, 1'000'000, 8976},    {filled, 1'019'999, 8976},
        {filled, 1'020'000, 8977},    {filled, 21'460'000, 9999},
        {filled, 21'480'000, 10'000}, {filled, 90'000'000, 10'000},
        {filled, 999'999, 8976},      {early, 0, 0},
        {early, 20'000, 1},           {early, 10'000'000, 500},
        {early, 90'000'000, 500},     {still, 1'000'000, 10'000},
        {still, 90'000'000, 10'000},
    };
    for (const Case& c : cases) EXPECT_EQ(heard_sample(c.clock, c.now_ns), c.heard) << c.now_ns;
}

// A chip whose channel 0 says which block it was kept at: its F-number is the block's number.
Opl2 chip_numbered(uint16_t number) {
    Opl2 chip;
    chip.write(0xA0, static_cast<uint8_t>(number & 0xFF));
    chip.write(0xB0, static_cast<uint8_t>((number >> 8) & 3));
    int16_t sample = 0;
    chip.render(&sample, 1);
    return chip;
}

// The chip heard is the one kept at the latest block start not after the sample: none before the first,
// each start itself, one sample before the next, long after the last; the oldest goes once the ring
// is full, and nothing is kept across a jump.
TEST(KeptVoices, TheLatestStartAtOrBeforeTheSampleHeard) {
    KeptVoices kept;
    EXPECT_EQ(kept.heard_at(0), nullptr);
    EXPECT_EQ(kept.heard_at(UINT64_MAX - 1), nullptr);
    for (uint16_t block = 1; block <= 3; ++block) kept.keep(chip_numbered(block), 1024u * block);
    struct Case {
        uint64_t sample;
        int block;  // 0: none
    };
    const Case cases[] = {{0, 0}, {1023, 0}, {1024, 1}, {2047, 1}, {2048, 2}, {3071, 2}, {3072, 3}, {99999, 3}};
    for (const Case& c : cases) {
        const ChipPicture* heard = kept.heard_at(c.sample);
        if (c.block == 0) {
            EXPECT_EQ(heard, nullptr) << c.sample;
            continue;
        }
        ASSERT_NE(heard, nullptr) << c.sample;
        EXPECT_EQ(heard->sample, 1024u * static_cast<uint64_t>(c.block)) << c.sample;
        EXPECT_EQ(heard->voices[0].fnumber, c.block) << c.sample;
    }
    // The ring holds the newest blocks: after blocks 4 to 17, block 1 is gone and block 2 the oldest.
    for (uint16_t block = 4; block <= KeptVoices::blocks + 1; ++block) kept.keep(chip_numbered(block), 1024u * block);
    EXPECT_EQ(kept.heard_at(1024), nullptr);
    ASSERT_NE(kept.heard_at(2048), nullptr);
    EXPECT_EQ(kept.heard_at(2048)->voices[0].fnumber, 2);
    kept.forget();
    EXPECT_EQ(kept.heard_at(UINT64_MAX - 1), nullptr);
}

// The picture of a chip is every channel as the chip has it.
TEST(ChipPicture, EveryChannelAsTheChipHasIt) {
    const Opl2 chip = chip_numbered(0x2A5);
    const ChipPicture picture = chip_picture(chip, 77);
    EXPECT_EQ(picture.sample, 77u);
    for (int k = 0; k < opl2_channels; ++k) EXPECT_EQ(picture.voices[static_cast<std::size_t>(k)], chip.voice(k)) << k;
    EXPECT_EQ(picture.voices[0].fnumber, 0x2A5);
    EXPECT_EQ(picture.voices[1].fnumber, 0);
}

TEST(TrackerWindow, TheHeardRowInTheMiddleAndTheEndsHeld) {
    SongPicture song;
    struct Case {
        int heard;
        int first_row, last_row;
    };
    // 20 rows: the heading's 3 lines and 17 steps.
    const Case cases[] = {{-1, 0, 16},    {0, 0, 16},      {8, 0, 16},      {9, 1, 17},
                          {100, 92, 108}, {247, 239, 255}, {248, 239, 255}, {255, 239, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        song.heard_step = c.heard;
        const std::string full = tracker_view(song);
        const std::string cut = tracker_window(full, 20);
        EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 20);
        char first[16], last[16], after[16];
        std::snprintf(first, sizeof first, " %03d ", c.first_row);
        std::snprintf(last, sizeof last, " %03d ", c.last_row);
        std::snprintf(after, sizeof after, " %03d ", c.last_row + 1);
        EXPECT_NE(cut.find(first), std::string::npos) << cut;
        EXPECT_NE(cut.find(last), std::string::npos) << cut;
        if (c.last_row < 255) {
            EXPECT_EQ(cut.find(after), std::string::npos) << cut;
        }
        EXPECT_EQ(cut.find('>') != std::string::npos, c.heard >= 0);
        EXPECT_EQ(cut.substr(0, cut.find('\n')), full.substr(0, full.find('\n')));
    }
}

}  // namespace

namespace {

TEST(TextLines, EachLineWithoutItsEnd) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}}, {"a", {"a"}}, {"a\n", {"a"}}, {"a\nb", {"a", "b"}}, {"a\n\nb\n", {"a", "", "b"}}, {"\n", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(text_lines(c.text), c.lines) << c.text;
}

// Without a sound device nothing lags: the step shown is the one the core stands at.
TEST(ViewerViews, WithoutSoundTheStepRendered) {
    CountingViews core;
    ViewerViews views(&core);
    views.toggle(View::tracker, true);
    views.hear_as_rendered();
    EXPECT_EQ(views.song().heard_step, -1);
    for (const int step : {0, 1, 2, 255, 0, 7}) {
        core.position = song_position_after(step);
        views.hear_as_rendered();
        EXPECT_EQ(views.song().heard_step, step);
        views.hear_as_rendered();
        EXPECT_EQ(views.song().heard_step, step);
    }
}

}  // namespace
