// The song loader: where each byte of the file goes, and what a missing, short or odd file gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/base_state.h"
#include "base/data_files.h"
#include "music/notes.h"
#include "music/song.h"
#include "support/not_a_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

// Writes song files into a temporary folder, loads them through data_directory and looks at the
// global tables that load_song() fills, together with what it said on stderr. An empty message
// stands for a complete file with playable notes.
class SongLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_directory = dir.string();
        // Something that is not the defaults, to see what the loader overwrites.
        for (auto& h : channel_headers) h = ChannelHeader{99, 99, 99, 99, 99};
        for (auto& steps : song_steps)
            for (uint8_t& b : steps) b = 99;
    }
    void TearDown() override { reset_base_state(); }
    // Opening truncates, so a test can write the same name again and again. The stream closes on
    // return, which puts the bytes in the file before load() reads it.
    void write_file(const std::vector<uint8_t>& bytes, const char* name = "brindlex.d01") {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Loads and returns what was said on stderr.
    std::string load(const char* name = "brindlex.d01") {
        ::testing::internal::CaptureStderr();
        load_song(name);
        return ::testing::internal::GetCapturedStderr();
    }
    // The values cycle through 0, 7, 1, 8 and so on below 13, so neighbouring bytes differ and no
    // note is above 12, which would bring a warning.
    static std::vector<uint8_t> counting_bytes(std::size_t size) {
        std::vector<uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 % 13);  // notes 0..12 only
        return bytes;
    }
    // dir is initialised from tmp, and members are built in the order they are declared, so tmp
    // must stay first.
    TempDir tmp{"song"};
    const fs::path dir = tmp.path();
};

// where is only the label a failed check prints; the switch on offset picks the field.
struct ByteCase {
    std::size_t offset;
    const char* where;
};

// The file starts with five rows of seven header bytes, one row for each field. From 35 on each
// step takes 14 bytes, a block and a note for each channel. Block 255 of channel 7 is at 35 + 255
// x 14 + 12 = 3617, and the file ends after its note, at 3619 bytes.
TEST_F(SongLoadTest, EachFileByteLandsInItsField) {
    // Marked one byte at a time, so a byte read into the wrong field cannot go unseen.
    const ByteCase cases[] = {{0, "attack 1"},        {6, "attack 7"},      {7, "decay 1"},
                              {14, "sustain 1"},      {21, "release 1"},    {28, "wave 1"},
                              {34, "wave 7"},         {35, "block 0 ch 1"}, {36, "note 0 ch 1"},
                              {48, "note 0 ch 7"},    {49, "block 1 ch 1"}, {3617, "block 255 ch 7"},
                              {3618, "note 255 ch 7"}};
    for (const ByteCase& c : cases) {
        std::vector<uint8_t> bytes(song_file_bytes, 0);
        // 0x0B is 11, a playable note, so the marked byte brings no warning even where it lands on
        // a note.
        bytes[c.offset] = 0x0B;
        write_file(bytes);
        EXPECT_EQ(load(), "");
        // Both tables are searched for the mark, so a byte copied to two places, or to none, fails
        // as well as one in the wrong field.
        std::vector<const uint8_t*> marked;
        for (const auto& h : channel_headers)
            for (const uint8_t* f : {&h.attack_rate, &h.decay_rate, &h.sustain_level, &h.release_rate, &h.waveform})
                if (*f == 0x0B) marked.push_back(f);
        for (const auto& steps : song_steps)
            for (const uint8_t& b : steps)
                if (b == 0x0B) marked.push_back(&b);
        ASSERT_EQ(marked.size(), 1u) << c.where;
        // An offset added to the cases but not to the switch leaves this null, and the comparison
        // fails.
        const uint8_t* expected = nullptr;
        switch (c.offset) {
        case 0: expected = &channel_headers[0].attack_rate; break;
        case 6: expected = &channel_headers[6].attack_rate; break;
        case 7: expected = &channel_headers[0].decay_rate; break;
        case 14: expected = &channel_headers[0].sustain_level; break;
        case 21: expected = &channel_headers[0].release_rate; break;
        case 28: expected = &channel_headers[0].waveform; break;
        case 34: expected = &channel_headers[6].waveform; break;
        case 35: expected = &song_steps[0][0]; break;
        case 36: expected = &song_steps[0][1]; break;
        case 48: expected = &song_steps[6][1]; break;
        case 49: expected = &song_steps[0][2]; break;
        case 3617: expected = &song_steps[6][510]; break;
        case 3618: expected = &song_steps[6][511]; break;
        }
        EXPECT_EQ(marked[0], expected) << c.where;
    }
}

