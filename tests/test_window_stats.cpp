// The live window's figures: which frames count as late, and the --stats line they make.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "backends/window/window_stats.h"

namespace {

// These tests feed WindowStats hand-made nanosecond times, so all but the last give the same
// figures on every run. Frames go in as pairs, frame_presented and then frame_shown with the same
// deadline, and the counters they leave are checked directly or through the text of report(). What
// the object doesn't gather itself, such as resyncs and ticks, is handed to report() as its
// argument. The last test alone reads a real clock, and so compares measured times without
// expecting an exact value.
constexpr uint64_t ms_ns = 1'000'000;
constexpr uint64_t start_ns = 5'000 * ms_ns;

TEST(WindowStats, LatenessCountsFromTheSecondPresentOnAndOnlyWhenPaced) {
    struct Shown {
        uint64_t late_ns;
    };
    struct Case {
        const char* name;
        uint32_t fps;
        std::vector<Shown> frames;
        uint64_t worst_late_ns, missed;
    };
    // At 70 fps a frame lasts 1'000'000'000 / 70 = 14'285'714 ns, rounded down. Lateness of
    // exactly that raises the worst figure but not missed; one nanosecond more counts as missed.
    // The 3 ms frame after it shows that a smaller lateness leaves the worst figure alone.
    const Case cases[] = {
        {"the first present sets the pace", 70, {{500 * ms_ns}}, 0, 0},
        {"on time", 70, {{0}, {0}, {0}}, 0, 0},
        {"a frame late is not yet missed", 70, {{0}, {14'285'714}}, 14'285'714, 0},
        {"more than a frame late is", 70, {{0}, {14'285'715}, {3 * ms_ns}}, 14'285'715, 1},
        {"unpaced frames are never late", 0, {{0}, {900 * ms_ns}}, 0, 0},
    };
    for (const Case& c : cases) {
        WindowStats stats;
        stats.target_fps = c.fps;
        uint64_t deadline_ns = start_ns;
        for (const Shown& frame : c.frames) {
            stats.frame_presented(deadline_ns);
            stats.frame_shown(deadline_ns, deadline_ns + frame.late_ns);
            // The 20 ms step needn't match the target rate: lateness is taken against the deadline
            // passed in, not against the previous frame.
            deadline_ns += 20 * ms_ns;
        }
        EXPECT_EQ(stats.worst_late_ns, c.worst_late_ns) << c.name;
        EXPECT_EQ(stats.missed, c.missed) << c.name;
        EXPECT_EQ(stats.presents, c.frames.size()) << c.name;
        EXPECT_EQ(stats.paced_presents, c.frames.size()) << c.name;
    }
}

TEST(WindowStats, ARunWithNothingMeasuredReportsZeroesNotNaN) {
    const WindowStats stats;
    EXPECT_EQ(stats.report({}),
              "brindlex live: 0 presents, 0 shown (0.00 ms each, ?), 0.00 fps (target 0), worst 0.00 ms late, "
              "0 missed, 0 resyncs; sound none, 0 callbacks of 1024 samples, 0 late, mean 0.000 ms, worst 0.000 ms; "
              "0 ticks; text mode no; credits wait 0.000 s, cpu 0.0%; ended\n");
}

// A run that reaches the credits on the song's first step waits a moment only; the process's CPU time
// over that moment is no share of anything.
TEST(WindowStats, AWaitTooShortToMeasureShowsNoCpuShare) {
    struct Case {
        uint64_t wait_ns, cpu_ns;
        const char* shown;
    };
    // The 99 ms row would be 100% if it were worked out, so its 0.0% shows the cut-off; at 100 ms
    // the share is 5 / 100.
    const Case cases[] = {{1 * ms_ns, 12 * ms_ns, "cpu 0.0%"},
                          {99 * ms_ns, 99 * ms_ns, "cpu 0.0%"},
                          {100 * ms_ns, 5 * ms_ns, "cpu 5.0%"}};
    for (const Case& c : cases) {
        WindowStats stats;
        stats.credits_wait_ns = c.wait_ns;
        stats.credits_wait_cpu_ns = c.cpu_ns;
        const std::string line = stats.report({});
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    }
}

TEST(WindowStats, ReportOfAPacedRun) {
    WindowStats stats;
    stats.target_fps = 70;
    stats.video = "x11 opengl";
    stats.sound = "pulseaudio";
    // 71 presents one seventieth of a second apart: 70 frame times in one second.
    for (uint64_t n = 0; n <= 70; ++n) {
        // Multiplying before dividing keeps rounding from adding up: n = 70 lands exactly one
        // second after the start, hence 70.00 fps.
        const uint64_t due_ns = start_ns + n * 1'000'000'000 / 70;
        stats.frame_presented(due_ns);
        stats.frame_shown(due_ns, due_ns + (n == 9 ? 2 * ms_ns : 0));
    }
    // Two pushes average (3 + 1) / 2 = 2.00 ms, the two callbacks below (1 + 3) / 2 = 2.000 ms,
    // and the CPU share is 50 / 2000 = 2.5%.
    stats.picture_pushed(3 * ms_ns);
    stats.picture_pushed(1 * ms_ns);
    stats.audio.count(1 * ms_ns, false);
    stats.audio.count(3 * ms_ns, true);
    stats.credits_wait_ns = 2'000 * ms_ns;
    stats.credits_wait_cpu_ns = 50 * ms_ns;
    const std::string line = stats.report({.resyncs = 1, .ticks_heard = 46, .reached_text_mode = true, .quit = true});
    EXPECT_EQ(line,
              "brindlex live: 71 presents, 2 shown (2.00 ms each, x11 opengl), 70.00 fps (target 70), worst 2.00 ms "
              "late, 0 missed, 1 resyncs; sound pulseaudio, 2 callbacks of 1024 samples, 1 late, mean 2.000 ms, "
              "worst 3.000 ms; 46 ticks; text mode yes; credits wait 2.000 s, cpu 2.5%; quit\n");
}

TEST(WindowStats, TheCreditsWaitIsMeasuredOnce) {
    WindowStats stats;
    stats.credits_wait_ended();  // the timer removed without a wait: nothing to measure
    EXPECT_EQ(stats.credits_wait_ns, 0u);
    stats.credits_wait_began();
    // Without the sleep both clock readings could be equal, and the check for more than zero could
    // fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stats.credits_wait_ended();
    const uint64_t measured_ns = stats.credits_wait_ns;
    EXPECT_GT(measured_ns, 0u);
    stats.credits_wait_ended();
    EXPECT_EQ(stats.credits_wait_ns, measured_ns);
}

}  // namespace
