// The song compiler: exact round trips, note spellings, and errors that point at line and column.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "music/song.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/not_a_file.h"
#include "support/temp_dir.h"
#include "support/tool_output.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as given, which matters for song files. The stream closes when the
// function returns, so the content is on disk before a child process opens it.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Instrument lines and 256 steps of holds; lines are numbered from 1 in the order kept here.
std::vector<std::string> plain_score() {
    // The result has 7 instrument lines, the "steps" line and 256 step lines, 264 in all. Tests
    // change one line of it and expect that change alone to explain what the tool does.
    std::vector<std::string> lines;
    // These values fit their fields: 15, 4, 6 and 7 fit in 4 bits, and waveform 0 brings no
    // warning. An unchanged score therefore compiles without --force.
    for (int c = 1; c <= 7; ++c)
        lines.push_back("channel " + std::to_string(c) + " attack 15 decay 4 sustain 6 release 7 waveform 0");
    lines.push_back("steps");
    for (int s = 0; s < 256; ++s) lines.push_back("... ... ... ... ... ... ...");
    return lines;
}
constexpr int first_step_line = 9;

// Ends each line with a newline, the last one included, so lines[i] is line i + 1 of the score and
// the expected error positions can be worked out from the index.
std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Runs the built songtool as a child process and judges it by exit status, standard output,
// standard error and the files it leaves. gtest builds a new fixture object for each test, so each
// gets its own temporary directory, and file names such as out.d01 can be reused between tests.
class SongtoolTest : public ::testing::Test {
protected:
    // Puts the program's path in front as argv[0], so callers pass just the command and its
    // arguments. The exit status is returned and not checked here, because many tests expect a
    // failure.
    ChildResult tool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {SONGTOOL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv);
    }
    // Writes the text to in.score and compiles it to out.d01. Callers look at the result and then
    // at out.d01 themselves, so both accepted and refused scores go through here.
    ChildResult compile_text(const std::string& text, bool force = false) {
        write_bytes(dir / "in.score", text);
        // Without this, a song from an earlier call in the same test could pass for the output of
        // this one, and the checks that a failed compile leaves no file would mean nothing.
        fs::remove(dir / "out.d01");
        std::vector<std::string> args = {"compile", (dir / "in.score").string(), (dir / "out.d01").string()};
        // begin() + 1 places the option after the command word and before the two paths: compile
        // --force in.score out.d01.
        if (force) args.insert(args.begin() + 1, "--force");
        return tool(args);
    }
    // Decompiles, compiles the score again, and returns the bytes that come out.
    std::string round_trip(const std::string& song, bool force = false) {
        // The song goes from song.d01 to song.score to again.d01, and the caller compares the
        // returned bytes with what it passed in. With force set, both steps get --force, since a
        // score with values too wide for their fields is refused by a plain compile.
        write_bytes(dir / "song.d01", song);
        fs::remove(dir / "again.d01");
        std::vector<std::string> decompile = {"decompile", (dir / "song.d01").string(), (dir / "song.score").string()};
        std::vector<std::string> compile = {"compile", (dir / "song.score").string(), (dir / "again.d01").string()};
        // Here the option follows the paths, while compile_text puts it before them, so the tests
        // cover both positions.
        if (force) {
            decompile.push_back("--force");
            compile.push_back("--force");
        }
        // The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a
        // value, which does not compile in a function that returns a string.
        const ChildResult d = tool(decompile);
        EXPECT_EQ(d.status, 0) << d.err;
        const ChildResult c = tool(compile);
        EXPECT_EQ(c.status, 0) << c.err;
        return read_file_bytes(dir / "again.d01");
    }
    // Must stay above dir: members are initialised in declaration order, and dir takes its value
    // from tmp.path().
    TempDir tmp{"songtool"};
    const fs::path dir = tmp.path();
};

TEST_F(SongtoolTest, GoldenSongRoundTripsExactly) {
    const std::string song = read_file_bytes(FIXTURE_DIR "/oracle/song.d01");
    // 3619 is 35 instrument bytes (5 fields for 7 channels) plus 256 steps of 14 bytes (7 cells of
    // a block byte and a note byte).
    ASSERT_EQ(song.size(), 3619u);
    EXPECT_EQ(round_trip(song), song);
}

TEST_F(SongtoolTest, EveryByteValueInEveryPlaceRoundTrips) {
    // Each offset sees many values, so notes 13-255, blocks above 7 and holds with a block all occur.
    for (int pass = 0; pass < 4; ++pass) {
        // Starts at the full song size, so the tool sees a file of the right length and just the
        // values in it are unusual.
        std::string song(3619, '\0');
        // The multiplier is 37, 39, 41 or 43 depending on the pass, i / 14 * 11 shifts the pattern
        // every 14 bytes, and pass * 101 moves the start. For pass 1 and i = 15: 15 * 39 + 11 +
        // 101 = 697, and 697 & 0xFF = 185.
        for (std::size_t i = 0; i < song.size(); ++i)
            song[i] =
                static_cast<char>((i * (2 * pass + 37) + i / 14 * 11 + static_cast<std::size_t>(pass) * 101) & 0xFF);
        // Force is needed because the pattern produces bytes that are too large for the 4-bit,
        // 3-bit and 2-bit fields.
        EXPECT_EQ(round_trip(song, true), song) << "pass " << pass;
    }
}