// Channel 3 takes the third byte of each row of seven: 200 + 2, then 200 + 9, 200 + 16, 200 + 23
// and 200 + 30. The loader neither clamps nor masks them, and gives no message.
TEST_F(SongLoadTest, HeaderValuesAboveFifteenAreKept) {
    std::vector<uint8_t> bytes = counting_bytes(song_file_bytes);
    for (int i = 0; i < 35; ++i) bytes[i] = static_cast<uint8_t>(200 + i);
    write_file(bytes);
    EXPECT_EQ(load(), "");
    EXPECT_EQ(channel_headers[2].attack_rate, 202);
    EXPECT_EQ(channel_headers[2].decay_rate, 209);
    EXPECT_EQ(channel_headers[2].sustain_level, 216);
    EXPECT_EQ(channel_headers[2].release_rate, 223);
    EXPECT_EQ(channel_headers[2].waveform, 230);
}

// Loads the exact file first and keeps its steps, then the same bytes with 500 more. The surplus
// is 0xEE, which would count as unplayable if it were read as notes, so the empty message is a
// check too.
TEST_F(SongLoadTest, BytesPastTheSongAreIgnored) {
    std::vector<uint8_t> bytes = counting_bytes(song_file_bytes);
    write_file(bytes, "exact.d01");
    EXPECT_EQ(load("exact.d01"), "");
    std::vector<uint8_t> exact_steps(&song_steps[0][0], &song_steps[0][0] + sizeof song_steps);
    bytes.resize(song_file_bytes + 500, 0xEE);
    write_file(bytes);
    EXPECT_EQ(load(), "");
    EXPECT_EQ(std::vector<uint8_t>(&song_steps[0][0], &song_steps[0][0] + sizeof song_steps), exact_steps);
}

TEST_F(SongLoadTest, WhatIsNotAFileIsNamedAndPlaysSilence) {
    // Opening something other than a regular file can block, as a pipe with no writer does, so the
    // guard is in place before the first load.
    const HangGuard guard(20);
    for (const NotAFile& thing : not_a_file) {
        const fs::path path = dir / "brindlex.d01";
        ASSERT_TRUE(thing.plant(path.string())) << thing.kind;
        const std::string said = load();
        // Each round plants the next kind under the same name, so this one has to be gone first.
        fs::remove(path);
        // One newline means one line of message, however many things it reports.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path.string() + " (it is " + thing.kind + ", not a regular file)"), std::string::npos)
            << said;
        EXPECT_NE(said.find("0 bytes of 3619"), std::string::npos) << said;
        EXPECT_NE(said.find("silence"), std::string::npos) << said;
        // SetUp() left 99 here, so a zero shows that the loader wrote the defaults even though it
        // read nothing.
        for (const auto& h : channel_headers) EXPECT_EQ(h.attack_rate, 0) << thing.kind;
    }
}

