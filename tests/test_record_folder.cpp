// A record is whole or plainly not: made in an unfinished folder, renamed to OUT at the end,
// never mixed with an older one, never written through a planted link, and stopped with one
// message at the first write that fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backends/record/output_folder.h"
#include "backends/record/record_backend.h"
#include "backends/record/record_manifest.h"
#include "base/data_files.h"
#include "base/standard_streams.h"
#include "formats/sha256.h"
#include "run/core_state.h"
#include "run/run.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/needs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test builds a scene in a TempDir, makes a record there and then checks three things: how
// the child ended, what it wrote to standard error, and which names and bytes are left on disk.
// Some run the built program through record(); others call record_demo, RecordBackend or
// OutputFolder inside run_in_child, so that frame consumers, file faults and swap seams can act at
// a chosen moment. Process-wide state such as data_directory, file_faults and swap_seams is set
// inside the child, so it ends with that child. Results therefore come back only as status,
// standard error, the data stream or files.
const std::string oracle_data = std::string(FIXTURE_DIR) + "/oracle";

// The stream is a temporary, closed at the end of the statement, so the text is on disk before the
// caller's next line. An existing file is truncated, a missing parent folder is not made, and a
// failed open goes unreported.
void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Counts by adding the comparison's 0 or 1 for each entry. A missing frames folder makes the
// iterator throw, which fails the test instead of passing for zero frames.
std::size_t frame_count(const fs::path& out) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(out / "frames")) n += entry.path().extension() == ".png";
    return n;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted by byte before they are compared.
    // The expected lists must be in the same order, capitals first: README.txt comes before
    // credits.png.
    std::sort(names.begin(), names.end());
    return names;
}

// Counts newlines, not messages: text without a final newline counts as 0. Expecting 1 therefore
// asks for exactly one finished line.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The recording most tests share: the oracle data, a fixed seed, and --escape-at 0, which the
// tests expect to give 181 frames.
ChildResult record(const fs::path& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {BRINDLEX_BINARY, "--data", oracle_data, "--seed",    "4242",
                                     "--escape-at",   "0",      "--record",  out.string()};
    // The extra arguments go last, after the defaults, which lets make_record give a second
    // --escape-at.
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run_program(argv);
}

// An older, longer record with a file the new one does not make.
void plant_old_record(const fs::path& out) {
    fs::create_directories(out / "frames");
    // 300 frames against the 181 of the new run, so old frames left among new ones would show in
    // the count.
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.png", i);
        put(out / "frames" / name, "old frame");
    }
    put(out / "music.wav", "old sound");
    put(out / "brindlex.mp4", "old video");
    // Its manifest lists all it holds, as a record's does: a real one's, with these files.
    const fs::path real = out.string() + "-real";
    const ChildResult made = run_program({BRINDLEX_BINARY, "--data", oracle_data, "--escape-at", "0", "--record",
                                          real.string(), "--no-frames", "--quiet"});
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_EQ(made.status, 0) << made.err;
    RecordManifest manifest;
    std::string error;
    ASSERT_TRUE(parse_manifest(read_file_bytes(real / "record.json"), manifest, error)) << error;
    // Removed before the test looks at the parent folder, where only OUT is expected.
    fs::remove_all(real);
    manifest.files.clear();
    // Walks the planted files before record.json is written, so the manifest does not list itself.
    // The names are relative to OUT, as in frames/000000.png, and each size and digest is taken
    // from the file on disk.
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            manifest.files.push_back({fs::relative(entry.path(), out).string(), entry.file_size(),
                                      sha256_hex(read_file_bytes(entry.path()).data(), entry.file_size())});
    put(out / "record.json", manifest_json(manifest));
}

TEST(RecordFolder, AnExistingOutIsRefusedAndLeftAsItWas) {
    const TempDir tmp("folder");
    const fs::path out = tmp / "out";
    plant_old_record(out);
    const ChildResult r = record(out);
    // Here status 2 goes with an OUT refused before recording starts, and status 1 with a run that
    // fails later on.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--overwrite"), std::string::npos) << r.err;
    EXPECT_EQ(frame_count(out), 300u);
    EXPECT_EQ(read_file_bytes(out / "music.wav"), "old sound");
    // Only OUT in the parent means that the refused run left no unfinished folder beside it.
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{"out"});
}

TEST(RecordFolder, OverwriteReplacesTheOldRecordWholeAtTheEnd) {
    const TempDir tmp("folder");
    const fs::path out = tmp / "out";
    plant_old_record(out);
    const ChildResult r = record(out, {"--overwrite"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A clean replacement says nothing on standard error, not even that an old record was removed.
    EXPECT_EQ(r.err, "");
    // Nothing of the old run is left among the new one.
    EXPECT_EQ(frame_count(out), 181u);
    // Only the old record had a video, as this run is not given --video. Finding it here would
    // mean the two were merged.
    EXPECT_FALSE(fs::exists(out / "brindlex.mp4"));
    EXPECT_NE(read_file_bytes(out / "frames" / "000000.png"), "old frame");
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"README.txt", "SHA256SUMS", "credits.png", "credits.txt",
                                                       "frames", "music.dro", "music.wav", "record.json"}));
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{"out"});
}

TEST(RecordFolder, OverwriteLeavesAloneWhatIsNoRecord) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing and get both paths
        // as arguments.
        void (*make)(const fs::path& out, const fs::path& tmp);
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {"a folder of other files",
         [](const fs::path& out, const fs::path&) {
             fs::create_directories(out);
             put(out / "thesis.tex", "mine");
         },
         "other files"},
        {"a plain file", [](const fs::path& out, const fs::path&) { put(out, "mine"); }, "not a folder"},
        {"a link to a folder",
         [](const fs::path& out, const fs::path& tmp) {
             // The folder behind the link is a complete record that would be replaced if named
             // directly, so the refusal can only come from the link.
             plant_old_record(tmp / "elsewhere");
             fs::create_directory_symlink(tmp / "elsewhere", out);
         },
         "symbolic link"},
    };
    for (const Case& c : cases) {
        const TempDir tmp("folder");
        const fs::path out = tmp / "out";
        c.make(out, tmp);
        const auto before = names_in(tmp);
        const ChildResult r = record(out, {"--overwrite"});
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(lines(r.err), 1u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << c.what << ": " << r.err;
        // Compares names only: no unfinished folder was added, and OUT was neither moved nor
        // removed.
        EXPECT_EQ(names_in(tmp), before) << c.what;
    }
}