// Goes the other way from round_trip: text to song to text. The song bytes could survive while the
// layout of the text changed, and this comparison would show it.
TEST_F(SongtoolTest, ScoreTextIsStableThroughACompile) {
    write_bytes(dir / "song.d01", read_file_bytes(FIXTURE_DIR "/oracle/song.d01"));
    // With no output path the score goes to standard output, so first.out is the whole text and
    // can be compiled as it is.
    const ChildResult first = tool({"decompile", (dir / "song.d01").string()});
    ASSERT_EQ(first.status, 0);
    const ChildResult c = compile_text(first.out);
    ASSERT_EQ(c.status, 0) << c.err;
    const ChildResult second = tool({"decompile", (dir / "out.d01").string()});
    EXPECT_EQ(second.out, first.out);
}

// Ties the two data files together: editing brindlex.score without compiling it again into
// brindlex.d01 fails here.
TEST_F(SongtoolTest, ShippedSongIsTheCompiledScore) {
    const ChildResult c = tool({"compile", SOURCE_DIR "/data/brindlex.score", (dir / "out.d01").string()});
    ASSERT_EQ(c.status, 0) << c.err;
    // Standard error must be empty, so the shipped score may not set off a warning, such as the
    // one for a waveform other than 0.
    EXPECT_EQ(c.err, "");
    const std::string shipped = read_file_bytes(SOURCE_DIR "/data/brindlex.d01");
    EXPECT_EQ(shipped.size(), 3619u);
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not two binary strings
    // of 3619 bytes.
    EXPECT_TRUE(read_file_bytes(dir / "out.d01") == shipped) << "data/brindlex.d01 is not compiled from its score";
}

// One spelling of a cell and the two bytes it must compile to.
struct CellCase {
    const char* cell;
    int block, note;
    bool needs_force = false;  // wider than the cell's fields
};

// Puts each spelling in the same cell of an otherwise plain score and reads the two bytes back
// from the compiled song.
TEST_F(SongtoolTest, CellSpellings) {
    // Notes count from C# = 0 up to C = 11, so a block runs from C# to the C above it, and that C
    // is written with the next octave number: C-5 is block 4 note 11. B#4 is the same pitch, and
    // Cb5 equals B-4, block 4 note 10. A hold is 0/12 and "off" is 8/0. 3/12 and 8/0 pass without
    // force, but 8/1, 9/12 and 0/13 need it.
    const CellCase cases[] = {
        {"C#4", 4, 0},         {"D-4", 4, 1},         {"D4", 4, 1},    {"Db4", 4, 0},
        {"B-4", 4, 10},        {"C-5", 4, 11},        {"B#4", 4, 11},  {"Cb5", 4, 10},
        {"E2", 2, 3},          {"C#0", 0, 0},         {"C-8", 7, 11},  {"A-0", 0, 8},
        {"...", 0, 12},        {"off", 8, 0},         {"3/12", 3, 12}, {"255/255", 255, 255, true},
        {"0/0", 0, 0},         {"8/0", 8, 0},         {"7/11", 7, 11}, {"8/1", 8, 1, true},
        {"9/12", 9, 12, true}, {"0/13", 0, 13, true}, {"B#7", 7, 11},
    };
    for (const CellCase& c : cases) {
        std::vector<std::string> lines = plain_score();
        // Step 10, channel 4: three cells come before the tested one and three after, so a value
        // written to the wrong channel or step is not found at the offset read below.
        lines[first_step_line + 10 - 1] = std::string("... ... ... ") + c.cell + " ... ... ...";
        const ChildResult r = compile_text(join(lines), c.needs_force);
        ASSERT_EQ(r.status, 0) << c.cell << ": " << r.err;
        const std::string song = read_file_bytes(dir / "out.d01");
        ASSERT_EQ(song.size(), 3619u);
        // 35 instrument bytes, 10 steps of 14 bytes and 3 cells of 2 bytes give offset 181 for the
        // block; the note follows at 182.
        const std::size_t at = 35 + 14 * 10 + 2 * 3;
        // Where char is signed, byte 255 would read as -1 and not match the expected 255, hence
        // the cast.
        EXPECT_EQ(static_cast<uint8_t>(song[at]), c.block) << c.cell;
        EXPECT_EQ(static_cast<uint8_t>(song[at + 1]), c.note) << c.cell;
    }
}

// In the song, the bytes of one field for all 7 channels lie together, so a value is at field * 7
// + channel - 1, with the fields in the order attack, decay, sustain, release, waveform.
TEST_F(SongtoolTest, HeaderGoesFieldByFieldAcrossChannels) {
    std::vector<std::string> lines = plain_score();
    // The five values differ from each other and are given in reverse order, so a compiler that
    // stored them as they come, or swapped two fields, would fail the checks below.
    lines[2] = "channel 3  waveform 3 release 12 sustain 9 decay 2 attack 14   # fields in any order";
    const ChildResult r = compile_text(join(lines));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string song = read_file_bytes(dir / "out.d01");
    EXPECT_EQ(song[0 + 2], 14);
    EXPECT_EQ(song[7 + 2], 2);
    EXPECT_EQ(song[14 + 2], 9);
    EXPECT_EQ(song[21 + 2], 12);
    EXPECT_EQ(song[28 + 2], 3);
    // Channel 4's attack, right after channel 3's, must still be the plain score's 15: the changed
    // line may not spill into its neighbour.
    EXPECT_EQ(song[0 + 3], 15);
}

