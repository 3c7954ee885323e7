// A whole recording by the binary: music.dro holds every chip write on the tick grid, and
// music.wav, music.dro and adplay's render of it all last as long.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/dro_read.h"
#include "support/needs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string oracle_data = std::string(FIXTURE_DIR) + "/oracle";

// The independent model's writes: set-up, then one block per step, then the stop.
struct Section {
    std::string name;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
};

// Turns the text file into sections: a '#' line opens one and each later line of two hex numbers
// is added to the latest. A '#' line therefore has to come before the first write. A file that
// does not open yields no sections, which the count check in check_steps_on_every_fourth_tick()
// rejects.
std::vector<Section> oracle_music() {
    std::ifstream in(oracle_data + "/music-257-steps.txt");
    std::vector<Section> sections;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            sections.push_back({line.substr(2), {}});
            continue;
        }
        // Read as unsigned, because extraction into a uint8_t would take a single character
        // instead of a hex number.
        unsigned reg = 0, value = 0;
        std::istringstream(line) >> std::hex >> reg >> value;
        sections.back().writes.push_back({static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
    }
    return sections;
}

// Milliseconds (rounded down) of timer tick k.
uint64_t tick_ms(uint64_t k) { return k * 65536 * 1000 / 1193182; }

// Flattens the sections and compares order and content only; the times are left to the next
// function. Equal sizes are asserted first, so the loop stays within both lists.
void check_every_write_in_order(const Dro& dro) {
    std::vector<std::pair<uint8_t, uint8_t>> want;
    for (const Section& s : oracle_music()) want.insert(want.end(), s.writes.begin(), s.writes.end());
    ASSERT_EQ(want.size(), dro.writes.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(dro.writes[i].reg, want[i].first) << "write " << i;
        ASSERT_EQ(dro.writes[i].value, want[i].second) << "write " << i;
    }
}

void check_steps_on_every_fourth_tick(const Dro& dro) {
    const std::vector<Section> music = oracle_music();
    // Start, at least one step, stop: with fewer, the unsigned size() - 3 below would wrap.
    ASSERT_GE(music.size(), 3u);
    ASSERT_EQ(music.front().name, "start");
    ASSERT_EQ(music.back().name, "stop");

    std::size_t at = 0;
    // at() throws on a recording that is too short, which matters because a failed count in
    // check_every_write_in_order() does not stop this function.
    const uint64_t start_ms = dro.writes.at(0).ms;
    for (std::size_t i = 0; i < music.front().writes.size(); ++i) ASSERT_EQ(dro.writes.at(at++).ms, start_ms);

    // Step 0 comes on the fourth tick after the start: find that tick from its milliseconds.
    uint64_t first_tick = 0;
    bool found = false;
    for (std::size_t s = 1; s + 1 < music.size() && !found; ++s) {
        if (music[s].writes.empty()) continue;
        const uint64_t ms = dro.writes.at(at).ms;
        // Both conversions round down, so the estimate can be one tick low and the next ones are
        // tried too. Tick 4 is at 219 ms, which converts back to 3; tick_ms(3) is 164, so k = 4
        // matches.
        for (uint64_t k = ms * 1193182 / 65536000; k <= ms * 1193182 / 65536000 + 2; ++k)
            if (tick_ms(k) == ms) {
                // Counts back from the first step that has writes: if that is section 3 (step 2)
                // on tick 12, step 0 was on tick 12 - 8 = 4.
                first_tick = k - 4 * (s - 1);
                found = true;
            }
        ASSERT_TRUE(found) << "step " << s - 1 << " at " << ms << " ms is not on a tick";
    }
    EXPECT_GE(tick_ms(first_tick), start_ms + 164);  // more than three ticks, 164.8 ms
    EXPECT_LE(tick_ms(first_tick), start_ms + 220);  // four ticks, 219.7 ms

    for (std::size_t s = 1; s + 1 < music.size(); ++s)
        for (std::size_t i = 0; i < music[s].writes.size(); ++i)
            ASSERT_EQ(dro.writes.at(at++).ms, tick_ms(first_tick + 4 * (s - 1))) << music[s].name;

    // The stop, then one second of release.
    const uint64_t stop_ms = dro.writes.at(at).ms;
    // Section s holds step s - 1 and the stop comes last, so with 5 sections the last step is
    // number 2.
    EXPECT_GE(stop_ms, tick_ms(first_tick + 4 * (music.size() - 3)));
    for (; at < dro.writes.size(); ++at) EXPECT_EQ(dro.writes[at].ms, stop_ms);
    EXPECT_EQ(dro.total_ms, stop_ms + 1000);
    EXPECT_EQ(dro.length_ms, dro.total_ms);
}

void check_lengths(const fs::path& out, const Dro& dro) {
    const std::vector<uint8_t> wav = read_file(out / "music.wav");
    ASSERT_GT(wav.size(), 44u);
    // Two bytes per mono sample after a 44-byte header: 99432 bytes of samples are 49716 samples,
    // or 1000 ms.
    const double wav_ms = static_cast<double>((wav.size() - 44) / 2) * 1000.0 / 49716.0;
    // Both round the same end time down, one to samples and one to milliseconds.
    EXPECT_GE(wav_ms, static_cast<double>(dro.total_ms) - 0.03);
    // A sample lasts about 0.02 ms, the most wav_ms can lose by rounding; total_ms can lose almost
    // 1 ms.
    EXPECT_LT(wav_ms, static_cast<double>(dro.total_ms) + 1.0);

    NEEDS_PROGRAM("adplay", "adplay");
    const fs::path rendered = out / "adplay.wav";
    // Mono at 49716 Hz, so the same arithmetic gives the length of adplay's file.
    const std::string command = "adplay -O disk -d '" + rendered.string() + "' -e satoh --mono -f 49716 -o -q '" +
                                (out / "music.dro").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> theirs = read_file(rendered);
    ASSERT_GT(theirs.size(), 44u);
    const double adplay_ms = static_cast<double>((theirs.size() - 44) / 2) * 1000.0 / 49716.0;
    // The tolerance is four timer ticks, the length of one step.
    EXPECT_NEAR(adplay_ms, wav_ms, 219.7) << "adplay " << adplay_ms << " ms, ours " << wav_ms << " ms";
}

TEST(RecordedRun, MusicDroAndWavOfAWholeRun) {
    const TempDir tmp("dro-run");
    const fs::path out = tmp / "out";
    const std::string command = std::string("'") + BRINDLEX_BINARY + "' --data '" + oracle_data +
                                "' --seed 1 --record '" + out.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Dro dro = decode_dro(read_file(out / "music.dro"));
    ASSERT_TRUE(dro.ok);
    {
        // A fatal assertion returns only from its helper, so the later checks still run; the trace
        // names the one that failed.
        SCOPED_TRACE("every write, in order");
        check_every_write_in_order(dro);
    }
    {
        SCOPED_TRACE("timing");
        check_steps_on_every_fourth_tick(dro);
    }
    {
        SCOPED_TRACE("lengths");
        check_lengths(out, dro);
    }
}

}  // namespace
