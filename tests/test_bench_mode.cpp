// The benchmark mode: whole runs one after another in one process, checked to be the same run.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "backends/bench/bench_backend.h"
#include "formats/frame_hash.h"
#include "platform/platform.h"
#include "support/child.h"

namespace {

// Trailing newlines go first, so "a\nb\n" gives "b" and not the empty text after the final
// newline. Text without a newline comes back whole.
std::string last_line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const std::size_t start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

TEST(BenchMode, TwoRunsAgreeAndTheLastLineGivesTheWholeRun) {
    const ChildResult r = run_program({BRINDLEX_BINARY, "--bench", "--repeat", "2", "--seed", "4242"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The speed depends on the machine, so only the form of the line is checked; regex_match needs
    // the whole line to fit. The frame counts below are exact.
    EXPECT_TRUE(std::regex_match(last_line(r.out), std::regex("whole run: [0-9]+ fps \\(median of 2\\)"))) << r.out;
    EXPECT_NE(r.out.find("intro 315, main scene 2340"), std::string::npos) << r.out;
}

BenchRun run_of(std::vector<uint64_t> frames, uint64_t chip = 0, uint64_t text = 0) {
    BenchRun run;
    run.frame_hashes = std::move(frames);
    run.chip_hash = chip;
    run.text_hash = text;
    return run;
}

// Each case departs from the first run in one thing. Frames are numbered from 0, so a change to
// the second hash is "frame 1"; where the lengths differ, the shared frames agree and the count is
// what gets named.
TEST(BenchMode, FirstDifferenceNamesWhatDiffers) {
    const BenchRun first = run_of({1, 2, 3}, 9, 8);
    struct Case {
        BenchRun other;
        std::string want;
    };
    const Case cases[] = {
        {run_of({1, 2, 3}, 9, 8), ""},
        {run_of({1, 5, 3}, 9, 8), "frame 1 differs"},
        {run_of({1, 2}, 9, 8), "2 frames instead of 3"},
        {run_of({1, 2, 3, 4}, 9, 8), "4 frames instead of 3"},
        {run_of({1, 2, 3}, 7, 8), "the chip writes differ"},
        {run_of({1, 2, 3}, 9, 7), "the text differs"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_difference(first, c.other), c.want);
}

// Every byte of the frame hash counts, the first and last ones most closely watched.
TEST(BenchMode, HashSeesAChangeAnywhereInTheFrame) {
    std::vector<uint8_t> frame(64000 + 7, 0x5A);
    const uint64_t plain = hash64(frame.data(), frame.size());
    for (std::size_t at = 0; at < frame.size(); at += at < 64 || at > frame.size() - 64 ? 1 : 997) {
        frame[at] ^= 1;
        EXPECT_NE(hash64(frame.data(), frame.size()), plain) << "byte " << at;
        // Flipping the same bit back restores the frame, so each pass differs from the plain one
        // by a single bit.
        frame[at] ^= 1;
    }
    // The remaining bytes are unchanged here, so the hash has to depend on the length too.
    EXPECT_NE(hash64(frame.data(), frame.size() - 1), plain) << "length";
}

// A "demo" that draws its run number: the second run differs, which the mode reports and fails on.
TEST(BenchMode, ARunThatDiffersFromTheFirstFailsTheBench) {
    const ChildResult r = run_in_child([](FILE*) {
        int runs = 0;
        const auto demo = [&runs] {
            platform.display->switch_to_graphics_mode();
            for (int frame = 0; frame < 3; ++frame) {
                // Only the last frame carries the run number: 0 in the first run, 1 in the second.
                // Frames 0 and 1 agree, so the message must name frame 2, counting runs from 1 but
                // frames from 0.
                platform.display->screen_memory()[100] = static_cast<uint8_t>(frame == 2 ? runs : 0);
                platform.display->frame_presented();
            }
            ++runs;
            return 0;
        };
        return run_bench(
            BenchOptions{.repeat = 3, .timing = {}}, [] {}, demo);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brindlex: --bench: run 2 is not the same as run 1: frame 2 differs\n");
    // A failed comparison must leave no figures on standard output.
    EXPECT_EQ(r.out, "");
}

}  // namespace