// One damaged line and the report expected for it.
struct ErrorCase {
    int line;  // 1-based line to replace, 0 to append, -1 to drop the last line
    const char* text;
    const char* where;     // expected "line:column:"
    const char* fragment;  // part of the message
};

// Breaks one line of a good score at a time, then checks the exit status, the exact position, a
// part of the message and that no song file appears.
TEST_F(SongtoolTest, ErrorsNameLineAndColumn) {
    const ErrorCase cases[] = {
        {first_step_line + 3, "... ... H-4 ... ... ... ...", ":12:9:", "\"H-4\""},
        {first_step_line + 3, "... ... C#9 ... ... ... ...", ":12:9:", "C#0 to C-8"},
        // One semitone past either end: C#8 would be block 8 note 0, the key-off.
        {first_step_line + 3, "... ... C#8 ... ... ... ...", ":12:9:", "C#0 to C-8"},
        {first_step_line + 3, "... ... Db8 ... ... ... ...", ":12:9:", "C#0 to C-8"},
        {first_step_line + 3, "... ... C-0 ... ... ... ...", ":12:9:", "C#0 to C-8"},
        {first_step_line + 3, "... ... C# ... ... ... ...", ":12:9:", "octave"},
        {first_step_line + 3, "... ... 3/256 ... ... ... ...", ":12:9:", "0-255"},
        {first_step_line + 3, "... ... ... ... ...", ":12:20:", "found 5"},
        {first_step_line + 3, "... ... ... ... ... ... ... ...", ":12:29:", "found 8"},
        {first_step_line + 3, "  7 ... ... ... ... ... ... ...", ":12:3:", "step 3, not 7"},
        {2, "channel 2 attack 15 decay 4 sustain 6 release 7", ":2:48:", "lacks waveform"},
        {2, "channel 2 attack 15 decay 4 sustain 6 release 7 waveform 300", ":2:58:", "0-255"},
        {2, "channel 2 attack 15 decay 4 sustain 6 release 7 waveform", ":2:57:", "needs a value"},
        {2, "channel 2 attack 15 decay 4 volume 6 release 7 waveform 0", ":2:29:", "\"volume\""},
        {2, "channel 2 attack 15 attack 4 sustain 6 release 7 waveform 0", ":2:21:", "twice"},
        {2, "channel 8 attack 15 decay 4 sustain 6 release 7 waveform 0", ":2:9:", "1-7"},
        {2, "channel 1 attack 15 decay 4 sustain 6 release 7 waveform 0", ":2:9:", "twice"},
        {2, "   tempo 120", ":2:4:", "\"tempo\""},
        {2, "", ":8:1:", "channel 2 has no instrument line"},
        {0, "... ... ... ... ... ... ...", ":265:1:", "one more"},
        {-1, "", ":264:1:", "after 255 steps"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<std::string> lines = plain_score();
        // The three tests exclude each other, so just one change is made. Line numbers count from
        // 1, hence the - 1.
        if (c.line > 0) lines[static_cast<std::size_t>(c.line - 1)] = c.text;
        if (c.line == 0) lines.push_back(c.text);
        if (c.line < 0) lines.pop_back();
        const ChildResult r = compile_text(join(lines));
        EXPECT_EQ(r.status, 1) << c.text;
        // rfind with start position 0 can match only at the beginning, so 0 means the message
        // starts with the path and position. A prefix such as "songtool: " before the path would
        // fail here.
        EXPECT_EQ(r.err.rfind((dir / "in.score").string() + c.where, 0), 0u) << c.text << "\n" << r.err;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << c.text << "\n" << r.err;
        // One newline means one report: the compiler may not add follow-on errors after the first.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.d01")) << "a failed compile left a song behind: " << c.text;
    }
}

// Covers values that fit in a byte but not in their field. Each text is compiled twice: the strict
// run must refuse it and mention --force, and the forced run must store the value unchanged.
TEST_F(SongtoolTest, AValueWiderThanItsFieldNeedsForce) {
    struct Case {
        int line;
        const char* text;
        const char* where;
        const char* fragment;
        std::size_t offset;  // where the value lands when forced
        int value;
    };
    const Case cases[] = {
        {2, "channel 2 attack 16 decay 4 sustain 6 release 7 waveform 0",
         ":2:18:", "attack 16 does not fit its 4 bits (0-15)", 1, 16},
        {2, "channel 2 attack 15 decay 200 sustain 6 release 7 waveform 0", ":2:27:", "decay 200 does not fit", 7 + 1,
         200},
        {3, "channel 3 attack 15 decay 4 sustain 255 release 7 waveform 0", ":3:37:", "sustain 255", 14 + 2, 255},
        {7, "channel 7 attack 15 decay 4 sustain 6 release 16 waveform 0", ":7:47:", "release 16", 21 + 6, 16},
        {1, "channel 1 attack 15 decay 4 sustain 6 release 7 waveform 4",
         ":1:58:", "waveform 4 does not fit its 2 bits (0-3)", 28, 4},
        {first_step_line + 5, "... 9/0 ... ... ... ... ...", ":14:5:", "\"9/0\": block 9 does not fit its 3 bits",
         35 + 14 * 5 + 2, 9},
        {first_step_line + 5, "... ... 4/13 ... ... ... ...", ":14:9:", "note 13 is none of 0-11 and 12",
         35 + 14 * 5 + 5, 13},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = plain_score();
        lines[static_cast<std::size_t>(c.line - 1)] = c.text;
        const ChildResult strict = compile_text(join(lines));
        EXPECT_EQ(strict.status, 1) << c.text;
        EXPECT_NE(strict.err.find(std::string("in.score") + c.where), std::string::npos) << c.text << "\n"
                                                                                         << strict.err;
        EXPECT_NE(strict.err.find(c.fragment), std::string::npos) << strict.err;
        EXPECT_NE(strict.err.find("--force"), std::string::npos) << strict.err;
        EXPECT_EQ(std::count(strict.err.begin(), strict.err.end(), '\n'), 1) << strict.err;
        // Has to come before the forced compile, which does create out.d01.
        EXPECT_FALSE(fs::exists(dir / "out.d01")) << c.text;

        const ChildResult forced = compile_text(join(lines), true);
        ASSERT_EQ(forced.status, 0) << c.text << "\n" << forced.err;
        const std::string song = read_file_bytes(dir / "out.d01");
        ASSERT_EQ(song.size(), 3619u);
        // The cast keeps 200 and 255 from turning negative where char is signed.
        EXPECT_EQ(static_cast<uint8_t>(song[c.offset]), c.value) << c.text;
    }
}

// The demo never sets the chip's waveform-select enable bit: a waveform other than 0 is kept in the file
// and never heard, and compile says so at the value, naming the channel.
TEST_F(SongtoolTest, AWaveformTheDemoNeverPlaysIsWarnedAboutAndKept) {
    struct Case {
        int waveform;
        bool force;  // wider than the field's 2 bits
    };
    // 0 is the case that must stay silent. 1 to 3 fit the field and bring just the warning, while
    // 4 and 255 also need force and must still be stored as given.
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {255, true}};
    for (int channel = 1; channel <= 7; ++channel)
        for (const Case& c : cases) {
            // Names the channel and waveform in any failure below, which would otherwise not tell
            // which of the 42 compiles it came from.
            SCOPED_TRACE("channel " + std::to_string(channel) + " waveform " + std::to_string(c.waveform));
            std::vector<std::string> lines = plain_score();
            // A reference, so the change lands in lines and the column computed further down is
            // taken from the changed text.
            std::string& line = lines[static_cast<std::size_t>(channel - 1)];
            // Replaces the number after the last space. This relies on waveform being the last
            // field of plain_score's instrument lines.
            line = line.substr(0, line.rfind(' ') + 1) + std::to_string(c.waveform);
            const ChildResult r = compile_text(join(lines), c.force);
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string song = read_file_bytes(dir / "out.d01");
            ASSERT_EQ(song.size(), 3619u);
            // Waveform is the fifth field, so its bytes start at 4 * 7 = 28, with channel 1 first.
            EXPECT_EQ(static_cast<uint8_t>(song[4 * 7 + static_cast<std::size_t>(channel - 1)]), c.waveform);
            // Channel n is on line n. rfind gives the 0-based index of the last space; the value
            // starts one further on, and columns count from 1, so + 2. In these lines the space is
            // at index 56 and the value at column 58.
            const std::string place = (dir / "in.score").string() + ":" + std::to_string(channel) + ":" +
                                      std::to_string(line.rfind(' ') + 2) + ": ";
            const std::string warning =
                c.waveform == 0 ? ""
                                : place + "warning: channel " + std::to_string(channel) + " sets waveform " +
                                      std::to_string(c.waveform) +
                                      ", which the demo never lets the chip play: it never sets the waveform-select "
                                      "enable bit (register 0x01 bit 5), so the channel sounds the sine, waveform 0\n";
            // The whole of standard error is compared, so a forced compile may not add a line of
            // its own about the wide value.
            EXPECT_EQ(r.err, warning);
        }
}

