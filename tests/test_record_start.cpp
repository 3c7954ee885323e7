// Records from a moment on (--start-at), made by the binary: every file is the whole record's from that
// moment, frame by frame and sample by sample, and the DRO starts from the registers as they stand there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/child.h"
#include "support/dro_read.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string oracle_data = std::string(FIXTURE_DIR) + "/oracle";
constexpr std::size_t wav_header_bytes = 44;

ChildResult record(const fs::path& out, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {BRINDLEX_BINARY, "--data",  oracle_data, "--seed",
                                     "4242",          "--quiet", "--record",  out.string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return run_program(argv);
}

std::vector<std::string> frame_names(const fs::path& out) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out / "frames")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Start {
    const char* seconds;
    uint64_t present, sample, millis;  // ceil(T * 70), ceil(T * 49716), floor(T * 1000)
    const char* where;
};

// One moment in the intro (before the music), one in the main scene, one in the credits wait.
constexpr std::array<Start, 3> starts = {{
    {"2.5", 175, 124290, 2500, "the intro"},
    {"20", 1400, 994320, 20000, "the main scene"},
    {"45.25", 3168, 2249649, 45250, "the credits wait"},
}};

class RecordStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        whole_dir = new TempDir("whole");
        const ChildResult r = record(*whole_dir / "out");
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete whole_dir;
        whole_dir = nullptr;
    }
    static fs::path whole() { return *whole_dir / "out"; }
    static TempDir* whole_dir;
};
TempDir* RecordStart::whole_dir = nullptr;

TEST_F(RecordStart, EveryFileIsTheWholeRecordsFromTheMoment) {
    const std::vector<std::string> all_frames = frame_names(whole());
    const std::string whole_wav = read_file_bytes(whole() / "music.wav");
    const Dro whole_dro = decode_dro(read_file(whole() / "music.dro"));
    ASSERT_TRUE(whole_dro.ok);
    for (const Start& s : starts) {
        SCOPED_TRACE(std::string("--start-at ") + s.seconds + ", in " + s.where);
        const TempDir dir("start");
        const fs::path out = dir / "out";
        const ChildResult r = record(out, {"--start-at", s.seconds});
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;

        // The frames from the moment's present on, with their whole-run numbers, byte for byte.
        std::vector<std::string> want;
        for (const std::string& name : all_frames)
            if (std::stoull(name.substr(0, 6)) >= s.present) want.push_back(name);
        const std::vector<std::string> got = frame_names(out);
        EXPECT_EQ(got, want);
        for (const std::string& name : got)
            ASSERT_EQ(read_file_bytes(out / "frames" / name), read_file_bytes(whole() / "frames" / name)) << name;
        for (const char* name : {"credits.txt", "credits.png"})
            EXPECT_EQ(read_file_bytes(out / name), read_file_bytes(whole() / name)) << name;

        // The WAV: the whole run's samples from the moment's first sample on, every one.
        const std::string wav = read_file_bytes(out / "music.wav");
        ASSERT_GT(wav.size(), wav_header_bytes);
        const std::string samples = wav.substr(wav_header_bytes);
        const std::string whole_samples = whole_wav.substr(wav_header_bytes + 2 * s.sample);
        EXPECT_EQ(samples.size(), whole_samples.size());
        EXPECT_TRUE(samples == whole_samples);

        // The DRO: the registers as the writes before the moment left them, at 0 ms, then the whole
        // record's writes from the moment on, their times counted from it. The moments are clear of
        // any write within a millisecond, so the milliseconds alone tell before from after.
        const Dro dro = decode_dro(read_file(out / "music.dro"));
        ASSERT_TRUE(dro.ok);
        std::size_t split = 0;
        while (split < whole_dro.writes.size() && whole_dro.writes[split].ms < s.millis) ++split;
        for (std::size_t i = split; i < whole_dro.writes.size() && whole_dro.writes[i].ms <= s.millis + 1; ++i)
            ADD_FAILURE() << "a write at " << whole_dro.writes[i].ms << " ms: choose a moment clear of writes";
        std::array<int, 256> last{};
        last.fill(-1);
        for (std::size_t i = 0; i < split; ++i) last[whole_dro.writes[i].reg] = static_cast<int>(i);
        std::vector<std::size_t> order;
        for (int reg = 0; reg < 256; ++reg)
            if (last[reg] >= 0) order.push_back(static_cast<std::size_t>(last[reg]));
        std::sort(order.begin(), order.end());
        ASSERT_EQ(dro.writes.size(), order.size() + whole_dro.writes.size() - split);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Write& w = dro.writes[i];
            EXPECT_TRUE(w.ms == 0 && w.reg == whole_dro.writes[order[i]].reg &&
                        w.value == whole_dro.writes[order[i]].value)
                << "register write " << i;
        }
        for (std::size_t i = split; i < whole_dro.writes.size(); ++i) {
            const Write& w = dro.writes[order.size() + i - split];
            const Write& want_w = whole_dro.writes[i];
            ASSERT_TRUE(w.ms == want_w.ms - s.millis && w.reg == want_w.reg && w.value == want_w.value)
                << "write " << i;
        }
        EXPECT_EQ(dro.total_ms, whole_dro.total_ms - s.millis);

        // The manifest says where the record starts.
        const std::string manifest = read_file_bytes(out / "record.json");
        EXPECT_NE(manifest.find(std::string("\"seconds\": \"") + s.seconds + "\""), std::string::npos);
        EXPECT_NE(manifest.find("\"first_present\": " + std::to_string(s.present)), std::string::npos);
        EXPECT_NE(manifest.find("\"first_sample\": " + std::to_string(s.sample)), std::string::npos);
    }
}

