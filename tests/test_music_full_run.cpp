// A whole run_demo() at 70 presents a second must make exactly the golden chip writes, each on
// its tick.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "music/sequencer.h"
#include "base/data_files.h"
#include "backends/test/test_backend.h"
#include "run/run.h"
#include "support/core_fixture.h"

namespace {

// The two counts give 315 + 2340 = 2655 presents for a whole run. The first is also the frame
// number at whose time the set-up writes must fall.
constexpr uint64_t intro_presents = 315;
constexpr uint64_t main_presents = 2340;
// Seven voices of 15 writes each make 105, and the stop adds one key-off for each of the seven
// channels. golden_layout() cuts the stream at these two counts, so they must follow any change in
// the writes.
constexpr int setup_writes = 105;
constexpr int stop_writes = 7;

// A file that cannot be opened gives an empty string, not an error, so the test checks the golden
// text for emptiness before it compares.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void put_write(std::string& out, const ChipWrite& w) {
    char line[16];
    std::snprintf(line, sizeof line, "%02x %02x\n", w.reg, w.value);
    out += line;
}

// The writes of a run in the golden layout, or a line starting "!" that says what was wrong.
std::string golden_layout(const TestBackend& b) {
    const auto& writes = b.chip_writes;
    const VirtualClock& clock = b.clock;
    // Problems come back as text, not as a failed assertion, so the final comparison with the
    // golden file fails and prints the reason.
    if (b.presents.size() != intro_presents + main_presents) return "! presents: " + std::to_string(b.presents.size());
    // The times are read from writes[0] and from writes.size() - stop_writes, so a stream shorter
    // than 112 entries has to leave here.
    if (writes.size() < setup_writes + stop_writes) return "! too few writes";
    const uint64_t start = writes[0].time;
    if (start != clock.frame_time(intro_presents)) return "! music_start not after the intro's presents";
    // The first tick heard is the next on the grid; step j sounds on tick first + 3 + 4j.
    const uint64_t first = start / clock.tick_time(1) + 1;
    // Three ticks only count and the fourth plays, hence first + 3 for step 0.
    const uint64_t step0 = clock.tick_time(first + 3);
    const uint64_t period = clock.tick_time(4);
    std::string out = "# start\n";
    std::size_t i = 0;
    for (; i < setup_writes; ++i) {
        if (writes[i].time != start) return "! set-up writes spread over time";
        put_write(out, writes[i]);
    }
    const std::size_t stop_at = writes.size() - stop_writes;
    uint64_t steps = 0;
    while (i < stop_at) {
        const uint64_t t = writes[i].time;
        // The times are unsigned: a write before step0 would wrap in the subtraction, so that
        // comparison comes first.
        if (t < step0 || (t - step0) % period != 0) return "! write " + std::to_string(i) + " off the step grid";
        const uint64_t step = (t - step0) / period;
        // Steps that wrote nothing still get their heading. If step 1 was the last one printed and
        // the next write belongs to step 5, this prints the headings 2 to 5.
        for (; steps <= step; ++steps) out += "# step " + std::to_string(steps) + "\n";
        // At least one write is taken here, since writes[i] has time t itself, so the outer loop
        // moves on.
        for (; i < stop_at && writes[i].time == t; ++i) put_write(out, writes[i]);
    }
    const uint64_t stop = writes[stop_at].time;
    if (stop < step0 || (stop - step0) % period != 0) return "! music_stop off the step grid";
    // Silent steps between the last note and the stop, including the step the stop falls on, have
    // no write to bring out their headings.
    for (; steps <= (stop - step0) / period; ++steps) out += "# step " + std::to_string(steps) + "\n";
    out += "# stop\n";
    for (; i < writes.size(); ++i) {
        if (writes[i].time != stop) return "! stop writes spread over time";
        put_write(out, writes[i]);
    }
    return out;
}

}  // namespace

using MusicFullRun = CoreTest;

TEST_F(MusicFullRun, RunDemoMakesTheGoldenWritesOnTheirTicks) {
    const std::string golden = read_text(FIXTURE_DIR "/oracle/music-257-steps.txt");
    ASSERT_FALSE(golden.empty());
    TestBackend backend;
    backend.attach();
    backend.seconds = 1;
    data_directory = FIXTURE_DIR "/oracle";
    EXPECT_EQ(run_demo(), 0);
    EXPECT_EQ(golden_layout(backend), golden);
}
