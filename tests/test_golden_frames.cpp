// Whole runs compared present by present (screen and palette CRCs) with the independent model's record.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "base/data_files.h"
#include "run/core_state.h"
#include "run/run.h"
#include "support/core_fixture.h"

namespace {

std::vector<std::string> run_lines(uint32_t seconds, int64_t escape_from_present) {
    TestBackend backend;
    backend.attach();
    backend.seconds = seconds;
    backend.timing.escape_at = escape_from_present;
    data_directory = FIXTURE_DIR "/oracle";
    EXPECT_EQ(run_demo(), 0);
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < backend.presents.size(); ++n) {
        const PresentRecord& p = backend.presents[n];
        char line[64];
        std::snprintf(line, sizeof line, "%zu %08" PRIx32 " %08" PRIx32, n, p.screen_crc, p.palette_crc);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string explain(const std::string& got, const std::string& want) {
    std::istringstream g(got), w(want);
    std::string gn, gs, gp, wn, ws, wp;
    g >> gn >> gs >> gp;
    w >> wn >> ws >> wp;
    std::string what;
    if (gs != ws) what += " screen " + gs + " (want " + ws + ")";
    if (gp != wp) what += " palette " + gp + " (want " + wp + ")";
    return "present " + wn + ":" + what;
}

void compare_with(const char* file, uint32_t seconds, int64_t escape_from_present) {
    const std::vector<std::string> want = read_lines(std::string(FIXTURE_DIR "/oracle/") + file);
    ASSERT_FALSE(want.empty()) << "no golden lines in " << file;
    const std::vector<std::string> got = run_lines(seconds, escape_from_present);
    const std::size_t common = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_EQ(got[i], want[i]) << "first mismatch with " << file << " at " << explain(got[i], want[i]);
    EXPECT_EQ(got.size(), want.size()) << "presents in the run against lines in " << file;
}

}  // namespace

// The runs share one process, one after another: each starts from the state reset_core_state() gives.
using GoldenFrames = CoreTest;

TEST_F(GoldenFrames, Seed1WithoutEscape) { compare_with("frames-seed1.txt", 1, -1); }

TEST_F(GoldenFrames, Seed4242EscapeFromPresent40) { compare_with("frames-seed4242-esc40.txt", 4242, 40); }

TEST_F(GoldenFrames, Seed4242EscapeFromPresent120) { compare_with("frames-seed4242-esc120.txt", 4242, 120); }

// Only the low 16 bits of the time of day seed the fire.
TEST_F(GoldenFrames, HighBitsOfTheTimeDoNotMatter) {
    compare_with("frames-seed4242-esc40.txt", 0x7A320000u | 4242u, 40);
}

// A run straight after another, with no reset between, starts from what the first left: the
// plasma's phases among them. The reset is what makes the second run the program's.
TEST_F(GoldenFrames, BackToBackRunsMatchOnlyWithTheResetBetween) {
    const std::vector<std::string> want = read_lines(FIXTURE_DIR "/oracle/frames-seed1.txt");
    EXPECT_EQ(run_lines(1, -1), want);
    EXPECT_NE(run_lines(1, -1), want);
    reset_core_state();
    EXPECT_EQ(run_lines(1, -1), want);
}