TEST(RecordFolder, NamesThatAreNoNewFolderAreRefused) {
    const TempDir tmp("folder");
    // Each of these ends in a component that names an existing folder or none at all, so there is
    // no new name to rename a finished record to.
    for (const std::string name : {".", "..", "/", "sub/.", "sub/.."}) {
        const ChildResult r =
            run_program({BRINDLEX_BINARY, "--data", oracle_data, "--escape-at", "0", "--record", name}, tmp.string());
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(lines(r.err), 1u) << name << ": " << r.err;
    }
    // No folder called sub exists, so this also shows that it was not created on the way to
    // refusing sub/. and sub/..
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(RecordFolder, ATrailingSlashNamesTheSameFolder) {
    const TempDir tmp("folder");
    // The file name of a path ending in a slash is empty. Unless the slash is dropped first, the
    // unfinished folder's name would be built from nothing, or would land inside OUT.
    const ChildResult r = record(tmp.string() + "/out/");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{"out"});
    EXPECT_EQ(frame_count(tmp / "out"), 181u);
}

// Standard output that cannot be written: the record is whole, and the status says the summary is not.
TEST(RecordFolder, ASummaryThatCannotBeWrittenIsAFailedStatusNotADeath) {
    struct Case {
        const char* what;
        int (*make_stdout)();  // the descriptor standard output becomes, or -1
        const char* reason;
    };
    const Case cases[] = {
        {"a full device", [] { return open("/dev/full", O_WRONLY); }, "No space left on device"},
        {"a pipe nobody reads",
         [] {
             int ends[2];
             if (pipe(ends) != 0) return -1;
             // With the read end closed, a write to the other end raises SIGPIPE, or fails with
             // EPIPE if that signal is ignored.
             close(ends[0]);
             return ends[1];
         },
         "Broken pipe"},
    };
    for (const Case& c : cases) {
        const TempDir tmp("folder");
        const fs::path out = tmp / "out";
        // The child replaces itself with the program by execl, because its standard output has to
        // be swapped first.
        const ChildResult r = run_in_child([&](FILE*) {
            const int fd = c.make_stdout();
            // 125 marks a scene that could not be set up and 127 a failed exec. Neither is a
            // status the checks below expect, so they cannot be taken for a result.
            if (fd < 0) return 125;
            dup2(fd, STDOUT_FILENO);
            // As a shell leaves it: a reader gone is a signal unless the program sees to it.
            signal(SIGPIPE, SIG_DFL);
            // The cast matters: execl is variadic and finds the end of its arguments by a null of
            // pointer type.
            execl(BRINDLEX_BINARY, BRINDLEX_BINARY, "--data", oracle_data.c_str(), "--escape-at", "0", "--record",
                  out.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
        if (r.status == 125) {
            // Without /dev/full or a pipe here the case cannot be tried: said, and under CI a failure.
            if (running_in_ci())
                ADD_FAILURE() << c.what << ": cannot be set up here";
            else
                std::printf("%s: cannot be set up here, left out\n", c.what);
            continue;
        }
        // A program killed by SIGPIPE would not have exited by itself, and that is the difference
        // this case is about.
        EXPECT_TRUE(r.exited) << c.what << ": ended by a signal";
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(lines(r.err), 1u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        // The record is complete in spite of status 1, since the failure concerns only the summary
        // printed after it.
        EXPECT_EQ(frame_count(out), 181u) << c.what;
    }
}

// Run with 0, 1 and 2 closed, the first files the record opens would take those numbers, and
// what the program prints would land inside them.
TEST(RecordFolder, ClosedStandardStreamsNeverBecomeTheRecordsFiles) {
    const TempDir tmp("folder");
    const fs::path out = tmp / "out";
    const ChildResult r = run_in_child([&](FILE*) {
        // An open takes the lowest free descriptor, so with these closed the next three files
        // opened would become 0, 1 and 2.
        for (int fd = 0; fd <= 2; ++fd) close(fd);
        execl(BRINDLEX_BINARY, BRINDLEX_BINARY, "--data", oracle_data.c_str(), "--escape-at", "0", "--record",
              out.c_str(), "--video", "--video-size", "320x240", static_cast<char*>(nullptr));
        return 127;
    });
    // The summary went to /dev/null, which is a write that worked.
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"brindlex.mp4", "music.wav", "credits.txt"}) {
        uint64_t size = 0;
        std::string hex, error;
        ASSERT_TRUE(sha256_file((out / name).string(), size, hex, error)) << error;
        // Hashes each file as it now lies on disk and looks for that digest in the manifest. A
        // line printed into a file after its digest was taken would make the two differ.
        EXPECT_NE(read_file_bytes(out / "record.json").find(hex), std::string::npos) << name;
    }
    EXPECT_EQ(read_file_bytes(out / "credits.txt").find("brindlex:"), std::string::npos);

    // And each closed descriptor is held on /dev/null, an open one left as it was.
    const ChildResult held = run_in_child([&](FILE* data) {
        struct stat null_device {};
        if (stat("/dev/null", &null_device) != 0) return 125;
        // A duplicate of standard output keeps its identity for the comparison below, whatever
        // happens to descriptor 1 itself.
        const int kept = dup(STDOUT_FILENO);
        struct stat before {};
        fstat(kept, &before);
        close(STDIN_FILENO);
        close(STDERR_FILENO);
        if (!hold_standard_streams()) return 3;
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat st {};
            if (fstat(fd, &st) != 0) return 4;
            // A device is recognised by its type and device number, not by the path it was opened
            // with.
            const bool on_null = S_ISCHR(st.st_mode) && st.st_rdev == null_device.st_rdev;
            // Prints one digit for each descriptor: 0 and 2 must be on /dev/null, while 1 must
            // still have the inode it had before. All three holding gives 111.
            std::fprintf(data, "%d", fd == 1 ? st.st_ino == before.st_ino : on_null);
        }
        return 0;
    });
    EXPECT_EQ(held.status, 0);
    EXPECT_EQ(held.data, "111");
}

// Every name under a folder with what it holds, to tell that nothing of it changed.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> all;
    // The status is taken without following a link, so a dangling link is not mistaken for
    // nothing. A root that does not exist gives an empty map, which can still be compared.
    if (!fs::exists(fs::symlink_status(root))) return all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        // A FIFO or a socket is never read: it would wait.
        all[name] = it->is_symlink()        ? "link"
                    : it->is_directory()    ? "folder"
                    : it->is_regular_file() ? read_file_bytes(it->path())
                                            : "special";
    }
    return all;
}