// A clip (--stop-at, with or without --start-at) holds the whole record's frames, samples and writes
// from its start up to its stop and none after, the credits only if it reaches them.
TEST_F(RecordStart, AClipIsTheWholeRecordsFromItsStartToItsStop) {
    struct Clip {
        std::size_t from, to;  // indices into starts; from == to: no --start-at
    };
    const std::vector<std::string> all_frames = frame_names(whole());
    const std::string whole_wav = read_file_bytes(whole() / "music.wav");
    const Dro whole_dro = decode_dro(read_file(whole() / "music.dro"));
    ASSERT_TRUE(whole_dro.ok);
    for (const Clip& c : {Clip{0, 0}, Clip{0, 1}, Clip{1, 2}}) {
        const Start& stop = starts[c.to];
        const Start none{"0", 0, 0, 0, "the start"};
        const Start& start = c.from == c.to ? none : starts[c.from];
        SCOPED_TRACE(std::string("from ") + start.where + " to " + stop.where);
        const TempDir dir("clip");
        const fs::path out = dir / "out";
        std::vector<std::string> args = {"--stop-at", stop.seconds};
        if (c.from != c.to) args.insert(args.end(), {"--start-at", start.seconds});
        const ChildResult r = record(out, args);
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;

        std::vector<std::string> want;
        for (const std::string& name : all_frames) {
            const uint64_t n = std::stoull(name.substr(0, 6));
            if (n >= start.present && n < stop.present) want.push_back(name);
        }
        const std::vector<std::string> got = frame_names(out);
        EXPECT_EQ(got, want);
        for (const std::string& name : got)
            ASSERT_EQ(read_file_bytes(out / "frames" / name), read_file_bytes(whole() / "frames" / name)) << name;
        // The credits wait began at 37.9 s: only the clip into it has the credits.
        const bool credits = c.to == 2;
        for (const char* name : {"credits.txt", "credits.png"}) {
            EXPECT_EQ(fs::exists(out / name), credits) << name;
            if (credits) {
                EXPECT_EQ(read_file_bytes(out / name), read_file_bytes(whole() / name)) << name;
            }
        }

        const std::string samples = read_file_bytes(out / "music.wav").substr(wav_header_bytes);
        EXPECT_TRUE(samples == whole_wav.substr(wav_header_bytes + 2 * start.sample, 2 * (stop.sample - start.sample)));

        // After the registers as they stood at the start, the whole record's writes up to the stop.
        const Dro dro = decode_dro(read_file(out / "music.dro"));
        ASSERT_TRUE(dro.ok);
        std::vector<Write> kept;
        for (const Write& w : whole_dro.writes)
            if (w.ms >= start.millis && w.ms < stop.millis) kept.push_back({w.ms - start.millis, w.reg, w.value});
        ASSERT_GE(dro.writes.size(), kept.size());
        const std::size_t preamble = dro.writes.size() - kept.size();
        if (c.from == c.to) {
            EXPECT_EQ(preamble, 0u);
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const Write& w = dro.writes[preamble + i];
            ASSERT_TRUE(w.ms == kept[i].ms && w.reg == kept[i].reg && w.value == kept[i].value) << "write " << i;
        }
        EXPECT_EQ(dro.total_ms, stop.millis - start.millis);

        const std::string manifest = read_file_bytes(out / "record.json");
        EXPECT_NE(manifest.find("\"end_present\": " + std::to_string(stop.present)), std::string::npos);
        EXPECT_NE(manifest.find("\"end_sample\": " + std::to_string(stop.sample)), std::string::npos);
        EXPECT_NE(manifest.find("\"samples\": " + std::to_string(stop.sample - start.sample)), std::string::npos);
    }
}

// A moment past the end, or after an Esc that would have changed it, is refused in one line and
// leaves nothing behind.
TEST_F(RecordStart, AMomentTheRunNeverReachesIsRefused) {
    struct Case {
        std::vector<std::string> options;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--start-at", "62"}, "past the end of the run"},
        {{"--start-at", "1000000"}, "past the end of the run"},
        {{"--start-at", "20", "--escape-at", "100"}, "comes before --start-at"},
        {{"--start-at", "20s"}, "is not a time in seconds"},
        {{"--start-at", "-1"}, "is not a time in seconds"},
    };
    for (const Case& c : cases) {
        const TempDir dir("refused");
        const ChildResult r = record(dir / "out", c.options);
        EXPECT_TRUE(r.exited && r.status == 2) << c.options[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), r.err.find("--help") == std::string::npos ? 1 : 2)
            << r.err;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

}  // namespace
