// The sequencer on virtual time: set-up, the tick divider, the song's wrap, the stop,
// and the whole write stream of a run against the golden file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "backends/test/test_backend.h"
#include "base/data_files.h"
#include "music/music_state.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "support/backend_fixture.h"

using Writes = std::vector<std::pair<int, int>>;

// Starts each test with reset music state and a song built from no bytes, which is blocks of 0 and
// holds throughout, so a test hears just the notes it places with set_step(). Tests either let
// idle() bring ticks through the installed handler after music_start(), or call
// timer_tick_handler() themselves.
class SequencerTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        reset_music_state();
        song_from_bytes(nullptr, 0);
    }
    // Takes the tick handler off the timer even when a test ended early, before its own
    // music_stop().
    void TearDown() override { platform.timer->remove(); }
    // With from set to the count after music_start(), the 105 set-up writes are left out and the
    // notes stand alone.
    Writes writes(std::size_t from = 0) const {
        Writes out;
        for (std::size_t i = from; i < backend.chip_writes.size(); ++i)
            out.emplace_back(backend.chip_writes[i].reg, backend.chip_writes[i].value);
        return out;
    }
    // Channels count from 1 here but from 0 in song_steps. Each step is a pair of bytes, block
    // then note, so step 255 lies at 510 and 511.
    void set_step(int step, int channel, int block, int note) {
        song_steps[channel - 1][2 * step] = static_cast<uint8_t>(block);
        song_steps[channel - 1][2 * step + 1] = static_cast<uint8_t>(note);
    }
};

// The header is filled in the order sustain, release, attack, decay, waveform, as the expected
// bytes below show. The values differ from channel to channel, so mixed-up channels or fields
// would show.
TEST_F(SequencerTest, StartProgramsSevenVoicesIn105Writes) {
    for (int k = 0; k < song_channels; ++k) {
        channel_headers[k] =
            ChannelHeader{static_cast<uint8_t>(k), static_cast<uint8_t>(k + 1), static_cast<uint8_t>(15 - k),
                          static_cast<uint8_t>(k + 2), static_cast<uint8_t>(k % 4)};
    }
    music_start();
    ASSERT_EQ(backend.chip_writes.size(), 105u);
    const Writes all = writes();
    const int modulators[7] = {0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11};
    for (int k = 0; k < song_channels; ++k) {
        const int m = modulators[k];
        // For k = 1, attack 14 and decay 3 give 0xE3, and sustain 1 and release 2 give 0x12.
        const int ad = (16 * (15 - k) + k + 2) & 0xFF;
        const int sr = (16 * k + k + 1) & 0xFF;
        // The voice set-up first writes the fixed values 0xF0 and 0x77, and the header's own
        // values then overwrite them in the same registers. The header writes must therefore come
        // last.
        const Writes expected = {{0x20 + m, 0x01},  {0x40 + m, 0x10},  {0x60 + m, 0xF0}, {0x80 + m, 0x77},
                                 {0x23 + m, 0x01},  {0x43 + m, 0x00},  {0x63 + m, 0xF0}, {0x83 + m, 0x77},
                                 {0xE0 + m, k % 4}, {0xE3 + m, k % 4}, {0xB1 + k, 0x11}, {0x60 + m, ad},
                                 {0x63 + m, ad},    {0x80 + m, sr},    {0x83 + m, sr}};
        // Each channel has a block of 15 writes, so channel k + 1 starts at 15 x k.
        EXPECT_EQ(Writes(all.begin() + 15 * k, all.begin() + 15 * (k + 1)), expected) << "channel " << k + 1;
    }
    // All set-up writes come before the handler exists.
    ASSERT_FALSE(backend.events.empty());
    EXPECT_EQ(backend.events.back().kind, TestEvent::Kind::install);
    for (const ChipWrite& w : backend.chip_writes) EXPECT_EQ(w.time, 0u);
}

// The divider counts ticks 1 to 3, and the fourth plays the step, sets the divider back to 0 and
// moves the position on by 2, the size of one block and note pair.
TEST_F(SequencerTest, FirstThreeTicksOnlyCount) {
    set_step(0, 1, 4, 0);
    music_start();
    const std::size_t setup = backend.chip_writes.size();
    for (int tick = 1; tick <= 3; ++tick) {
        backend.idle();
        EXPECT_EQ(backend.chip_writes.size(), setup) << "tick " << tick;
        EXPECT_EQ(song_position.load(), 0) << "tick " << tick;
        EXPECT_EQ(tick_divider, tick);
    }
    backend.idle();
    EXPECT_EQ(writes(setup), (Writes{{0xB1, 0x11}, {0xA1, 0x6B}, {0xB1, 0x31}}));
    EXPECT_EQ(song_position.load(), 2);
    EXPECT_EQ(tick_divider, 0);
}