// A whole record made by the program itself, longer than the ones the tests make after it.
void make_record(const fs::path& out) {
    const ChildResult r = record(out, {"--escape-at", "60"});
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST(RecordFolder, OverwriteReplacesOnlyAnEmptyFolderOrARecordThatHoldsWhatItsManifestLists) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& out);
        // True expects status 0 with nothing on standard error; false expects status 2, one line
        // and an untouched tree.
        bool replaced;
        const char* message_part;  // when refused
    };
    // Most of the refused cases start from a record that would be replaced as it stands and change
    // one thing in it, so the refusal must come from that change.
    const Case cases[] = {
        {"an empty folder", [](const fs::path& out) { fs::create_directory(out); }, true, ""},
        {"an earlier record", [](const fs::path& out) { make_record(out); }, true, ""},
        {"a folder with one record name among the user's",
         [](const fs::path& out) {
             fs::create_directories(out / "src");
             put(out / "music.wav", "mine");
             put(out / "notes.txt", "mine");
             put(out / "src" / "main.c", "mine");
         },
         false, "other files"},
        {"a record with a file of the user's added",
         [](const fs::path& out) {
             make_record(out);
             put(out / "notes.txt", "mine");
         },
         false, "notes.txt"},
        {"a record with a folder of the user's added",
         [](const fs::path& out) {
             make_record(out);
             fs::create_directories(out / "frames" / "keep");
         },
         false, "frames/keep"},
        {"a record with a file its manifest lists gone",
         [](const fs::path& out) {
             make_record(out);
             fs::remove(out / "music.dro");
         },
         false, "music.dro is missing"},
        {"a record with a file edited",
         [](const fs::path& out) {
             make_record(out);
             put(out / "credits.txt", "my own words");
         },
         false, "credits.txt"},
        {"a record with a frame made a link",
         [](const fs::path& out) {
             make_record(out);
             fs::remove(out / "frames" / "000003.png");
             // The victim does not exist, so this link dangles. It has to be found as a link, not
             // by reading what it leads to.
             fs::create_symlink(out.parent_path() / "victim", out / "frames" / "000003.png");
         },
         false, "frames/000003.png"},
        {"an older record, without a manifest",
         [](const fs::path& out) {
             make_record(out);
             // Without a manifest nothing says which files belong to the record, so the message
             // tells the user how to remove the folder by hand.
             fs::remove(out / "record.json");
         },
         false, "remove it by hand (rm -r -- '"},
        {"a manifest of another program",
         [](const fs::path& out) {
             fs::create_directory(out);
             // This is valid JSON with the right keys, so it has to be refused for the program
             // name it carries.
             put(out / "record.json", R"({"program": {"name": "other"}, "files": []})");
         },
         false, "not one this brindlex can read"},
        {"a manifest that is not JSON, nor UTF-8",
         [](const fs::path& out) {
             fs::create_directory(out);
             // Wrong in two ways: the name holds bytes that occur nowhere in UTF-8, and the text
             // breaks off inside the list. Either must end in the ordinary refusal, not in a
             // crash.
             put(out / "record.json", "{\"program\": {\"name\": \"brindlex\xff\xfe\"}, \"files\": [");
         },
         false, "not one this brindlex can read"},
    };
    for (const Case& c : cases) {
        const TempDir tmp("folder");
        const fs::path out = tmp / "out";
        c.make(out);
        // An ASSERT that failed inside make returned from that helper only, so the test has to ask
        // before it goes on with half a scene.
        if (::testing::Test::HasFatalFailure()) return;
        const auto before = tree(tmp);
        const ChildResult r = record(out, {"--overwrite"});
        EXPECT_EQ(lines(r.err), c.replaced ? 0u : 1u) << c.what << ": " << r.err;
        if (c.replaced) {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
            EXPECT_EQ(frame_count(out), 181u) << c.what;
            EXPECT_EQ(names_in(tmp), std::vector<std::string>{"out"}) << c.what;
        } else {
            EXPECT_EQ(r.status, 2) << c.what;
            EXPECT_NE(r.err.find(c.message_part), std::string::npos) << c.what << ": " << r.err;
            // The whole tree with its contents is compared, so a refusal that edited, moved or
            // removed anything would show, as would an unfinished folder left behind.
            EXPECT_EQ(tree(tmp), before) << c.what;
        }
    }
}

// Something done to OUT while a record runs, at its 50th frame.
struct AtFrame : FrameConsumer {
    uint64_t at;
    std::function<void()> action;
    AtFrame(uint64_t frame, std::function<void()> act) : at(frame), action(std::move(act)) {}
    // Runs the action when the frame's index equals the chosen one, in the recording process
    // itself and before the record is finished. Returning true lets the recording go on as if
    // nothing had happened.
    bool frame(const RecordedFrame& f, std::string&) override {
        if (f.index == at) action();
        return true;
    }
};

// The action runs in the child, so variables it sets do not reach the test. Whatever it learns has
// to be left in a file, as the test of a second run does.
ChildResult record_while(const fs::path& out, bool overwrite, const std::function<void()>& action) {
    return run_in_child([&](FILE*) {
        // No command line is parsed here, so the state and the data folder that record() gets
        // through arguments are set by hand.
        reset_core_state();
        data_directory = oracle_data;
        RecordOptions options;
        options.out_dir = out.string();
        options.overwrite = overwrite;
        options.timing.escape_at = 0;
        // Passed to the backend by address, so it is declared outside the call and outlives the
        // whole recording.
        AtFrame meanwhile(50, action);
        return record_demo(options, run_demo, [&](RecordBackend& b) { b.add_frame_consumer(&meanwhile); });
    });
}