// Every channel's in one compile, each on its own line; a song file rendered is warned about too,
// by channel, with no place in a score to name.
TEST_F(SongtoolTest, EachChannelsWaveformIsWarnedAboutOnItsOwnLine) {
    std::vector<std::string> lines = plain_score();
    for (int channel = 1; channel <= 7; ++channel) {
        std::string& line = lines[static_cast<std::size_t>(channel - 1)];
        // Channels 1 to 7 get waveforms 1, 2, 3, 0, 1, 2, 3. Only channel 4 ends up with 0, which
        // is why six warnings are expected and none for channel 4.
        line = line.substr(0, line.rfind(' ') + 1) + std::to_string(channel % 4);
    }
    const ChildResult c = compile_text(join(lines));
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 6) << c.err;
    EXPECT_EQ(c.err.find("channel 4 sets"), std::string::npos) << c.err;
    const std::string song = (dir / "out.d01").string(), wav = (dir / "out.wav").string();
    // Renders the song compiled above, so that compile must come first. A tenth of a second is
    // enough, since the warnings depend on the instrument bytes and not on the length.
    const ChildResult r = tool({"render", "--seconds", "0.1", song, wav});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 6) << r.err;
    // With no score to point into, the warning starts with the tool's name and the song's path.
    // Channel 7 has 7 % 4 = 3.
    EXPECT_NE(r.err.find("songtool: " + song + ": warning: channel 7 sets waveform 3, which the demo never lets"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(wav));
}