// The notes are placed for channels 7, 2 and 5 but must come out in channel order, with the hold
// on channel 5 leaving no trace. Calling the handler without music_start() keeps set-up writes out
// of the list. The second group of four ticks plays step 1, which is holds only, and still moves
// the position.
TEST_F(SequencerTest, StepPlaysChannelsInOrderAndAllHoldsWriteNothing) {
    set_step(0, 7, 1, 2);
    set_step(0, 2, 3, 4);
    set_step(0, 5, 0, 12);
    for (int i = 0; i < 4; ++i) timer_tick_handler();
    EXPECT_EQ(writes(), (Writes{{0xB2, 0x11}, {0xA2, 0xCA}, {0xB2, 0x2D}, {0xB7, 0x11}, {0xA7, 0x98}, {0xB7, 0x25}}));
    backend.chip_writes.clear();
    for (int i = 0; i < 4; ++i) timer_tick_handler();
    EXPECT_TRUE(backend.chip_writes.empty());
    EXPECT_EQ(song_position.load(), 4);
}

// 510 is the byte position of step 255, the last one. It has to play before the position goes back
// to 0, and the next group of ticks then plays step 0. The two notes are on different channels, so
// the writes show which step was heard.
TEST_F(SequencerTest, Position510WrapsToStep0) {
    set_step(255, 3, 2, 7);
    set_step(0, 4, 5, 1);
    song_position.store(510);
    for (int i = 0; i < 4; ++i) timer_tick_handler();
    EXPECT_EQ(song_position.load(), 0);
    EXPECT_EQ(writes(), (Writes{{0xB3, 0x11}, {0xA3, 0x20}, {0xB3, 0x2A}}));
    backend.chip_writes.clear();
    for (int i = 0; i < 4; ++i) timer_tick_handler();
    EXPECT_EQ(song_position.load(), 2);
    EXPECT_EQ(writes(), (Writes{{0xB4, 0x11}, {0xA4, 0x81}, {0xB4, 0x35}}));
}

// An odd position would read notes as blocks and blocks as notes. Over 2048 ticks the position
// follows 2 x (tick / 4): it is 510 at tick 1023 and back to 0 at tick 1024.
TEST_F(SequencerTest, PositionStaysEvenThroughTwoPasses) {
    music_start();
    for (int tick = 1; tick <= 4 * 2 * song_step_count; ++tick) {
        backend.idle();
        const uint16_t p = song_position.load();
        EXPECT_EQ(p, (2 * (tick / 4)) % 512) << "tick " << tick;
    }
}

// Six ticks play one step and leave the divider part of the way to the next.
TEST_F(SequencerTest, StopRemovesTicksThenKeysOff) {
    for (int k = 0; k < song_channels; ++k) set_step(0, k + 1, 4, k);
    music_start();
    for (int i = 0; i < 6; ++i) backend.idle();
    const std::size_t before = backend.chip_writes.size();
    music_stop();
    EXPECT_EQ(backend.events.back().kind, TestEvent::Kind::remove);
    EXPECT_EQ(
        writes(before),
        (Writes{{0xB1, 0x11}, {0xB2, 0x11}, {0xB3, 0x11}, {0xB4, 0x11}, {0xB5, 0x11}, {0xB6, 0x11}, {0xB7, 0x11}}));
    const uint16_t p = song_position.load();
    // Eight ticks would be two more steps if the handler were still installed; the counts below
    // show that nothing was played or moved after the stop.
    for (int i = 0; i < 8; ++i) backend.idle();
    EXPECT_EQ(backend.chip_writes.size(), before + 7);
    EXPECT_EQ(song_position.load(), p);
}

// The steps mix blocks 0 to 8 with notes 0 to 12, holds included, and the headers hold 255 in each
// field, so overflowing values get a chance to spill into a neighbouring register. The idles cover
// one whole pass of the song, and set-up and stop are checked along with it.
TEST_F(SequencerTest, ChannelsZeroAndEightAreNeverWritten) {
    for (int s = 0; s < song_step_count; ++s)
        for (int c = 1; c <= 7; ++c) set_step(s, c, (s + c) % 9, (s * c) % 13);
    for (auto& h : channel_headers) h = ChannelHeader{255, 255, 255, 255, 255};
    music_start();
    for (int i = 0; i < 4 * song_step_count; ++i) backend.idle();
    music_stop();
    for (const ChipWrite& w : backend.chip_writes) {
        const int reg = w.reg;
        EXPECT_NE(reg, 0xA0);
        EXPECT_NE(reg, 0xA8);
        EXPECT_NE(reg, 0xB0);
        EXPECT_NE(reg, 0xB8);
        // Operators of channels 0 and 8: offsets 0x00, 0x03, 0x12, 0x15.
        if (reg >= 0x20 && reg < 0xA0) {
            // In the groups from 0x20 to 0x9F the low five bits are the operator's offset,
            // whichever group the register is in.
            const int op = reg & 0x1F;
            EXPECT_TRUE(op != 0x00 && op != 0x03 && op != 0x12 && op != 0x15) << std::hex << reg;
        }
        EXPECT_NE(reg, 0x01);
        EXPECT_NE(reg, 0xBD);
        EXPECT_FALSE(reg >= 0xC0 && reg <= 0xC8) << std::hex << reg;
    }
}