TEST(RecordFolder, WhatIsPutAtOutWhileARecordRunsIsNeverReplaced) {
    struct Case {
        const char* what;
        bool overwrite;
        void (*before)(const fs::path& out);
        void (*meanwhile)(const fs::path& out);
        int status;
        const char* message_part;
    };
    // With --overwrite, an OUT that is gone or has become an empty folder holds nothing to lose,
    // and the record goes in with status 0. Anything of the user's in it gives status 1. Without
    // --overwrite even an empty folder is refused, because OUT was free when the run began and
    // someone else has made it since.
    const Case cases[] = {
        {"a folder of the user's in place of the record", true, make_record,
         [](const fs::path& out) {
             fs::rename(out, out.string() + "-moved");
             fs::create_directory(out);
             put(out / "notes.txt", "mine");
         },
         1, "changed while recording"},
        {"a file of the user's put into the record", true, make_record,
         [](const fs::path& out) { put(out / "notes.txt", "mine"); }, 1, "notes.txt"},
        {"the record removed", true, make_record, [](const fs::path& out) { fs::remove_all(out); }, 0, ""},
        {"an empty folder where there was none", false, [](const fs::path&) {},
         [](const fs::path& out) { fs::create_directory(out); }, 1, "made by something else"},
        {"an empty folder in place of the record", true, make_record,
         [](const fs::path& out) {
             fs::remove_all(out);
             fs::create_directory(out);
         },
         0, ""},
    };
    for (const Case& c : cases) {
        const TempDir tmp("folder");
        const fs::path out = tmp / "out";
        c.before(out);
        if (::testing::Test::HasFatalFailure()) return;
        std::map<std::string, std::string> then;
        const ChildResult r = record_while(out, c.overwrite, [&] {
            c.meanwhile(out);
            then = tree(tmp);
        });
        (void)then;
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        // A case that succeeds is held to the same result as an undisturbed run, and the checks on
        // messages below do not apply to it.
        if (c.status == 0) {
            EXPECT_EQ(frame_count(out), 181u) << c.what;
            EXPECT_EQ(names_in(tmp), std::vector<std::string>{"out"}) << c.what;
            continue;
        }
        EXPECT_EQ(lines(r.err), 1u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << c.what << ": " << r.err;
        // As the change left it: the user's folder and whatever was moved, nothing more nor less.
        for (const auto& name : names_in(tmp))
            EXPECT_EQ(name.find("unfinished"), std::string::npos) << c.what << " left " << name;
        EXPECT_TRUE(fs::exists(out)) << c.what;
        if (fs::exists(out / "notes.txt")) {
            EXPECT_EQ(read_file_bytes(out / "notes.txt"), "mine") << c.what;
        }
    }
}

TEST(RecordFolder, AFileLinkedIntoTheUnfinishedFolderIsNeverWrittenThrough) {
    const TempDir tmp("folder");
    const fs::path out = tmp / "out";
    const fs::path victim = tmp / "victim";
    put(victim, "precious");
    const ChildResult r = record_while(out, false, [&] {
        // A hard link under a name the record is about to create: opening it would write the victim.
        const fs::path unfinished = tmp / (OutputFolder::unfinished_prefix("out") + std::to_string(getpid()));
        // A hard link is an ordinary file to any check for symbolic links. Only creating the file
        // on condition that the name is new keeps the record from truncating the victim.
        fs::create_hard_link(victim, unfinished / "credits.txt");
    });
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("credits.txt"), std::string::npos) << r.err;
    EXPECT_EQ(read_file_bytes(victim), "precious");
    // The failed run removes its unfinished folder and the planted name in it. The victim keeps
    // its bytes, since its other name still refers to them.
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{"victim"});
}

TEST(RecordFolder, ASecondRunIntoTheSameOutIsToldAnotherRunHoldsIt) {
    const TempDir tmp("runs");
    const fs::path out = tmp / "out";
    const fs::path told = tmp / "second-run";
    const ChildResult first = record_while(out, false, [&] {
        // Starts the program from inside the first recording, at its frame 50, so the first run is
        // certain to hold OUT while the second tries to take it.
        const ChildResult second = record(out);
        // The status goes on a line of its own before the message, so a refusal with one message
        // makes two lines: 2, then the text.
        put(told, std::to_string(second.status) + "\n" + second.err);
    });
    EXPECT_EQ(first.status, 0) << first.err;
    const std::string second = read_file_bytes(told);
    EXPECT_EQ(second.substr(0, 2), "2\n") << second;
    EXPECT_EQ(lines(second), 2u) << second;
    EXPECT_NE(second.find("another run is recording into it"), std::string::npos) << second;
    // The first run's unfinished folder lies beside OUT at this moment. It belongs to a live run
    // and must not be reported as left over from a dead one.
    EXPECT_EQ(second.find("interrupted"), std::string::npos) << second;
    EXPECT_EQ(frame_count(out), 181u);
    EXPECT_EQ(names_in(tmp), (std::vector<std::string>{"out", "second-run"}));
}

TEST(RecordFolder, NamesUpToTheSystemsLimitWorkAndLongerOnesAreRefusedBeforeTheRun) {
    const TempDir tmp("folder");
    // The limit belongs to the file system that holds the folder, so it is asked for there. A
    // result of -1 is stopped by the check on the next line.
    const long name_max = pathconf(tmp.string().c_str(), _PC_NAME_MAX);
    ASSERT_GT(name_max, 20);
    // With OUT's name already at the limit, the unfinished folder's name cannot simply be that
    // name with something added: it would be too long to create.
    const std::string longest(static_cast<std::size_t>(name_max), 'n');
    const ChildResult ok = record(tmp / longest);
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(frame_count(tmp / longest), 181u);
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{longest});
    // And again over it, which puts the old one aside under a name of its own.
    const ChildResult again = record(tmp / longest, {"--overwrite"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{longest});

    // One byte over the limit, the smallest name that has to fail. Status 2 and an unchanged
    // folder show that it is caught before any recording.
    const std::string too_long = longest + "n";
    const ChildResult refused = record(tmp / too_long);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(lines(refused.err), 1u) << refused.err;
    EXPECT_NE(refused.err.find(too_long + ": cannot create: File name too long"), std::string::npos) << refused.err;
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{longest});
}