// render takes a score or a song file; what is neither is refused with the reason of each.
TEST_F(SongtoolTest, RenderTakesAScoreOrASongFile) {
    const std::string wav = (dir / "out.wav").string();
    // Too short for a song and not a score either; it serves both the refused and the forced
    // render.
    write_bytes(dir / "short.d01", std::string(100, '\0'));
    write_bytes(dir / "prose.txt", "# a comment\nnot a score\n");
    // Status 1 stands for an input that was refused and 2 for a bad option value. The messages are
    // compared in full, so a change of wording in the tool has to be made here too.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"render", "--seconds", "0.5", SOURCE_DIR "/data/brindlex.score", wav}, 0, ""},
        {{"render", "--seconds", "0.5", SOURCE_DIR "/data/brindlex.d01", wav}, 0, ""},
        {{"render", (dir / "prose.txt").string(), wav},
         1,
         (dir / "prose.txt").string() + ":2:1: expected \"channel N ...\" or \"steps\", found \"not\"\n"},
        {{"render", (dir / "short.d01").string(), wav},
         1,
         "songtool: " + (dir / "short.d01").string() +
             " holds 100 bytes, not the 3619 of a song file; --force renders it as the demo reads it\n"},
        {{"render", "--force", "--seconds", "0.5", (dir / "short.d01").string(), wav},
         0,
         "songtool: " + (dir / "short.d01").string() +
             " holds only 100 bytes of 3619; the rest plays as the demo plays it (instrument bytes 0, holds)\n"},
        // One sample past the music's 2854308, and the last of them.
        {{"render", "--seconds", "57.4123", SOURCE_DIR "/data/brindlex.d01", wav},
         2,
         "songtool: option --seconds 57.4123: the demo plays the music for 57.412 s; ask for more than 0 and at most "
         "that\nTry 'songtool --help' for the options.\n"},
        {{"render", "--seconds", "0", SOURCE_DIR "/data/brindlex.d01", wav},
         2,
         "songtool: option --seconds 0: the demo plays the music for 57.412 s; ask for more than 0 and at most "
         "that\nTry 'songtool --help' for the options.\n"},
    };
    for (const auto& c : cases) {
        // Takes away the WAV of the case before, so the last check shows whether this run wrote
        // one.
        fs::remove(wav);
        const ChildResult r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        // The file must exist after a success and must not after a failure, in one comparison.
        EXPECT_EQ(fs::exists(wav), c.status == 0) << c.args.back();
    }
}

// --seconds takes samples rounded up: the last sample of the music is the longest render, one
// sample is the shortest.
TEST_F(SongtoolTest, RenderSecondsRoundUpToWholeSamples) {
    const std::string wav = (dir / "out.wav").string();
    // At 49716 samples a second, 0.00002 s is 0.99 samples and becomes 1, while 0.00003 s is 1.49
    // and becomes 2, where rounding to nearest would give 1. 57.4122 s is 2854304.9 and becomes
    // 2854305.
    const struct {
        const char* seconds;
        std::size_t samples;
    } cases[] = {{"0.00002", 1}, {"0.00003", 2}, {"1", 49716}, {"57.4122", 2854305}, {"57.41226", 2854308}};
    for (const auto& c : cases) {
        const ChildResult r = tool({"render", "--seconds", c.seconds, SOURCE_DIR "/data/brindlex.d01", wav});
        EXPECT_EQ(r.status, 0) << r.err;
        // A 44-byte WAV header, then 2 bytes a sample: one second is 44 + 2 * 49716 = 99476 bytes.
        // The expected sizes all differ, so a file left over from the previous case would not
        // pass.
        EXPECT_EQ(read_file_bytes(wav).size(), 44 + 2 * c.samples) << c.seconds;
    }
}

TEST_F(SongtoolTest, DecompilingSaysWhenTheScoreNeedsForce) {
    std::string song = read_file_bytes(FIXTURE_DIR "/oracle/song.d01");
    // 16 is the smallest value that does not fit in 4 bits.
    song[3] = 16;  // channel 4's attack
    write_bytes(dir / "wide.d01", song);
    const ChildResult d = tool({"decompile", (dir / "wide.d01").string(), (dir / "wide.score").string()});
    EXPECT_EQ(d.status, 0);
    EXPECT_NE(d.err.find("1 values wider than their fields"), std::string::npos) << d.err;
    EXPECT_NE(read_file_bytes(dir / "wide.score").find("--force"), std::string::npos);
    // The plain compile must refuse the score just written; the round trip after it shows that
    // with force no byte is lost.
    EXPECT_EQ(tool({"compile", (dir / "wide.score").string(), (dir / "wide-again.d01").string()}).status, 1);
    EXPECT_EQ(round_trip(song, true), song);
}