// The golden stream, as "# start" / "# step S" / "# stop" sections of "REG VAL" lines.
static std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line is two hex pairs, a space and a newline: 6 characters and the terminator, well within the
// buffer.
static std::string hex_line(const ChipWrite& w) {
    char line[16];
    std::snprintf(line, sizeof line, "%02x %02x\n", w.reg, w.value);
    return line;
}

// Runs the sequencer alone, with the same number of presents before and after the start as the
// whole demo, and rebuilds the golden text from the timed writes.
TEST_F(SequencerTest, FullRunAt70FpsMatchesTheGoldenStream) {
    const std::string golden = read_text(FIXTURE_DIR "/oracle/music-257-steps.txt");
    ASSERT_FALSE(golden.empty());
    data_directory = FIXTURE_DIR "/oracle";
    load_song("song.d01");
    // The directory is global and only load_song() needs it here, so it is cleared at once.
    data_directory.clear();

    for (int i = 0; i < 315; ++i) backend.frame_presented();
    const uint64_t start_time = backend.clock.now;
    music_start();
    // Read after music_start(), so it is the first tick the new handler hears; the step grid below
    // is measured from it.
    const uint64_t first_tick = backend.clock.next_tick;
    // 2340 presents at 70 a second are about 33.4 s, or some 152 steps of 0.2197 s. The position
    // is then near 304, already past 258, so the wait that follows runs on through the wrap until
    // it is 2.
    for (int i = 0; i < 2340; ++i) backend.frame_presented();
    while (!(song_position.load() == 2 || song_position.load() == 258)) backend.idle();
    // Taken before music_stop(), so that the key-offs stay apart from the notes of the last step,
    // which have the same time.
    const std::size_t stop_at = backend.chip_writes.size();
    const uint64_t stop_time = backend.clock.now;
    music_stop();

    // Step j sounds on the fourth tick of its group: tick first_tick + 3 + 4j of the grid.
    std::string ours = "# start\n";
    std::size_t i = 0;
    for (; i < backend.chip_writes.size() && backend.chip_writes[i].time == start_time && i < 105; ++i)
        ours += hex_line(backend.chip_writes[i]);
    int steps = 0;
    while (i < stop_at) {
        const uint64_t t = backend.chip_writes[i].time;
        ASSERT_GT(t, start_time);
        ASSERT_EQ((t - backend.clock.tick_time(first_tick + 3)) % backend.clock.tick_time(4), 0u)
            << "write " << i << " is off the step grid";
        const auto step = static_cast<int>((t - backend.clock.tick_time(first_tick + 3)) / backend.clock.tick_time(4));
        // Prints a heading for each step up to this one, so steps of nothing but holds appear in
        // the text too.
        for (; steps <= step; ++steps) ours += "# step " + std::to_string(steps) + "\n";
        for (; i < stop_at && backend.chip_writes[i].time == t; ++i) ours += hex_line(backend.chip_writes[i]);
    }
    const auto last_step =
        static_cast<int>((stop_time - backend.clock.tick_time(first_tick + 3)) / backend.clock.tick_time(4));
    for (; steps <= last_step; ++steps) ours += "# step " + std::to_string(steps) + "\n";
    ours += "# stop\n";
    for (; i < backend.chip_writes.size(); ++i) {
        EXPECT_EQ(backend.chip_writes[i].time, stop_time);
        ours += hex_line(backend.chip_writes[i]);
    }
    EXPECT_EQ(ours, golden);
    // The 256 steps of the first pass and step 0 of the second. Their headings run from 0 to 256.
    EXPECT_EQ(steps, 257);
    // The wait ended on the tick of the last step, 257 steps of four ticks after the install.
    EXPECT_EQ(stop_time, backend.clock.tick_time(first_tick + 3 + 4 * 256));
    // 257 steps of 2 bytes are 514, which wraps at 512 to 2.
    EXPECT_EQ(song_position.load(), 2);
}

TEST(TickGrid, FourTicksAreOneStepOf219Point7Ms) {
    VirtualClock clock;
    const double step_seconds = static_cast<double>(clock.tick_time(4)) / static_cast<double>(clock.units_per_second());
    // A tick is 65536 counts of a 1193182 Hz clock, so four of them take 262144 / 1193182 = 0.2197
    // s.
    EXPECT_NEAR(step_seconds, 4.0 * 65536.0 / 1193182.0, 1e-12);
    EXPECT_NEAR(step_seconds * 1000.0, 219.70, 0.005);
}