// Threads the system will not give (a user at the limit of its processes): one line, status 1,
// and nothing left behind, not an abort that leaves the unfinished folder.
TEST(RecordFolder, NoThreadToBeHadIsAFailedRecordThatLeavesNothing) {
    const TempDir tmp("threads");
    const fs::path out = tmp / "out";
    const ChildResult r = run_in_child([&](FILE*) {
        // The limit binds no one with the privilege to pass it, so root becomes nobody first.
        if (geteuid() == 0 &&
            (chown(tmp.string().c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return 125;
        // The limit counts the user's existing processes and threads, so with 0 the next thread
        // fails with EAGAIN. It is set in the child, so the test runner keeps its own limit.
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return 125;
        reset_core_state();
        data_directory = oracle_data;
        RecordOptions options;
        options.out_dir = out.string();
        options.timing.escape_at = 0;
        return record_demo(options, run_demo);
    });
    if (r.status == 125) SKIP_OR_FAIL_IN_CI("cannot drop to an unprivileged user here");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot start a thread: Resource temporarily unavailable"), std::string::npos) << r.err;
    // The streamed text is evaluated only when the check fails, that is when there is at least one
    // name, so index 0 exists.
    EXPECT_TRUE(fs::is_empty(tmp.path())) << names_in(tmp)[0];
}

// Bytes that are not UTF-8 in the data folder's name or OUT's: a record like any other.
TEST(RecordFolder, NamesThatAreNotUtf8AreRecordedLikeAnyOther) {
    const TempDir tmp("bytes");
    // Neither byte can occur in UTF-8, so this fails even the most basic decoding.
    const fs::path data = tmp / "data-\xff\xfe";
    fs::create_directory(data);
    for (const char* name : {"brindlex.d00", "brindlex.d01"}) fs::copy_file(fs::path(oracle_data) / name, data / name);
    // Here the first byte opens a two-byte sequence and the bracket is no valid second byte, so
    // the name breaks off in the middle of a character.
    const std::string out = (tmp / "out-\xc3(").string();
    const ChildResult r = run_program({BRINDLEX_BINARY, "--data", data.string(), "--escape-at", "0", "--record", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(frame_count(out), 181u);
    EXPECT_NE(read_file_bytes(fs::path(out) / "record.json").find("\"music.wav\""), std::string::npos);
    // And over it again, which reads that record.json back.
    const ChildResult again =
        run_program({BRINDLEX_BINARY, "--data", data.string(), "--escape-at", "0", "--record", out, "--overwrite"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(names_in(tmp), (std::vector<std::string>{"data-\xff\xfe", "out-\xc3("}));
}

// However long a data file, the manifest hashes what the demo reads of it and says it is longer.
TEST(RecordFolder, ADataFileLongerThanWhatIsReadCostsOnlyWhatIsRead) {
    const TempDir tmp("long");
    const fs::path data = tmp / "data";
    fs::create_directory(data);
    fs::copy_file(fs::path(oracle_data) / "brindlex.d01", data / "brindlex.d01");
    fs::copy_file(fs::path(oracle_data) / "brindlex.d00", data / "brindlex.d00");
    // Sixteen gigabytes, of which the disk holds nothing past the picture.
    const uint64_t huge = uint64_t{16} << 30;
    // Growing a file this way adds zeros that a file system with sparse files does not store, so
    // the test needs no such space. Code that read the whole file would take very long.
    fs::resize_file(data / "brindlex.d00", huge);
    const fs::path out = tmp / "out";
    const ChildResult r = run_program(
        {BRINDLEX_BINARY, "--data", data.string(), "--escape-at", "0", "--record", out.string(), "--no-frames"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = read_file_bytes(out / "record.json");
    uint64_t size = 0;
    std::string whole_picture, error;
    ASSERT_TRUE(sha256_file(oracle_data + "/brindlex.d00", size, whole_picture, error)) << error;
    // The digest of the original file must appear, because the lengthened copy begins with the
    // same bytes and the manifest hashes only the part that is read.
    EXPECT_NE(json.find(whole_picture), std::string::npos) << json;
    // The size given is that of the file on disk, 17179869184, not the number of bytes hashed. The
    // status below explains the difference.
    EXPECT_NE(json.find("\"size\": " + std::to_string(huge)), std::string::npos) << json;
    EXPECT_NE(json.find("\"status\": \"long\""), std::string::npos) << json;
}

// A frame consumer that ends the process as a kill would, part way through the frames.
struct KillAt : FrameConsumer {
    uint64_t at;
    explicit KillAt(uint64_t frame) : at(frame) {}
    bool frame(const RecordedFrame& f, std::string&) override {
        // SIGKILL cannot be caught, so no handler or destructor gets to tidy up. What lies on disk
        // at this frame is what stays.
        if (f.index == at) raise(SIGKILL);
        return true;
    }
};

// Drives the backend step by step: the consumer is added, then come open, attach, the run and
// finish. Returning 3 means that open failed and 4 that the kill never came; both count as an
// exit, which the caller rejects.
ChildResult killed_record(const fs::path& out, uint64_t kill_at) {
    return run_in_child([&](FILE*) {
        reset_core_state();
        data_directory = oracle_data;
        RecordOptions options;
        options.out_dir = out.string();
        options.timing.escape_at = 0;
        RecordBackend backend(options);
        KillAt kill(kill_at);
        backend.add_frame_consumer(&kill);
        std::string error;
        if (!backend.open(error)) return 3;
        backend.attach();
        run_demo();
        backend.finish(error);
        return 4;
    });
}

TEST(RecordFolder, AKilledRecordLeavesOnlyAFolderNamedUnfinished) {
    const TempDir tmp("folder");
    const fs::path out = tmp / "out";
    const ChildResult killed = killed_record(out, 100);
    ASSERT_FALSE(killed.exited);
    // Looks at the name without following it, so a dangling link at OUT would count as something
    // being there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out)));
    const auto names = names_in(tmp);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("out.unfinished-", 0), 0u) << names[0];
    // What it holds cannot pass for whole either: the WAV claims no samples yet.
    const std::string wav = read_file_bytes(tmp / names[0] / "music.wav");
    ASSERT_GE(wav.size(), 44u);
    // In the usual 44-byte WAV header the last four bytes, from offset 40, give the length of the
    // sample data. Zero there means that a player finds no sound, however much has been written
    // after it.
    EXPECT_EQ(wav.substr(40, 4), std::string(4, '\0'));

    const ChildResult next = record(out);
    ASSERT_EQ(next.status, 0) << next.err;
    // The next run succeeds, and its single line is a notice naming the folder left over, not an
    // error.
    EXPECT_EQ(lines(next.err), 1u) << next.err;
    EXPECT_NE(next.err.find(names[0]), std::string::npos) << next.err;
    EXPECT_NE(next.err.find("unfinished"), std::string::npos) << next.err;
    EXPECT_EQ(frame_count(out), 181u);
    EXPECT_TRUE(fs::exists(tmp / names[0])) << "an unfinished record is reported, not removed";
}

TEST(RecordFolder, AKilledOverwriteKeepsTheOldRecordWhole) {
    const TempDir tmp("folder");
    const fs::path out = tmp / "out";
    plant_old_record(out);
    ChildResult killed = run_in_child([&](FILE*) {
        reset_core_state();
        data_directory = oracle_data;
        RecordOptions options;
        options.out_dir = out.string();
        // Spelled out here because killed_record does not set this option. The kill comes at frame
        // 50, long before the old record would be swapped out.
        options.overwrite = true;
        options.timing.escape_at = 0;
        RecordBackend backend(options);
        KillAt kill(50);
        backend.add_frame_consumer(&kill);
        std::string error;
        if (!backend.open(error)) return 3;
        backend.attach();
        run_demo();
        backend.finish(error);
        return 4;
    });
    ASSERT_FALSE(killed.exited);
    // The old record has all its 300 frames and its video, so nothing is taken from it while the
    // new one is still being made.
    EXPECT_EQ(frame_count(out), 300u);
    EXPECT_TRUE(fs::exists(out / "brindlex.mp4"));
}

TEST(RecordFolder, PlantedLinksAreNeverFollowed) {
    const TempDir tmp("folder");
    const fs::path victim = tmp / "victim";
    put(victim, "precious");
    const fs::path out = tmp / "out";
    // An old record replaced with --overwrite (one holding a link is no record: see the table above),
    // and links under every name an unfinished folder of this run could take.
    plant_old_record(out);
    ChildResult r = run_in_child([&](FILE*) {
        for (const std::string suffix : {"", ".2", ".3"}) {
            const fs::path planted = tmp / (OutputFolder::unfinished_prefix("out") + std::to_string(getpid()) + suffix);
            // The links lead to the parent folder itself. A run that took one for its unfinished
            // folder would create frames right there, which is looked for below.
            fs::create_directory_symlink(tmp, planted);
        }
        reset_core_state();
        data_directory = oracle_data;
        RecordOptions options;
        options.out_dir = out.string();
        options.overwrite = true;
        options.timing.escape_at = 0;
        return record_demo(options, run_demo);
    });
    // Success means that the run passed over all three planted names and recorded under another
    // one.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file_bytes(victim), "precious");
    EXPECT_EQ(frame_count(out), 181u);
    EXPECT_FALSE(fs::exists(tmp / "frames"));
    for (const auto& name : names_in(tmp))
        if (name != "out" && name != "victim") {
            // The planted links must still be links: neither replaced by a folder nor tidied away
            // as if the run had made them.
            EXPECT_TRUE(fs::is_symlink(tmp / name)) << name;
        }
}

// One whole --escape-at 20 record in a child, its N-th file operation failing (0: none).
struct FaultRun {
    ChildResult result;
    // How many file operations the child counted. It stays 0 if the child died before it could
    // print the number, as converting empty text gives 0.
    uint64_t operations = 0;
};

FaultRun record_with_fault(const fs::path& out, uint64_t fail_at, bool video = false) {
    FaultRun run;
    run.result = run_in_child([&](FILE* data) {
        reset_core_state();
        data_directory = oracle_data;
        // Counting starts anew in the child, so operation n means the n-th of this record and not
        // of whatever the test process did before.
        file_faults.count = 0;
        file_faults.fail_at = fail_at;
        RecordOptions options;
        options.out_dir = out.string();
        options.timing.escape_at = 20;
        options.png_workers = 2;
        if (video) {
            // The MP4 and the manifest in place of the frames: every write of the muxer counts.
            options.video = true;
            options.frames = false;
            options.video_width = 320;
            options.video_height = 240;
        }
        const int status = record_demo(options, run_demo);
        // Sent after the record has ended, whether it failed or not, so the number covers clean-up
        // as well. The parent cannot see the child's counter directly.
        std::fprintf(data, "%llu", static_cast<unsigned long long>(file_faults.count.load()));
        return status;
    });
    run.operations = std::strtoull(run.result.data.c_str(), nullptr, 10);
    return run;
}

// Every file operation a record makes, failed one at a time, in shards that run side by side.
constexpr uint64_t fault_shards = 8;

class EveryFileOperation : public ::testing::TestWithParam<uint64_t> {};

// A run without a fault first tells how many operations there are. Then each one in this shard is
// failed in a fresh child and must give a plain exit, a non-zero status, one line and an empty
// folder.
void fail_every_operation(uint64_t shard, bool video, uint64_t at_least) {
    const TempDir tmp("faults");
    const fs::path out = tmp / "out";
    const FaultRun clean = record_with_fault(out, 0, video);
    ASSERT_EQ(clean.result.status, 0) << clean.result.err;
    // Guards the test itself: if operations were no longer counted, the loop below would have
    // little or nothing to do and would still pass.
    ASSERT_GT(clean.operations, at_least);
    fs::remove_all(out);
    for (uint64_t n = 1 + shard; n <= clean.operations; n += fault_shards) {
        const FaultRun run = record_with_fault(out, n, video);
        ASSERT_TRUE(run.result.exited) << "operation " << n;
        EXPECT_NE(run.result.status, 0) << "operation " << n;
        EXPECT_EQ(lines(run.result.err), 1u) << "operation " << n << ":\n" << run.result.err;
        EXPECT_NE(run.result.err.find("No space left on device"), std::string::npos)
            << "operation " << n << ": " << run.result.err;
        EXPECT_TRUE(fs::is_empty(tmp.path())) << "operation " << n << " left " << names_in(tmp)[0];
        fs::remove_all(out);
        // Stops at the first operation that goes wrong, since the following ones would mostly
        // repeat the same failure, each at the cost of a whole recording.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_P(EveryFileOperation, FailingStopsTheRecordWithOneMessageAndLeavesNothing) {
    // Two folders, the frames, the WAV's writes, credits, DRO, the manifest, the rename.
    fail_every_operation(GetParam(), false, 200);
}

// The floor is lower because this record leaves out the frames, so the 200 operations asked for
// above are not to be expected.
TEST_P(EveryFileOperation, FailingStopsARecordWithAVideoTheSameWay) { fail_every_operation(GetParam(), true, 20); }

// The range leaves out its end, so the shards are 0 to 7, the offsets the loop above expects.
INSTANTIATE_TEST_SUITE_P(Shard, EveryFileOperation, ::testing::Range<uint64_t>(0, fault_shards));

// A small record made through the folder as the backend makes one: a frame in its folder, the sound,
// and last the manifest listing them. `content` tells one record from another.
bool small_record(const fs::path& out, bool overwrite, const std::string& content, std::string& error) {
    OutputFolder folder;
    // The subfolder has to be made through the same object before a file is written into it; a
    // file in a folder it did not make is refused.
    if (!folder.open(out.string(), overwrite, error) || !folder.make_folder("frames", error) ||
        !folder.write_file("frames/000000.png", content.data(), content.size(), error) ||
        !folder.write_file("music.wav", content.data(), content.size(), error))
        return false;
    RecordManifest manifest;
    manifest.font_sha256 = std::string(64, '0');  // a manifest's every digest is one
    // Taken before record.json is written, so the list holds the frame and the sound but not the
    // manifest itself.
    for (const WrittenFile& file : folder.files()) manifest.files.push_back({file.name, file.bytes, file.sha256});
    const std::string json = manifest_json(manifest);
    return folder.write_file("record.json", json.data(), json.size(), error) && folder.commit(error);
}

void make_small_record(const fs::path& out, const std::string& content) {
    std::string error;
    ASSERT_TRUE(small_record(out, false, content, error)) << error;
}

// An earlier small record at out, and a folder of the user's beside it.
struct OldRecordBeside {
    explicit OldRecordBeside(const std::string& label) : tmp(label), out(tmp / "out"), victim(tmp / "victim") {
        fs::create_directory(victim);
        put(victim / "keep.txt", "precious");
        make_small_record(out, "old");
    }
    // Declared before the paths because members are initialised in this order and both paths are
    // built from it.
    TempDir tmp;
    fs::path out, victim;
};

// --overwrite of a small record in a child (the seams are the child's), as the file system does it or
// as one without a swap in one step.
ChildResult overwrite_small(const fs::path& out, bool one_step, const std::function<void()>& seams = {}) {
    // Reports as the program would, with a line on standard error, but any failure gives status 1,
    // including a refusal for which the program itself gives 2.
    return run_in_child([&](FILE*) {
        // Makes the swap behave as on a system that cannot exchange two folders, so the way in two
        // steps is tested on any machine.
        swap_seams.refuse_exchange = !one_step;
        // Called in the child and before the record begins, so hooks set here are in place in time
        // and end with it.
        if (seams) seams();
        std::string error;
        if (small_record(out, true, "new", error)) return 0;
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    });
}

// A subfolder of the unfinished record swapped for a link while the record is made: its files are made
// (and read back) in the folder the record made, never through the link, for each file in turn.
TEST(RecordFolder, AFileInASubfolderIsMadeInTheFolderMadeNotThroughALinkPutInItsPlace) {
    const TempDir tmp("subfolder");
    const fs::path out = tmp / "out", victim = tmp / "victim";
    fs::create_directory(victim);
    OutputFolder folder;
    std::string error;
    ASSERT_TRUE(folder.open(out.string(), false, error)) << error;
    ASSERT_TRUE(folder.make_folder("frames", error)) << error;
    const fs::path work = folder.unfinished_path();
    // The folder that was made lives on under another name while its old name leads to the victim.
    // Code that looked the path up again would write into the victim.
    fs::rename(work / "frames", work / "frames-made");
    fs::create_directory_symlink(victim, work / "frames");
    // Two files, because finding the folder correctly for the first would not prove it for those
    // that follow.
    for (const char* name : {"frames/000000.png", "frames/000001.png"}) {
        ASSERT_TRUE(folder.write_file(name, "pixels", 6, error)) << name << ": " << error;
        uint64_t size = 0;
        std::string hex;
        // Reading back has to reach the same file. Through the link it would find nothing, as the
        // victim is empty.
        EXPECT_TRUE(folder.hash_file(name, size, hex, error)) << name << ": " << error;
        EXPECT_EQ(size, 6u) << name;
    }
    EXPECT_TRUE(fs::is_empty(victim));
    EXPECT_EQ(read_file_bytes(work / "frames-made" / "000001.png"), "pixels");
    // A file in a folder the record never made has nowhere to go.
    EXPECT_FALSE(folder.write_file("other/000000.png", "x", 1, error));
}

TEST(RecordFolder, TheOldRecordIsRemovedOneNameAtATimeNeverThroughALink) {
    struct Case {
        const char* what;
        // The hook gets the parent folder as a descriptor and the old record's name inside it,
        // hence the calls ending in at.
        void (*swap)(int parent_fd, const std::string& old_name, const fs::path& victim);
        // Whether the old record, or part of it, is expected to stay. The run succeeds either way
        // and says so on standard error.
        bool old_left;
    };
    const Case cases[] = {
        {"nothing changed", [](int, const std::string&, const fs::path&) {}, false},
        {"its frames folder made a link to another folder",
         [](int parent_fd, const std::string& old_name, const fs::path& victim) {
             const std::string frames = old_name + "/frames";
             // The folder is emptied and removed so that a link can take its name. After that the
             // listed name frames/000000.png leads to the victim's 000000.png, which must survive.
             ASSERT_EQ(unlinkat(parent_fd, (frames + "/000000.png").c_str(), 0), 0);
             ASSERT_EQ(unlinkat(parent_fd, frames.c_str(), AT_REMOVEDIR), 0);
             ASSERT_EQ(symlinkat(victim.c_str(), parent_fd, frames.c_str()), 0);
         },
         true},
        {"the whole old record made a link to another folder",
         [](int parent_fd, const std::string& old_name, const fs::path& victim) {
             // This time the old record's own name is the link, so any listed name looked up
             // through it would fall on a file of the victim's.
             ASSERT_EQ(renameat(parent_fd, old_name.c_str(), parent_fd, (old_name + "-moved").c_str()), 0);
             ASSERT_EQ(symlinkat(victim.c_str(), parent_fd, old_name.c_str()), 0);
         },
         true},
    };
    for (const bool one_step : {true, false})
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (one_step ? "" : ", in two steps");
            const TempDir tmp("remove");
            const fs::path out = tmp / "out";
            const fs::path victim = tmp / "victim";
            // What the link leads to holds the names the old record listed.
            fs::create_directories(victim / "frames");
            put(victim / "000000.png", "precious");
            put(victim / "music.wav", "precious");
            put(victim / "frames" / "000000.png", "precious");
            make_small_record(out, "old");
            const auto kept = tree(victim);
            const ChildResult r = overwrite_small(out, one_step, [&] {
                swap_seams.before_removing_old = [&](int parent_fd, const std::string& old_name) {
                    c.swap(parent_fd, old_name, victim);
                };
            });
            // The new record is already in place when the old one is removed, so failing to remove
            // it does not make the run a failure.
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(tree(victim), kept) << what;
            EXPECT_EQ(read_file_bytes(out / "frames" / "000000.png"), "new") << what;
            const bool left = r.err.find("is left in place") != std::string::npos;
            EXPECT_EQ(left, c.old_left) << what << ": " << r.err;
            if (!c.old_left) {
                EXPECT_EQ(names_in(tmp), (std::vector<std::string>{"out", "victim"})) << what;
            }
        }
}

TEST(RecordFolder, AnOverwriteInterruptedAtAnyStepLeavesOnlyWhatTheNextRunNames) {
    // Four signals a program may handle and one it cannot. What is left must be recognisable in
    // either case, as SIGKILL leaves no chance to tidy up.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL};
    for (const bool one_step : {true, false})
        for (const bool after_move : {true, false})
            for (const int signal : signals) {
                const std::string what = std::string(one_step ? "one step" : "two steps") +
                                         (after_move ? ", the old record just moved" : ", before its removal") +
                                         ", signal " + std::to_string(signal);
                const TempDir tmp("swap");
                const fs::path out = tmp / "out";
                make_small_record(out, "old");
                const ChildResult killed = overwrite_small(out, one_step, [&] {
                    // The hook raises the signal at one exact point: right after the old record
                    // was moved, or later, just before it is removed.
                    auto kill = [signal](int, const std::string&) { raise(signal); };
                    (after_move ? swap_seams.old_moved : swap_seams.before_removing_old) = kill;
                });
                ASSERT_FALSE(killed.exited) << what << ": " << killed.err;
                // Swapped in one step, OUT is never without a whole record: the new one.
                if (one_step || !after_move) {
                    EXPECT_EQ(read_file_bytes(out / "frames" / "000000.png"), "new") << what;
                } else {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << what;
                }
                std::vector<std::string> left;
                for (const std::string& name : names_in(tmp))
                    if (name != "out") left.push_back(name);
                EXPECT_FALSE(left.empty()) << what;
                // A further run has to name each leftover in its messages, so that the user can
                // find the old record again.
                const ChildResult next = overwrite_small(out, true);
                for (const std::string& name : left) {
                    // Whatever the interruption leaves carries the prefix of an unfinished folder,
                    // by which a later run finds it. This holds for the old record put aside too.
                    EXPECT_EQ(name.rfind(OutputFolder::unfinished_prefix("out"), 0), 0u) << what << ": " << name;
                    EXPECT_NE(next.err.find(name), std::string::npos)
                        << what << ": " << name << " unnamed in " << next.err;
                }
                // The old record is kept, never used, and never mistaken for the new one.
                bool old_kept = false;
                for (const std::string& name : left)
                    old_kept = old_kept || read_file_bytes(tmp / name / "frames" / "000000.png") == "old";
                EXPECT_TRUE(old_kept) << what;
            }
}

TEST(RecordFolder, NamesLeftByEarlierRunsAreNeverInTheWayOfTheSwap) {
    for (const bool one_step : {true, false}) {
        const std::string what = one_step ? "one step" : "two steps";
        const OldRecordBeside scene("left");
        const fs::path &tmp = scene.tmp, &out = scene.out, &victim = scene.victim;
        const ChildResult r = overwrite_small(out, one_step, [&] {
            // What an earlier run of the same process id could have left, under every name this one takes.
            const std::string pid = std::to_string(getpid());
            const std::string stem = OutputFolder::unfinished_prefix("out") + pid;
            // Three kinds of obstacle: a folder with a file in it, a plain file, and a link to the
            // user's folder. None may be replaced, emptied or followed.
            fs::create_directory(tmp / ("out.replaced-" + pid));
            put(tmp / ("out.replaced-" + pid) / "mine.txt", "mine");
            put(tmp / (stem + ".2"), "mine");
            fs::create_directory_symlink(victim, tmp / (stem + ".3"));
        });
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_EQ(read_file_bytes(out / "frames" / "000000.png"), "new") << what;
        EXPECT_EQ(read_file_bytes(victim / "keep.txt"), "precious") << what;
        std::size_t planted = 0;
        for (const std::string& name : names_in(tmp)) {
            if (name == "out" || name == "victim") continue;
            ++planted;
            const fs::path at = tmp / name;
            // Reads each leftover according to its kind. The old record holds no mine.txt, so it
            // would not pass for something planted if it had been left behind.
            const std::string held = fs::is_symlink(at)     ? "link"
                                     : fs::is_directory(at) ? read_file_bytes(at / "mine.txt")
                                                            : read_file_bytes(at);
            EXPECT_TRUE(held == "link" || held == "mine") << what << ": " << name << " holds " << held;
        }
        EXPECT_EQ(planted, 3u) << what << ": the old record is gone, what was planted is not";
        const bool said = r.err.find("cannot swap two folders in one step") != std::string::npos;
        // The notice belongs to the way in two steps alone; where the exchange works, nothing is
        // said about it.
        EXPECT_EQ(said, !one_step) << what << ": " << r.err;
    }
}

// A name in a record that is no regular file or folder: a link, a FIFO, a socket.
void plant(const fs::path& at, const std::string& kind, const fs::path& victim) {
    // Clears the name first, and does nothing if there is none. It cannot remove a folder with
    // files in it, so the caller empties such a place beforehand.
    fs::remove(at);
    if (kind == "file link") fs::create_symlink(victim / "keep.txt", at);
    if (kind == "folder link") fs::create_directory_symlink(victim, at);
    if (kind == "fifo") {
        ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
    }
    if (kind == "socket") {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A socket address has room for a short path only, and a longer one would be cut off below
        // and bound under another name.
        ASSERT_LT(at.string().size(), sizeof address.sun_path);
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", at.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // Closing the descriptor does not remove the name, so the socket stays in the folder for
        // the test.
        close(fd);
    }
}

TEST(RecordFolder, OverwriteJudgesAFolderHoldingALinkAFifoOrASocketNoRecord) {
    struct Case {
        const char* name;  // in OUT
        const char* kind;
    };
    // Covers names the manifest lists, such as music.wav and frames/000000.png, and names it does
    // not, such as notes.txt and frames/000001.png. A listed name of the wrong kind must be
    // refused just as a stranger is.
    const Case cases[] = {
        {"notes.txt", "file link"},
        {"music.wav", "file link"},
        {"frames/000000.png", "file link"},
        {"frames/000001.png", "file link"},
        {"frames", "folder link"},
        {"extra", "folder link"},
        {"notes.fifo", "fifo"},
        {"music.wav", "fifo"},
        {"frames/000000.png", "fifo"},
        {"notes.sock", "socket"},
        {"music.wav", "socket"},
        {"frames/000000.png", "socket"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.kind) + " at " + c.name;
        const OldRecordBeside scene("judge");
        const fs::path &tmp = scene.tmp, &out = scene.out, &victim = scene.victim;
        // The folder still holds a frame, and plant can remove only a file or an empty folder.
        if (std::string(c.name) == "frames") fs::remove_all(out / "frames");
        plant(out / c.name, c.kind, victim);
        if (::testing::Test::HasFatalFailure()) return;
        const auto before = tree(tmp);
        const ChildResult r = overwrite_small(out, true);
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        // The message has to name the very entry that stands in the way, so that the user knows
        // what to look at.
        EXPECT_NE(r.err.find(c.name), std::string::npos) << what << ": " << r.err;
        EXPECT_NE(r.err.find("--overwrite leaves it alone"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(tree(tmp), before) << what;
    }
    // Beside them, the same record as it was made is replaced.
    const TempDir tmp("judge");
    // The counterpart to the table: without a planted entry the same steps succeed, so the
    // refusals above come from what was planted and not from the small record itself.
    make_small_record(tmp / "out", "old");
    const ChildResult r = overwrite_small(tmp / "out", true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(tmp), std::vector<std::string>{"out"});
}

}  // namespace
