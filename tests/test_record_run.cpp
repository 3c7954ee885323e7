// Whole recordings made by the binary, as a user would make them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/bytes.h"
#include "support/child.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The folder serves twice: the program gets it as --data, and oracle_lines reads the expected
// frame lists from it.
const std::string oracle_data = std::string(FIXTURE_DIR) + "/oracle";

// Adds one for each .png entry directly in frames. The iterator throws if that folder does not
// exist, so a record without one fails its test instead of counting as zero frames.
std::size_t frame_count(const fs::path& out) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(out / "frames")) n += entry.path().extension() == ".png";
    return n;
}

// The screen bytes and the 6-bit palette back out of a recorded frame.
struct Decoded {
    uint32_t screen_crc = 0, palette_crc = 0;
};

// An image that does not hold exactly 320 x 200 = 64000 pixels comes back as two zero checksums,
// so it shows up as a mismatch in the frame's line and nothing is read past the pixels. Shifting
// right by two brings an 8-bit component back to 6 bits: 255 becomes 63, and so does 252.
Decoded decode(const fs::path& path) {
    const IndexedPng png = read_indexed_png(path.string());
    if (png.pixels.size() != 64000) return Decoded{};
    std::vector<uint8_t> palette;
    for (const png_color& c : png.palette)
        for (uint8_t component : {c.red, c.green, c.blue}) palette.push_back(component >> 2);
    Decoded result;
    result.screen_crc = static_cast<uint32_t>(crc32(0, png.pixels.data(), 64000));
    result.palette_crc = static_cast<uint32_t>(crc32(0, palette.data(), static_cast<uInt>(palette.size())));
    return result;
}

// Line n, counted from zero, belongs to frame n. A list that cannot be opened gives no lines, and
// the callers' count check then fails for a record that has frames.
std::vector<std::string> oracle_lines(const char* name) {
    std::ifstream in(oracle_data + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Rebuilds the text of an oracle line from a recorded frame. The number is padded in the file name
// but not in the line: frame 12 is read from 000012.png and its line starts with "12", followed by
// the two checksums in eight hex digits each.
std::string frame_line(const fs::path& out, std::size_t n) {
    char name[32], line[64];
    std::snprintf(name, sizeof name, "%06zu.png", n);
    const Decoded d = decode(out / "frames" / name);
    std::snprintf(line, sizeof line, "%zu %08x %08x", n, d.screen_crc, d.palette_crc);
    return line;
}

TEST(Recording, AWholeRunMatchesTheIndependentModelFrameByFrame) {
    const TempDir tmp("rec");
    const fs::path out = tmp / "seed1";
    const ChildResult r =
        run_program({BRINDLEX_BINARY, "--data", oracle_data, "--seed", "1", "--record", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto expected = oracle_lines("frames-seed1.txt");
    // The counts have to agree first: the loop below walks the expected lines, so it would not
    // notice surplus frames.
    ASSERT_EQ(frame_count(out), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) ASSERT_EQ(frame_line(out, n), expected[n]);

    const std::string credits = read_file_bytes(out / "credits.txt");
    EXPECT_EQ(credits,
              "This demo is based on realtime calculations. EVERYTHING in this demo is\n"
              "coded by MIRT & QEN. \n"
              "\n"
              "Greets to every one we know, you know who you are... \n");
    EXPECT_TRUE(fs::exists(out / "music.wav"));
    EXPECT_TRUE(fs::exists(out / "music.dro"));
}

TEST(Recording, EscFromTheFirstFrameGivesOneIntroFrameAndOneSweep) {
    const TempDir tmp("rec");
    const fs::path out = tmp / "esc0";
    const ChildResult r = run_program(
        {BRINDLEX_BINARY, "--data", oracle_data, "--seed", "4242", "--escape-at", "0", "--record", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(frame_count(out), 1u + 180u);
}

TEST(Recording, EscLaterFollowsTheModelToo) {
    const TempDir tmp("rec");
    const fs::path out = tmp / "esc40";
    const ChildResult r = run_program(
        {BRINDLEX_BINARY, "--data", oracle_data, "--seed", "4242", "--escape-at", "40", "--record", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto expected = oracle_lines("frames-seed4242-esc40.txt");
    ASSERT_EQ(frame_count(out), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) ASSERT_EQ(frame_line(out, n), expected[n]);
}

TEST(Recording, SameOptionsAndSeedGiveTheSameBytes) {
    const TempDir tmp("rec");
    const fs::path a = tmp / "same-a", b = tmp / "same-b";
    for (const fs::path& out : {a, b}) {
        const ChildResult r = run_program(
            {BRINDLEX_BINARY, "--data", oracle_data, "--seed", "77", "--escape-at", "60", "--record", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // With Esc at 60 the three frames are the first, the one just before Esc, and one from the
    // sweep after it.
    for (const char* file :
         {"credits.txt", "music.wav", "music.dro", "frames/000000.png", "frames/000059.png", "frames/000239.png"})
        EXPECT_EQ(read_file_bytes(a / file), read_file_bytes(b / file)) << file;
}

TEST(Recording, MissingDataFilesAreReportedAndTheRunStillEnds) {
    const TempDir tmp("rec");
    const fs::path out = tmp / "nodata";
    const fs::path empty = tmp / "empty-data";
    // The folder exists but is empty, so the test is about the two absent files, not an absent
    // folder.
    fs::create_directories(empty);
    const ChildResult r =
        run_program({BRINDLEX_BINARY, "--data", empty.string(), "--escape-at", "0", "--record", out.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("brindlex.d00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("brindlex.d01"), std::string::npos) << r.err;
    // The same count as with the data present and Esc at the first frame: missing data does not
    // change the schedule.
    EXPECT_EQ(frame_count(out), 181u);
    EXPECT_TRUE(fs::exists(out / "credits.txt"));
}

}  // namespace