TEST_F(SongtoolTest, DecompileRefusesAFileThatIsNotASongUnlessForced) {
    const std::string song = read_file_bytes(FIXTURE_DIR "/oracle/song.d01");
    // Empty, far too short, one byte short and one byte long: the two sizes next to 3619 show that
    // the length must match exactly.
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3618}, std::size_t{3620}}) {
        // Cuts the song to size, then resize fills up what is missing. That matters for 3620,
        // which becomes the whole song and one 'x'.
        std::string bytes = song.substr(0, std::min(size, song.size()));
        bytes.resize(size, 'x');
        write_bytes(dir / "odd.d01", bytes);
        // The forced run of the previous size left odd.score behind, which would break the check
        // that the refused run writes nothing.
        fs::remove(dir / "odd.score");
        const ChildResult r = tool({"decompile", (dir / "odd.d01").string(), (dir / "odd.score").string()});
        EXPECT_EQ(r.status, 1) << size;
        EXPECT_NE(r.err.find("holds " + std::to_string(size) + " bytes, not the 3619"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "odd.score")) << size;
        const ChildResult forced =
            tool({"decompile", "--force", (dir / "odd.d01").string(), (dir / "odd.score").string()});
        // Force accepts all four sizes, even the empty file.
        EXPECT_EQ(forced.status, 0) << size << ": " << forced.err;
        EXPECT_TRUE(fs::exists(dir / "odd.score")) << size;
    }
}

TEST_F(SongtoolTest, CommentsAndStepNumbersAreAccepted) {
    std::vector<std::string> lines = plain_score();
    lines.insert(lines.begin(), "# a comment line");
    // The # in C#4 belongs to the note, while the one after a space starts a comment. The leading
    // 000 must match the step's own number, as the error test shows with a wrong one.
    lines[first_step_line] = "000  C#4 ... ... ... ... ... ...  # sharp inside a word, comment after";
    const ChildResult r = compile_text(join(lines));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string song = read_file_bytes(dir / "out.d01");
    // Bytes 35 and 36 are the first cell of step 0; C#4 is block 4 note 0.
    EXPECT_EQ(song[35], 4);
    EXPECT_EQ(song[36], 0);
}

TEST_F(SongtoolTest, ShortAndLongFilesDecompileAsTheDemoReadsThem) {
    std::string song = read_file_bytes(FIXTURE_DIR "/oracle/song.d01");
    write_bytes(dir / "short.d01", song.substr(0, 100));
    const ChildResult s = tool({"decompile", "--force", (dir / "short.d01").string(), (dir / "short.score").string()});
    EXPECT_EQ(s.status, 0);
    EXPECT_NE(s.err.find("100 bytes of 3619"), std::string::npos) << s.err;
    // Compiles without --force: the cells filled in are plain holds, so a shortened song makes an
    // ordinary score.
    const ChildResult c = tool({"compile", (dir / "short.score").string(), (dir / "short-full.d01").string()});
    ASSERT_EQ(c.status, 0) << c.err;
    std::string expected = song.substr(0, 100);
    // The 35 instrument bytes are all within the first 100, so just cells are filled in, as holds:
    // block 0, note 12. An odd distance from 35 is a note byte. Byte 100 is at distance 65 and
    // gets 12, so the cut cell keeps the song's own block from byte 99.
    for (std::size_t i = 100; i < 3619; ++i) expected += static_cast<char>((i - 35) % 2 == 1 ? 12 : 0);
    EXPECT_TRUE(read_file_bytes(dir / "short-full.d01") == expected);

    // Bytes beyond 3619 are dropped, so compiling the score again gives the original song without
    // the trailing text.
    write_bytes(dir / "long.d01", song + "trailing bytes");
    const ChildResult l = tool({"decompile", "--force", (dir / "long.d01").string(), (dir / "long.score").string()});
    EXPECT_EQ(l.status, 0);
    EXPECT_NE(l.err.find("first 3619"), std::string::npos) << l.err;
    EXPECT_EQ(tool({"compile", (dir / "long.score").string(), (dir / "long-again.d01").string()}).status, 0);
    EXPECT_TRUE(read_file_bytes(dir / "long-again.d01") == song);
}