TEST_F(SongLoadTest, MissingFileIsSilentWithOneLine) {
    const std::string said = load("nothing-here.d01");
    EXPECT_NE(said.find((dir / "nothing-here.d01").string()), std::string::npos) << said;
    EXPECT_NE(said.find("0 bytes of 3619"), std::string::npos) << said;
    EXPECT_NE(said.find("silence"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    for (const auto& h : channel_headers) {
        EXPECT_EQ(h.attack_rate, 0);
        EXPECT_EQ(h.decay_rate, 0);
        EXPECT_EQ(h.sustain_level, 0);
        EXPECT_EQ(h.release_rate, 0);
        EXPECT_EQ(h.waveform, 0);
    }
    for (const auto& steps : song_steps)
        for (int s = 0; s < song_step_count; ++s) {
            EXPECT_EQ(steps[2 * s], 0);
            // The silence comes from the holds: a zero in the note byte would be note 0, which
            // plays.
            EXPECT_EQ(steps[2 * s + 1], note_hold);
        }
}

// The sizes stop at telling places: an empty file, within the header, exactly after it, and
// between a block and its note. With 36 bytes the first block is kept and its note becomes a hold;
// with 3618 just the last note is missing.
TEST_F(SongLoadTest, ShortFilesKeepWhatTheyHoldAndDefineTheRest) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{35}, std::size_t{36},
                             std::size_t{1000}, std::size_t{song_file_bytes - 1}}) {
        const std::vector<uint8_t> bytes = counting_bytes(size);
        write_file(bytes);
        const std::string said = load();
        EXPECT_NE(said.find(" " + std::to_string(size) + " bytes of 3619"), std::string::npos) << said;
        EXPECT_NE(said.find("brindlex.d01"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // The same tables as a full file whose missing part holds the defaults.
        std::vector<uint8_t> full(song_file_bytes, 0);
        std::copy(bytes.begin(), bytes.end(), full.begin());
        // Header bytes and blocks default to 0, already in place, so the loop starts at 35 at the
        // earliest and changes only note bytes, which lie at odd distances from 35.
        for (std::size_t i = std::max<std::size_t>(size, 35); i < full.size(); ++i)
            if ((i - 35) % 2 == 1) full[i] = note_hold;
        // song_from_bytes() fills the same global tables, so what load() left there is copied out
        // first.
        ChannelHeader headers[song_channels];
        std::copy(std::begin(channel_headers), std::end(channel_headers), headers);
        std::vector<uint8_t> steps(&song_steps[0][0], &song_steps[0][0] + sizeof song_steps);
        song_from_bytes(full.data(), full.size());
        EXPECT_EQ(std::vector<uint8_t>(&song_steps[0][0], &song_steps[0][0] + sizeof song_steps), steps) << size;
        EXPECT_EQ(0, std::memcmp(headers, channel_headers, sizeof headers)) << size;
    }
}

// 36, 48 and 3618 are note bytes: step 0 of channels 1 and 7, and step 255 of channel 7. 13 is the
// lowest value past the hold, and the three share one line of warning.
TEST_F(SongLoadTest, NotesPastTheTableWarnOnceWithTheirCount) {
    std::vector<uint8_t> bytes = counting_bytes(song_file_bytes);
    bytes[36] = 13;
    bytes[48] = 255;
    bytes[3618] = 100;
    write_file(bytes);
    const std::string said = load();
    EXPECT_NE(said.find("3 note bytes above 12"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(song_unplayable_notes(), 3);
    EXPECT_EQ(song_steps[0][1], 13);  // kept as read; play_note holds on it
}

// With an empty data_directory the bare name is looked up in the current folder, so the test moves
// there for the load.
TEST_F(SongLoadTest, OpensThroughTheDataDirectory) {
    write_file(counting_bytes(song_file_bytes));
    data_directory.clear();
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    const std::string said = load();
    // The current folder belongs to the whole process, so it is put back before anything is
    // checked.
    fs::current_path(here);
    EXPECT_EQ(said, "");
    EXPECT_EQ(channel_headers[0].attack_rate, 0);
    // The 7 is the second byte of the counting pattern. It shows that the file was read, since a
    // missing one would give 0.
    EXPECT_EQ(channel_headers[1].attack_rate, 7);
}
