/*
 * Checks how brindlex takes its command line, in two ways: by calling the parsing, suggestion and
 * path functions directly, and by running the built program and comparing its exit status and
 * output. Table rows pass through parse(), which puts the program's name in front, so a row lists
 * just the user's words. Parsing accepts folder names such as d or out without their being
 * created; whether a folder can be used is put to check_paths afterwards, which is why those tests
 * sit on a fixture with a temporary directory. The last tests cover a start time past the end of a
 * run and output that cannot be written.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/options.h"
#include "base/suggest.h"
#include "support/child.h"
#include "support/needs.h"
#include "support/temp_dir.h"

namespace {

// A command line and its verdict. args leaves out the program's name, which parse() adds, and
// points at string literals, which outlive the table.
struct ParseCase {
    std::vector<const char*> args;
    bool ok;
    const char* error_part;  // must appear in the message when not ok
};

// Builds the argv of a real start: element 0 is the program's name and the user's words follow, so
// {"--seed", "7"} makes argc 3. No null pointer follows the last word, so parse_options has to go
// by the count. options is written in place; callers that want to see defaults hand in a fresh
// one.
bool parse(const std::vector<const char*>& args, Options& options, std::string& error) {
    std::vector<const char*> argv = {"brindlex"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parse_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Many rows stand in pairs around a limit: --fps 10000 passes and 10001 does not, and a video
// takes 240 frames per second but not 241, while a record without a video takes 241. Others show
// that the mode matters: --fps 0 is fine for the window and refused with --record, and --repeat 3
// needs --bench beside it.
TEST(Options, AcceptsWhatTheUsageSaysAndNamesTheOptionItRejects) {
    const ParseCase cases[] = {
        {{}, true, ""},
        {{"--data", "/tmp", "--seed", "1234", "--record", "out", "--fps", "35", "--escape-at", "0"}, true, ""},
        {{"--fullscreen", "--scale", "2", "--square-pixels", "--no-sound", "--fps", "0"}, true, ""},
        {{"--help"}, true, ""},
        {{"--version"}, true, ""},
        {{"--frobnicate"}, false, "--frobnicate"},
        {{"-x"}, false, "-x"},
        {{"--seed"}, false, "--seed"},
        {{"--seed", "65536"}, false, "--seed"},
        {{"--seed", "-1"}, false, "--seed"},
        {{"--seed", "12ab"}, false, "--seed"},
        {{"--fps", ""}, false, "--fps"},
        {{"--fps", "99999"}, false, "--fps"},
        {{"--escape-at", "-3"}, false, "--escape-at"},
        {{"--scale", "0"}, false, "--scale"},
        {{"--record"}, false, "--record"},
        {{"--record", ""}, false, "--record"},
        {{"--data"}, false, "--data"},
        {{"--record", "out", "--fps", "0"}, false, "--fps"},
        {{"--seed=1234", "--data=/tmp", "--fps=35", "--record=out", "--escape-at=9"}, true, ""},
        {{"--seed=1234", "--data=/tmp", "--fps=35", "--escape-at=9", "--scale=3"}, true, ""},
        {{"-v"}, true, ""},
        {{"-h"}, true, ""},
        {{"--seed=65536"}, false, "--seed"},
        {{"--seed="}, false, "--seed"},
        {{"--data="}, false, "--data"},
        {{"--scale=17"}, false, "--scale"},
        {{"--fulscreen"}, false, "did you mean --fullscreen?"},
        {{"--sacle=2"}, false, "unknown option --sacle; did you mean --scale?"},
        {{"-stats"}, false, "did you mean --stats?"},
        {{"--frobnicate=3"}, false, "unknown option --frobnicate"},
        {{"picture.png"}, false, "unexpected argument 'picture.png'"},
        {{"--fps", "35", "extra"}, false, "'extra'"},
        {{"--bench"}, true, ""},
        {{"--bench", "--repeat", "2", "--seed", "7", "--data", "d"}, true, ""},
        {{"--repeat", "3"}, false, "--repeat"},
        {{"--bench", "--repeat"}, false, "--repeat"},
        {{"--bench", "--repeat", "0"}, false, "--repeat"},
        {{"--bench", "--repeat", "1001"}, false, "--repeat"},
        {{"--bench", "--record", "out"}, false, "--bench"},
        {{"--bench", "--fps", "70"}, false, "--bench"},
        {{"--bench", "--escape-at", "5"}, false, "--bench"},
        {{"--volume", "0", "--loop", "--shots", "/tmp", "--scaling", "nearest"}, true, ""},
        {{"--volume=100", "--scaling=sharp"}, true, ""},
        {{"--volume", "101"}, false, "--volume"},
        {{"--volume", "-5"}, false, "--volume"},
        {{"--scaling", "smooth"}, false, "option --scaling: 'smooth' is not one of sharp nearest"},
        {{"--shots"}, false, "--shots"},
        {{"--record", "out", "--loop"}, false, "--loop"},
        {{"--lop"}, false, "did you mean --loop?"},
        {{"--fps", "10000"}, true, ""},
        {{"--fps", "10001"}, false, "option --fps: '10001' is not a number from 0 to 10000"},
        {{"--record", "out", "--video", "--fps", "240"}, true, ""},
        {{"--record", "out", "--video", "--fps", "241"}, false, "a video takes at most 240 frames per second"},
        {{"--record", "out", "--fps", "241"}, true, ""},
        // A flag takes no value, and says so in our words rather than CLI11's.
        {{"--help=foo"}, false, "option --help takes no value"},
        {{"-h=3"}, false, "option -h takes no value"},
        {{"--record", "out", "--video=banana"}, false, "option --video takes no value"},
        {{"--record", "out", "--quiet=yes"}, false, "option --quiet takes no value"},
        {{"--", "--help=foo"}, false, "unexpected argument '--help=foo'"},
        // What only one way of running uses is refused in the others, naming the one it belongs to.
        {{"--record", "out", "--volume", "50"},
         false,
         "option --volume is for the window: it does nothing with --record"},
        {{"--record", "out", "--scale", "2"}, false, "option --scale is for the window"},
        {{"--record", "out", "--fullscreen"}, false, "option --fullscreen is for the window"},
        {{"--record", "out", "--no-sound"}, false, "option --no-sound is for the window"},
        {{"--record", "out", "--scaling", "sharp"}, false, "option --scaling is for the window"},
        {{"--record", "out", "--shots", "/tmp"}, false, "option --shots is for the window"},
        {{"--record", "out", "--square-pixels"}, false, "option --square-pixels is for the window"},
        {{"--record", "out", "--stats"}, false, "option --stats is for the window"},
        {{"--bench", "--volume", "3"}, false, "option --volume is for the window: it does nothing with --bench"},
        {{"--overwrite"}, false, "option --overwrite needs --record OUT"},
        {{"--video"}, false, "option --video needs --record OUT"},
        {{"--video-size", "320x240"}, false, "option --video-size needs --record OUT"},
        {{"--bench", "--overwrite"}, false, "option --overwrite needs --record OUT"},
        {{"--record", "out", "--video-size", "320x240"}, false, "option --video-size needs --video"},
        {{"--record", "out", "--video-quality", "lossless"}, true, ""},
        {{"--record", "out", "--video", "--video-quality", "standard"}, true, ""},
        {{"--video-quality", "lossless"}, false, "option --video-quality needs --record OUT"},
        {{"--record", "out", "--video-quality", "best"}, false, "option --video-quality: 'best' is not one of"},
        {{"--record", "out", "--video-quality", "lossless", "--video-size", "640x400"},
         false,
         "the lossless copy has one size, 720x400"},
        {{"--verify", "out"}, true, ""},
        {{"--verify", "out", "--data", "d"}, true, ""},
        {{"--verify", "out", "--seed", "1"}, false, "option --verify takes only --data: --seed"},
        {{"--verify", "out", "--video"}, false, "option --verify takes only --data: --video"},
    };
    // Options and error are made anew for each row, so nothing one row sets can reach the next.
    for (const ParseCase& c : cases) {
        Options options;
        std::string error;
        // The row's words joined by blanks, so that a failure shows the command line instead of a
        // place in the table.
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        // error is printed as well: when a row that should pass is refused, the parser's reason
        // stands in the failure.
        EXPECT_EQ(parse(c.args, options, error), c.ok) << shown << error;
        if (!c.ok) {
            // A part of the message is enough, so a row may give just the option's name or a whole
            // phrase. An empty error_part would be found in any text, so a row that expects a
            // refusal must carry some.
            EXPECT_NE(error.find(c.error_part), std::string::npos) << shown << error;
            // The program prints this message between its own name and the hint about --help, so a
            // newline inside would break the one-line form.
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        }
    }
}

// Reads the fields back, which the table above does not do. Several command lines are needed
// because the modes exclude one another: --record refuses --volume and --loop, and --bench refuses
// --record.
TEST(Options, ValuesArriveWhereTheyBelong) {
    Options options;
    std::string error;
    ASSERT_TRUE(
        parse({"--data", "d", "--seed", "4242", "--record", "r", "--overwrite", "--fps", "35", "--escape-at", "120"},
              options, error));
    // The values differ from the defaults checked at the end of this test, such as fps 35 against
    // 70 and escape_at 120 against -1, so a field the parser left alone would be noticed.
    EXPECT_EQ(options.data_dir, "d");
    EXPECT_TRUE(options.timing.has_seed);
    EXPECT_EQ(options.timing.seed, 4242);
    EXPECT_EQ(options.record_dir, "r");
    EXPECT_TRUE(options.overwrite);
    EXPECT_EQ(options.timing.fps, 35u);
    EXPECT_EQ(options.timing.escape_at, 120);

    // The window's options need a command line without --record, which would refuse them.
    Options watching;
    ASSERT_TRUE(parse({"--volume", "30", "--loop", "--shots", "s", "--scaling", "nearest"}, watching, error));
    EXPECT_EQ(watching.volume, 30);
    EXPECT_TRUE(watching.loop);
    EXPECT_EQ(watching.shots_dir, "s");
    EXPECT_EQ(watching.scaling, "nearest");

    // The last of a repeated option counts, as it always did.
    Options twice;
    // The repeat mixes both spellings, a separate word and the = form, so it is the order that
    // decides and not the way the value is attached.
    ASSERT_TRUE(parse({"--seed", "1", "--seed=2"}, twice, error));
    EXPECT_EQ(twice.timing.seed, 2);

    Options bench;
    ASSERT_TRUE(parse({"--bench", "--repeat", "7"}, bench, error));
    EXPECT_TRUE(bench.bench);
    EXPECT_EQ(bench.repeat, 7);

    // With no words at all, the built-in values stand. escape_at is then -1, which lies outside
    // what the option accepts, so "not given" can be told from a real 0.
    Options defaults;
    ASSERT_TRUE(parse({}, defaults, error));
    EXPECT_FALSE(defaults.bench);
    EXPECT_EQ(defaults.repeat, 5);
    // The seed has a flag beside it because its whole range, 0 to 65535, is valid and leaves no
    // number in it to mean "not given".
    EXPECT_FALSE(defaults.timing.has_seed);
    EXPECT_EQ(defaults.timing.fps, 70u);
    EXPECT_EQ(defaults.timing.escape_at, -1);
    EXPECT_TRUE(defaults.record_dir.empty());
    EXPECT_FALSE(defaults.overwrite);
}

// Relies on the layout of the text: an option's entry begins on a new line after two spaces.
// Searching for the newline and the spaces together with the name keeps a mention inside another
// entry's description from counting.
TEST(Options, UsageShowsEveryOptionOnce) {
    const std::string usage = usage_text();
    // rfind from position 0 can match at the very start and nowhere else, so this is a starts-with
    // test; a miss gives npos, not 0.
    EXPECT_EQ(usage.rfind("Usage: brindlex [OPTION]...\n   or: brindlex --record OUT", 0), 0u) << usage;
    for (const char* name : {"--data DIR", "--seed N", "--record OUT", "--fps N", "--escape-at N", "--fullscreen",
                             "--scale N", "--square-pixels", "--no-sound", "--stats", "--volume N", "--loop",
                             "--shots DIR", "--scaling MODE", "-h, --help", "-v, --version"}) {
        const std::size_t at = usage.find(std::string("\n  ") + name);
        EXPECT_NE(at, std::string::npos) << name << "\n" << usage;
        // Looks for a second entry behind the first. If there was no first, at is npos and at + 1
        // wraps to 0, so the search merely runs again from the start and finds nothing.
        EXPECT_EQ(usage.find(std::string("\n  ") + name, at + 1), std::string::npos) << name;
    }
    // Walks from newline to newline. The length leaves the newline out, so a line of exactly 100
    // characters passes.
    std::size_t line_start = 0;
    for (std::size_t end; (end = usage.find('\n', line_start)) != std::string::npos; line_start = end + 1)
        EXPECT_LE(end - line_start, 100u) << usage.substr(line_start, end - line_start);
}

struct DistanceCase {
    const char* a;
    const char* b;
    std::size_t distance;
};

// Inserting, deleting or changing a character counts 1, and so does swapping two neighbours:
// --sacle to --scale is 1, where two changes would make it 2. kitten to sitting is 3: k to s, e to
// i, and a g added. abc to cab is 2, the c taken off the end and put in front.
TEST(EditDistance, CountsInsertionsDeletionsChangesAndSwaps) {
    const DistanceCase cases[] = {
        {"", "", 0},          {"", "abc", 3},         {"abc", "", 3},           {"--fps", "--fps", 0},
        {"--fs", "--fps", 1}, {"--fpss", "--fps", 1}, {"--fbs", "--fps", 1},    {"--sacle", "--scale", 1},
        {"ab", "ba", 1},      {"abc", "cab", 2},      {"kitten", "sitting", 3},
    };
    for (const DistanceCase& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        // The other way round, insertions become deletions and the count must stay the same.
        EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

struct SuggestCase {
    const char* typed;
    const char* meant;  // "" for no suggestion
};

// The rows that get a suggestion are one edit away from their option, a lost dash as in
// -fullscreen included. --sd is two edits from --seed and gets none, which matters for short
// words, where a few edits reach almost anything.
TEST(NearestOption, SuggestsOnlyASlipAway) {
    // The candidates are passed in, so this table holds whatever options brindlex itself has;
    // suggestions from the real set are tested through parse() above.
    const std::vector<std::string> known = {"--data",       "--seed",     "--fps",  "--scale",  "--stats",
                                            "--fullscreen", "--no-sound", "--help", "--version"};
    const SuggestCase cases[] = {
        {"--fulscreen", "--fullscreen"},
        {"--fullsreen", "--fullscreen"},
        {"-fullscreen", "--fullscreen"},
        {"--nosound", "--no-sound"},
        {"--seeds", "--seed"},
        {"--sacle", "--scale"},
        {"--fs", "--fps"},
        {"--verison", "--version"},
        {"-x", ""},
        {"--x", ""},
        {"--frobnicate", ""},
        {"--colour", ""},
        {"--", ""},
        {"--sd", ""},
    };
    for (const SuggestCase& c : cases) EXPECT_EQ(nearest_option(c.typed, known), c.meant) << c.typed;
}

// Gives a test a folder, data, and a regular file, a-file, in a temporary directory. The name
// missing is left uncreated, for the rows about something that is not there.
class OptionPaths : public ::testing::Test {
protected:
    // The stream is a temporary, so the file is written and closed by the end of the statement,
    // before a test looks at it.
    void SetUp() override {
        std::filesystem::create_directories(dir / "data");
        std::ofstream(dir / "a-file") << "x";
    }
    // Must be declared before dir: members are initialised in the order of their declaration, and
    // dir is taken from this one's path.
    TempDir tmp{"options"};
    const std::filesystem::path dir = tmp.path();
};

// Each row goes through check_paths twice, as the data folder and as the shots folder, with the
// same verdict expected. An empty name stands for an option not given and passes.
TEST_F(OptionPaths, DataMustNameAFolderThatExists) {
    struct Case {
        std::string data_dir;
        bool ok;
        const char* error_part;
    };
    const Case cases[] = {
        {"", true, ""},
        {(dir / "data").string(), true, ""},
        {(dir / "missing").string(), false, "No such file or directory"},
        {(dir / "a-file").string(), false, "is not a folder"},
    };
    for (const Case& c : cases) {
        Options options;
        // Set directly, because the parser would refuse an empty --data before check_paths could
        // see it.
        options.data_dir = c.data_dir;
        std::string error;
        EXPECT_EQ(check_paths(options, error), c.ok) << c.data_dir;
        // A second Options with just the shots folder set, so that a refusal can be put down to
        // that folder.
        Options shots;
        shots.shots_dir = c.data_dir;
        std::string shots_error;
        EXPECT_EQ(check_paths(shots, shots_error), c.ok) << c.data_dir;
        if (!c.ok) {
            EXPECT_NE(shots_error.find("--shots"), std::string::npos) << shots_error;
            EXPECT_NE(error.find("--data"), std::string::npos) << error;
            EXPECT_NE(error.find(c.data_dir), std::string::npos) << error;
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
    }
}

// The program itself: what it prints and how it ends.
TEST_F(OptionPaths, ProgramEndsWithOneLineAndAHint) {
    // Status 2 is a refused command line and 0 a request carried out. An empty err leaves the text
    // uncompared in the loop.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // all of standard error
    };
    const std::string missing = (dir / "missing").string();
    // A wrong word or value gets a second line pointing to --help; a folder that cannot be used
    // gets one line without it. With --help on the same command line, the missing data folder does
    // not count and the program ends with 0.
    const Case cases[] = {
        {{"--fulscreen"},
         2,
         "brindlex: unknown option --fulscreen; did you mean --fullscreen?\n"
         "Try 'brindlex --help' for the options.\n"},
        {{"--seed=abc"},
         2,
         "brindlex: option --seed: 'abc' is not a number from 0 to 65535\n"
         "Try 'brindlex --help' for the options.\n"},
        {{"--data", missing}, 2, ""},
        {{"--data", missing, "--help"}, 0, ""},
        {{"-v"}, 0, ""},
        {{"--help=foo"}, 2, "brindlex: option --help takes no value\nTry 'brindlex --help' for the options.\n"},
        {{"--record", (dir / "missing" / "deeper" / "out").string()},
         2,
         "brindlex: option --record: cannot use folder " + missing + "/deeper: No such file or directory\n"},
        {{"--record", (dir / "a-file" / "out").string()},
         2,
         "brindlex: option --record: " + (dir / "a-file").string() + " is not a folder\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {BRINDLEX_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildResult r = run_program(argv);
        EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
    }
    // A refused record makes nothing on the way to OUT.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The loop compared just the status for this command line; here its whole text is compared,
    // which also shows that no hint follows.
    const ChildResult no_folder = run_program({BRINDLEX_BINARY, "--data", missing});
    EXPECT_EQ(no_folder.err, "brindlex: option --data: cannot use folder " + missing + ": No such file or directory\n");
    const std::string version = run_program({BRINDLEX_BINARY, "-v"}).out;
    // The name and a blank at the start and one newline in the whole text: the version itself can
    // change without touching this test.
    EXPECT_EQ(version.rfind("brindlex ", 0), 0u) << version;
    EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1) << version;
}

// A name the user gives may hold anything a file name can; the messages that name it show its controls
// as \xHH, so that the terminal is told nothing by it.
TEST_F(OptionPaths, NamesWithControlsReachTheTerminalEscaped) {
    // Holds bytes a terminal acts on: escape sequences begun by \x1b, the bell \x07, and \x9b from
    // above the ASCII range. There is no slash in it, so it can serve as a single file name.
    const std::string evil = "name\x1b]0;title\x07\x1b[2J\x9b";
    // A folder that is not a record and has a file in it. Both --record with --overwrite and
    // --look have to refuse it, and the file kept shows at the end that it was left alone.
    std::filesystem::create_directories(dir / ("taken " + evil));
    std::ofstream(dir / ("taken " + evil) / "kept") << "the user's";
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"an option", {"--fulscreen" + evil}},
        {"a data folder", {"--data", (dir / evil).string()}},
        {"a record's parent", {"--record", (dir / evil / "out").string()}},
        {"a folder that is not a record", {"--record", (dir / ("taken " + evil)).string(), "--overwrite"}},
        {"a look's folder taken", {"--look", "1", (dir / ("taken " + evil)).string()}},
        {"a verify of nothing", {"--verify", (dir / evil).string()}},
    };
    for (const Case& c : cases) {
        // Names the row by its description, since its arguments would carry the raw controls into
        // the test's own output.
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {BRINDLEX_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildResult r = run_program(argv);
        EXPECT_NE(r.status, 0) << r.err;
        // The doubled backslashes make this the four characters \x1b and so on, not the bytes.
        // Printable parts such as ]0;title stay as they are.
        EXPECT_NE(r.err.find("\\x1b]0;title\\x07\\x1b[2J\\x9b"), std::string::npos) << r.err;
        // The cast matters where char is signed: there a byte such as 0x9b is negative and would
        // count as below 0x20.
        for (const char ch : r.out + r.err)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << static_cast<int>(ch) << " in\n"
                                                                              << r.err;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / ("taken " + evil) / "kept"));
}

// The program, the page and --verify all refuse a start at the end or past it; one sample before it
// is a moment of the run. Ceilings: 999979886 ns is already sample 49716 of a run at 49716 samples.
TEST(StartPastEnd, TheEndSampleIsTheFirstMomentRefused) {
    struct Case {
        uint64_t start_ns, fps, end_sample;
        bool past;
    };
    // Traced at 49716 samples a second, rounded up: 999979885 ns is 49714.99996 samples, so sample
    // 49715, still before an end at 49716. One nanosecond more is 49715.00001, so sample 49716,
    // the end itself. 1 ns already becomes sample 1, which is the end of a run of one sample but
    // inside a run of two.
    for (const Case& c : {Case{999'979'885, 70, 49716, false}, Case{999'979'886, 70, 49716, true},
                          Case{1'000'000'000, 70, 49716, true}, Case{1'000'000'000, 70, 49717, false},
                          Case{2'000'000'000, 35, 49716, true}, Case{1, 70, 1, true}, Case{1, 70, 2, false}}) {
        std::string end;
        EXPECT_EQ(start_past_end(c.start_ns, c.fps, c.end_sample, end), c.past) << c.start_ns << " " << c.end_sample;
        // The end comes back in seconds with three decimals, and just for a refusal. One sample is
        // about 0.00002 s and so reads 0.000.
        EXPECT_EQ(end, c.past ? (c.end_sample == 1 ? "0.000" : "1.000") : "") << c.start_ns;
    }
}

// /dev/full can be opened, but writes to it fail for lack of space. Buffered output may meet that
// error no sooner than the final flush, so the program has to check there too before it ends with
// 0.
TEST(ProgramOutput, AFullDeviceIsAFailedWriteNotASuccess) {
    for (const char* option : {"--help", "--version"}) {
        // Standard output has to be replaced before the program starts, so the child does that
        // itself and then becomes the program. 127 is returned just if execl fails; like 125 it
        // differs from the expected 1, so neither can pass for the program's answer.
        const ChildResult r = run_in_child([&](FILE*) {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0) return 125;
            dup2(full, STDOUT_FILENO);
            execl(BRINDLEX_BINARY, BRINDLEX_BINARY, option, static_cast<char*>(nullptr));
            return 127;
        });
        // 125 is the child's own word that the device could not be opened, so nothing was tested.
        if (r.status == 125) SKIP_OR_FAIL_IN_CI("no /dev/full here");
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << option << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