// Sets the exit statuses apart: 0 for help, 2 for a command line that cannot be used, 1 for a file
// that cannot be read.
TEST_F(SongtoolTest, CommandLine) {
    const ChildResult help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: songtool compile"), std::string::npos);
    EXPECT_EQ(tool({}).status, 2);
    EXPECT_EQ(tool({"play", "x"}).status, 2);
    EXPECT_EQ(tool({"compile", "only-one"}).status, 2);
    const ChildResult missing = tool({"decompile", (dir / "nothing.d01").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing.d01"), std::string::npos) << missing.err;
}

TEST_F(SongtoolTest, AFolderIsAReadErrorNotAnEmptyFile) {
    // A folder opens like a file and then fails to read; it once decompiled as a song of 0 bytes.
    fs::create_directories(dir / "folder");
    // All three commands get the same folder as input, since each of them reads a file first.
    const std::string folder = (dir / "folder").string();
    const std::vector<std::vector<std::string>> cases = {
        {"decompile", folder, (dir / "out.score").string()},
        {"compile", folder, (dir / "out.d01").string()},
        {"render", folder, (dir / "out.wav").string()},
    };
    for (const auto& args : cases) {
        const ChildResult r = tool(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "songtool: cannot read " + folder + ": it is a directory, not a regular file\n") << args[0];
        // args[2] is the output path of each case. None may be created when the input cannot be
        // read.
        EXPECT_FALSE(fs::exists(args[2])) << args[0] << " wrote " << args[2];
    }
}

}  // namespace

namespace {

TEST_F(SongtoolTest, AnEndlessInputIsRefusedNotReadForever) {
    // A device is no score; a regular file past any score's size is not read to its end.
    const fs::path sparse = dir / "sparse";
    { std::ofstream(sparse) << "x"; }
    // 17 << 20 is 17 MiB, one more than the limit of 16. Growing the file this way spares the test
    // from writing the bytes itself.
    fs::resize_file(sparse, std::uintmax_t{17} << 20);
    const struct {
        std::string path, message;
    } cases[] = {
        {"/dev/zero", "songtool: cannot read /dev/zero: it is a device, not a regular file\n"},
        {sparse.string(), "songtool: " + sparse.string() + " is larger than 16 MiB, too large for a score or a song\n"},
    };
    // Reading /dev/zero never reaches an end, so a command that tried to read it all would not
    // return. Each command is run on both inputs.
    for (const auto& c : cases)
        for (const char* command : {"decompile", "compile", "render"}) {
            const std::string out = (dir / "endless.out").string();
            const ChildResult r = tool({command, c.path, out});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.err, c.message) << command;
            EXPECT_FALSE(fs::exists(out)) << command;
        }
}

TEST_F(SongtoolTest, ReadsOnlyRegularFilesAndNeverWaitsOnOne) {
    // Runs each command on each entry of not_a_file. An entry can plant itself at a path and
    // carries the words the error must use for it.
    for (const char* command : {"compile", "decompile", "render"})
        for (const NotAFile& thing : not_a_file) {
            const fs::path path = dir / "not-a-file";
            // The same path is used for each entry, so the previous one has to go first;
            // remove_all also copes with a directory.
            fs::remove_all(path);
            ASSERT_TRUE(thing.plant(path.string())) << thing.kind;
            const fs::path out = dir / "out";
            const ChildResult r = tool_output::run_tool({SONGTOOL_BINARY, command, path.string(), out.string()});
            EXPECT_EQ(r.status, 1) << command << " " << thing.kind << ": " << r.err;
            EXPECT_EQ(r.err,
                      "songtool: cannot read " + path.string() + ": it is " + thing.kind + ", not a regular file\n");
            EXPECT_FALSE(fs::exists(out)) << command << " " << thing.kind;
        }
}

TEST_F(SongtoolTest, OutputsAreReplacedWholeAndNeverTheInput) {
    // These two files serve as input and expected output for each other: the compiled score must
    // equal the shipped song, as ShippedSongIsTheCompiledScore also requires.
    const std::string score = read_file_bytes(SOURCE_DIR "/data/brindlex.score");
    const std::string song = read_file_bytes(SOURCE_DIR "/data/brindlex.d01");
    const ChildResult decompiled = tool({"decompile", SOURCE_DIR "/data/brindlex.d01"});
    ASSERT_EQ(decompiled.status, 0) << decompiled.err;
    // A tenth of a second of WAV is still past the file-size limit's 1000 bytes.
    const ChildResult rendered = tool({"render", "--seconds", "0.1", SOURCE_DIR "/data/brindlex.d01", "-"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    // input and written are references to the strings above, so those must outlive this table.
    const struct {
        const char* command;
        const std::string &input, &written;
        std::vector<std::string> options;
    } commands[] = {
        {"compile", score, song, {}},
        {"decompile", song, decompiled.out, {}},
        {"render", song, rendered.out, {"--seconds", "0.1"}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        // Each command works in its own folder, so files of one cannot be mistaken for those of
        // another.
        const fs::path root = dir / c.command;
        fs::create_directory(root);
        // check_all gets the input bytes, the expected output and a way to run the command on
        // paths of its choosing. The lambda adds what differs between commands, such as render's
        // --seconds 0.1, which must equal the length used for rendered.out.
        tool_output::check_all("songtool", root, "input", c.input, c.written,
                               [&](const fs::path& in, const fs::path& out, bool small_file_limit) {
                                   std::vector<std::string> argv = {SONGTOOL_BINARY, c.command};
                                   argv.insert(argv.end(), c.options.begin(), c.options.end());
                                   argv.insert(argv.end(), {in.string(), out.string()});
                                   return tool_output::run_tool(argv, small_file_limit);
                               });
    }
}

TEST_F(SongtoolTest, UsageErrorsAreOneLineWithTheHint) {
    // Begins with a newline because it follows directly on the message, ending that line and
    // putting the hint on its own.
    const std::string hint = "\nTry 'songtool --help' for the options.\n";
    // The files a, b and c are never created. Status 2 and these messages therefore also show that
    // the command line is judged before a file is opened. A near miss such as comple gets a
    // suggestion, frobnicate does not.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "expected a command, compile, decompile or render"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"comple", "a", "b"}, "unknown command comple; did you mean compile?"},
        {{"decompil", "a"}, "unknown command decompil; did you mean decompile?"},
        {{"compile", "--forse", "a", "b"}, "unknown option --forse; did you mean --force?"},
        {{"--hlep"}, "unknown option --hlep; did you mean --help?"},
        {{"compile", "a"}, "compile: expected a score and a song file, found only a"},
        {{"compile", "a", "b", "c"}, "compile: expected a score and a song file, found a b c"},
        {{"decompile"}, "decompile: expected a song file and an optional score file, found none"},
        {{"compile", "--force=1", "a", "b"}, "option --force takes no value"},
        {{"rendr", "a", "b"}, "unknown command rendr; did you mean render?"},
        {{"render", "a"}, "render: expected a song or a score and a WAV file, found only a"},
        {{"render", "a", "b", "c"}, "render: expected a song or a score and a WAV file, found a b c"},
        {{"render", "--seconds"}, "option --seconds needs a value"},
        {{"render", "--seconds", "", "a", "b"}, "option --seconds needs seconds"},
        {{"render", "--seconds", "ten", "a", "b"}, "option --seconds takes seconds such as 10 or 2.5, not ten"},
        {{"render", "--seconds", "-1", "a", "b"}, "option --seconds takes seconds such as 10 or 2.5, not -1"},
        {{"compile", "--seconds", "2", "a", "b"}, "option --seconds is for render"},
        {{"decompile", "a", "--seconds=2"}, "option --seconds is for render"},
    };
    for (const auto& c : cases) {
        const ChildResult r = tool(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, "songtool: " + c.message + hint);
        // Usage errors belong on standard error; standard output stays empty so that a pipe
        // receives nothing.
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(SongtoolTest, ASuccessSaysWhatWasWritten) {
    const std::string score = SOURCE_DIR "/data/brindlex.score", song = (dir / "out.d01").string(),
                      again = (dir / "again.score").string();
    const ChildResult c = tool({"compile", score, song});
    EXPECT_EQ(c.out, "songtool: wrote " + song + ", a song of 3619 bytes, from " + score + "\n");
    const ChildResult d = tool({"decompile", song, again});
    EXPECT_EQ(d.out, "songtool: wrote " + again + ", the score of " + song + "\n");
    // Written to standard output, the score is all there is on it.
    const ChildResult to_stdout = tool({"decompile", song});
    // The "wrote" line must be missing here, as it would become part of the score.
    EXPECT_EQ(to_stdout.out, read_file_bytes(again));
    EXPECT_EQ(to_stdout.err, "");
    const std::string wav = (dir / "out.wav").string();
    const ChildResult r = tool({"render", "--seconds", "1", song, wav});
    // The length is given as 1.000 s, as asked for, while the times after it describe the whole
    // piece and go far beyond what was rendered.
    EXPECT_EQ(r.out, "songtool: wrote " + wav + ", 1.000 s at 49716 Hz of " + song +
                         " as the demo plays it from the main scene's start: step 0 at 0.169 s, the credits at "
                         "33.429 s, the stop at 56.412 s, the end at 57.412 s\n");
    // "-" sends the WAV to standard output, where a status line would corrupt it. The bytes must
    // equal the file's.
    const ChildResult wav_to_stdout = tool({"render", "--seconds", "1", song, "-"});
    EXPECT_TRUE(wav_to_stdout.out == read_file_bytes(wav));
    EXPECT_EQ(wav_to_stdout.err, "");
}

TEST_F(SongtoolTest, MessagesShowControlCharactersEscaped) {
    std::vector<std::string> lines = plain_score();
    // The text has no spaces, so it counts as one cell, the third of step 3. It holds an escape, a
    // bell and the byte 0x9b, which lies outside ASCII.
    lines[first_step_line + 3 - 1] = "... ... \x1b]0;owned\x07\x9b ... ... ... ...";
    const ChildResult cell = compile_text(join(lines));
    // The file name holds an escape and a real newline. Printed raw, the newline would split the
    // message in two, which the line count below would catch.
    const ChildResult name = tool({"decompile", (dir / "no\x1b[2Jsuch\nfile").string()});
    for (const ChildResult* r : {&cell, &name}) {
        EXPECT_EQ(r->status, 1) << r->err;
        EXPECT_EQ(r->err.find_first_of("\x1b\x07\x9b"), std::string::npos) << r->err;
        EXPECT_EQ(std::count(r->err.begin(), r->err.end(), '\n'), 1) << r->err;
    }
    // The doubled backslashes stand for one in the output: the message must show the four
    // characters \x1b, not the byte itself.
    EXPECT_NE(cell.err.find("\"\\x1b]0;owned\\x07\\x9b\" is not a note"), std::string::npos) << cell.err;
    // The newline appears as a backslash and an n, not in hexadecimal like the escape.
    EXPECT_NE(name.err.find("no\\x1b[2Jsuch\\nfile"), std::string::npos) << name.err;
}

}  // namespace
