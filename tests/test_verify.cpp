// brindlex --verify: a record held against its manifest and against the demo run again, including a
// forgery that rewrote the manifest to match.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backends/record/record_check.h"
#include "backends/record/video_digest.h"
#include "formats/sha256.h"
#include "machine/moment.h"
#include "machine/opl2.h"
#include "platform/run_timing.h"
#include "run/seek_engine.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/not_a_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends, and the next
// statement can hash or copy the file. Opening it truncates, so a shorter text leaves nothing of
// the old one behind.
void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// SHA256SUMS made again from the manifest as it now is, and record.json's line from that file, as a
// thorough forger would.
void reseal(const fs::path& out) {
    // A folder without SHA256SUMS stays without one, so an edit of the manifest never brings back
    // a file that a case has taken away.
    if (!fs::exists(out / "SHA256SUMS")) return;
    // The bytes hashed for the last line are those on disk, not a fresh dump of the parsed
    // manifest, so record.json has to be in its final state before this is called.
    const std::string text = read_file_bytes(out / "record.json");
    const nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(text);
    std::string sums;
    // A line is the digest, two spaces and the name, in the manifest's own order. The manifest
    // does not list itself, so its line is added after the loop.
    for (const auto& file : manifest["files"])
        sums += file["sha256"].get<std::string>() + "  " + file["name"].get<std::string>() + "\n";
    put(out / "SHA256SUMS", sums + sha256_hex(text.data(), text.size()) + "  record.json\n");
}

// The manifest's entry for `name` made to match the file as it now is, as a forger would.
void forge_entry(const fs::path& out, const std::string& name) {
    // The file has to be spoiled before this call, since size and digest are taken from what is on
    // disk now. A name the manifest does not list gets no new entry; a case that adds a file
    // pushes its entry itself. ordered_json keeps the keys in the order they were read, so the
    // rewrite moves nothing.
    nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(read_file_bytes(out / "record.json"));
    const std::string bytes = read_file_bytes(out / name);
    for (auto& file : manifest["files"])
        if (file["name"] == name) {
            file["size"] = bytes.size();
            file["sha256"] = sha256_hex(bytes.data(), bytes.size());
        }
    put(out / "record.json", manifest.dump(2) + "\n");
    // This comes after record.json is written, because the last line of SHA256SUMS is the digest
    // of that file. The other way round, the sums would hold the old manifest's digest and the
    // case would show a second problem.
    reseal(out);
}

// The manifest's options changed as a forger would, the files left as they are.
void edit_options(const fs::path& out, const std::function<void(nlohmann::ordered_json&)>& edit) {
    nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(read_file_bytes(out / "record.json"));
    // The callback gets a reference into the parsed manifest, so what it assigns is in the dump
    // below. The files list is not touched, which leaves the options as the one thing that
    // disagrees with the folder.
    edit(manifest["options"]);
    put(out / "record.json", manifest.dump(2) + "\n");
    reseal(out);
}

// The whole manifest changed as a forger would.
void edit_manifest(const fs::path& out, const std::function<void(nlohmann::ordered_json&)>& edit) {
    nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(read_file_bytes(out / "record.json"));
    // The callback may change several parts at once, such as the files and the options. They are
    // written and resealed together, so no half-changed manifest ever stands on disk.
    edit(manifest);
    put(out / "record.json", manifest.dump(2) + "\n");
    reseal(out);
}

// A line counts only once its newline is there: "a\n\nb\n" gives "a", "" and "b", while the "b" of
// "a\nb" is dropped. Tests that count lines therefore also check that the program ended its last
// one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The records checked: one of the whole run and one from a moment, whose frames keep their whole-run
// numbers (the first is frames/000018.png), so that the same spoils apply to both.
struct Made {
    // Serves three times: as the folder's name under the suite's temporary folder, as the name a
    // test passes to copy, and as a label in failures.
    const char* name;
    // Added after the options all the records share. At 70 frames a second 0.25 s is 17.5 frames,
    // so the first whole frame is 18; 0.5 s is frame 35, which is already outside, so the clip
    // ends with 34.
    std::vector<std::string> args;
};
// A clip from 0.25 s to 0.5 s holds frames 18 to 34, so the same spoils apply to it too.
const Made records[] = {
    {"record", {}},
    {"record from a moment", {"--start-at", "0.25"}},
    {"clip", {"--start-at", "0.25", "--stop-at", "0.5"}},
};

// The records are made once for the suite, because making one runs the whole program, and the
// tests share them. A test that spoils something does so in its own copy, so the tests can run in
// any order; the originals must stay as they were recorded.
class Verify : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before the first run, so that TearDownTestSuite has the folder to delete even when
        // the assertion below ends this function early.
        tmp = new TempDir("verify");
        for (const Made& made : records) {
            // The fixed seed and Esc frame make the runs repeatable and alike but for the added
            // arguments. Tests below rely on both values: one computes the end of the run from
            // seed 31, and others expect messages that name frame 40.
            std::vector<std::string> argv = {
                BRINDLEX_BINARY, "--record", (*tmp / made.name).string(), "--seed", "31", "--escape-at", "40",
                "--quiet"};
            argv.insert(argv.end(), made.args.begin(), made.args.end());
            const ChildResult r = run_program(argv);
            ASSERT_EQ(r.status, 0) << made.name << ": " << r.err;
        }
    }
    static void TearDownTestSuite() {
        delete tmp;
        tmp = nullptr;
    }
    // A copy of a record to spoil.
    static fs::path copy(const std::string& name, const std::string& record = "record") {
        // The name has to be new within the suite. The recursive copy is not told to overwrite, so
        // it throws when it meets a file left there by an earlier copy.
        const fs::path to = *tmp / name;
        fs::copy(*tmp / record, to, fs::copy_options::recursive);
        return to;
    }
    static TempDir* tmp;
};

TempDir* Verify::tmp = nullptr;

// Every case is tried on every record, and a spoiled one has to give exactly one problem line and
// the summary. This holds the program to naming the cause once, without a trail of follow-on
// complaints, so a new case must break one thing only and keep the rest of the folder consistent.
TEST_F(Verify, EachFaultNamedWithItsFileAndTheStatusSaysSo) {
    struct Case {
        const char* name;
        // Runs on a fresh copy before the program is started, and gets the path of that copy.
        std::function<void(const fs::path&)> spoil;
        int status;
        std::string named;  // a problem line starts with OUT/ and this
        std::vector<std::string> extra_args = {};
        std::string also = "";  // and has this
    };
    const Case cases[] = {
        {"whole", [](const fs::path&) {}, 0, ""},
        {"flipped byte in a frame",
         [](const fs::path& out) {
             // One bit in the middle changes and the size does not, so only the digest can tell.
             // The manifest is left alone, which is why the message speaks of SHA-256 and not of
             // the demo run again. Frame 20 lies in all three records, the clip's 18 to 34
             // included.
             std::string frame = read_file_bytes(out / "frames/000020.png");
             frame[frame.size() / 2] = static_cast<char>(frame[frame.size() / 2] ^ 0x01);
             put(out / "frames/000020.png", frame);
         },
         1, "frames/000020.png: SHA-256"},
        {"missing file", [](const fs::path& out) { fs::remove(out / "music.dro"); }, 1, "music.dro: missing"},
        {"extra file", [](const fs::path& out) { put(out / "notes.txt", "x"); }, 1, "notes.txt: not in record.json"},
        {"frame and its manifest entry both replaced",
         [](const fs::path& out) {
             // The neighbouring frame is a proper picture, and after forge_entry its size and
             // digest agree with the manifest and the sums. Nothing inside the folder contradicts
             // anything else, so only a comparison with the second run can find it.
             fs::copy_file(out / "frames/000021.png", out / "frames/000020.png", fs::copy_options::overwrite_existing);
             forge_entry(out, "frames/000020.png");
         },
         1, "frames/000020.png: differs from what the demo makes"},
        {"credits text and its manifest entry both replaced",
         [](const fs::path& out) {
             put(out / "credits.txt", "made by someone else\n");
             forge_entry(out, "credits.txt");
         },
         1, "credits.txt: differs from what the demo makes"},
        {"manifest gone", [](const fs::path& out) { fs::remove(out / "record.json"); }, 1, "record.json: missing"},
        {"checksums gone", [](const fs::path& out) { fs::remove(out / "SHA256SUMS"); }, 1,
         "SHA256SUMS: missing, and record.json says"},
        {"checksums forged for a frame",
         [](const fs::path& out) {
             std::string sums = read_file_bytes(out / "SHA256SUMS");
             // Finds the two spaces before the name, so line - 1 is the last hex digit of that
             // frame's digest. A '0' becomes '1' and anything else becomes '0': the digit always
             // changes and is still a hex digit, so the line keeps its form.
             const std::size_t line = sums.find("  frames/000020.png\n");
             sums[line - 1] = sums[line - 1] == '0' ? '1' : '0';
             put(out / "SHA256SUMS", sums);
         },
         1, "SHA256SUMS: has SHA-256 "},
        {"checksums without record.json",
         [](const fs::path& out) {
             std::string sums = read_file_bytes(out / "SHA256SUMS");
             // The match starts at the two spaces, and the 64 hex digits of the digest stand
             // before them, so the cut begins at the start of the record.json line. With no length
             // given, erase removes everything from there on.
             sums.erase(sums.find("  record.json\n") - 64);
             put(out / "SHA256SUMS", sums);
         },
         1, "SHA256SUMS: leaves out record.json"},
        {"a frame rate no record has", [](const fs::path& out) { edit_options(out, [](auto& o) { o["fps"] = 0; }); }, 1,
         "record.json: 0 frames per second, where a record has 1 to 10000"},
        // Judged by what the folder holds: turning the option off as well hides nothing.
        {"frame and its entry replaced, frames turned off",
         [](const fs::path& out) {
             // The frame is swapped and its entry forged first, then the option is turned off, and
             // each step reseals the sums. The expected line is one for the whole folder, with the
             // number of files in it, and not one for each frame.
             fs::copy_file(out / "frames/000021.png", out / "frames/000020.png", fs::copy_options::overwrite_existing);
             forge_entry(out, "frames/000020.png");
             edit_options(out, [](auto& o) { o["frames"] = false; });
         },
         1,
         "frames/: ",
         {},
         " files, where the record's options make no such file"},
        {"frames turned off, their entries dropped",
         [](const fs::path& out) {
             edit_manifest(out, [](auto& m) {
                 auto& files = m["files"];
                 // erase returns the element after the removed one, so the iterator moves on by
                 // itself only when an entry is kept. The array shrinks on the way, so files.end()
                 // is asked for again each time round. rfind from position 0 tests for a prefix:
                 // "frames/000020.png" goes, "music.wav" stays.
                 for (auto it = files.begin(); it != files.end();)
                     it = (*it)["name"].template get<std::string>().rfind("frames/", 0) == 0 ? files.erase(it) : it + 1;
                 m["options"]["frames"] = false;
             });
         },
         1, "frames/: a folder, and no file in record.json is in it"},
        {"a video listed and there, where the options make none",
         [](const fs::path& out) {
             // The text is 11 bytes long and the entry gives that size and the text's real digest.
             // File and manifest agree, so what remains to be found is that the options make no
             // video.
             put(out / "brindlex.mp4", "not a video");
             edit_manifest(out, [](auto& m) {
                 m["files"].push_back(
                     {{"name", "brindlex.mp4"}, {"size", 11}, {"sha256", sha256_hex("not a video", 11)}});
             });
         },
         1, "brindlex.mp4: there, where the record's options make no such file"},
        {"a video listed, where the options make none",
         [](const fs::path& out) {
             // Here the entry has no file behind it. The one line expected is about the options; a
             // second one saying that the file is missing would fail the count below.
             edit_manifest(out, [](auto& m) {
                 m["files"].push_back(
                     {{"name", "brindlex.mkv"}, {"size", 11}, {"sha256", sha256_hex("not a video", 11)}});
             });
         },
         1, "brindlex.mkv: in record.json, where the record's options make no such file"},
        {"the video the options make, gone with its entry",
         [](const fs::path& out) {
             // The options now describe a record with a video, while neither the folder nor the
             // files list has one. Both lack it alike, so comparing the two with each other finds
             // nothing, and the name has to come from the options.
             edit_options(out, [](auto& o) {
                 o["video"] = true;
                 o["video_size"] = "640x400";
                 o["video_quality"] = "standard";
             });
         },
         1, "brindlex.mp4: missing from the record and from record.json, and its options make it"},
        // Every entry named as it stands in the folder, and nothing but a regular file taken for one.
        {"a file swapped for a link to the same bytes",
         [](const fs::path& out) {
             // The real file moves to a sibling of the record, not into it, where it would be
             // reported as an extra file. The link leads to the same bytes, so a check that
             // followed it would find size and digest in order.
             fs::rename(out / "music.dro", out.string() + ".dro");
             fs::create_symlink(out.string() + ".dro", out / "music.dro");
         },
         1, "music.dro: a link, where a record holds only its own files"},
        {"an unlisted link out of the record",
         [](const fs::path& out) { fs::create_symlink("../../../../../../../../etc/passwd", out / "ty"); }, 1,
         "ty: a link, where a record holds only its own files"},
        {"a link to a folder", [](const fs::path& out) { fs::create_directory_symlink("/", out / "root"); }, 1,
         "root: a link, where a record holds only its own files"},
        {"a link among the frames",
         [](const fs::path& out) { fs::create_symlink("000020.png", out / "frames/001000.png"); }, 1,
         "frames/001000.png: a link, where a record holds only its own files"},
        {"an empty unlisted folder", [](const fs::path& out) { fs::create_directory(out / "extra"); }, 1,
         "extra/: a folder, and no file in record.json is in it"},
        {"an unlisted folder with a file",
         [](const fs::path& out) {
             // The file inside is not listed either, but the folder's line has to stand for both;
             // a line of its own for a.txt would be one too many.
             fs::create_directory(out / "extra");
             put(out / "extra/a.txt", "x");
         },
         1, "extra/: a folder, and no file in record.json is in it"},
        {"a FIFO", [](const fs::path& out) { ::mkfifo((out / "pipe").c_str(), 0600); }, 1,
         "pipe: a FIFO, where a record holds only its own files"},
        {"a FIFO in place of a listed file",
         [](const fs::path& out) {
             // mkfifo fails when the path exists, so the listed file goes first. Opening a FIFO
             // for reading waits for a writer, and none ever comes, so the program has to
             // recognise it without such an open.
             fs::remove(out / "credits.txt");
             ::mkfifo((out / "credits.txt").c_str(), 0600);
         },
         1, "credits.txt: a FIFO, where a record holds only its own files"},
        {"a listed file of another size",
         [](const fs::path& out) { put(out / "credits.txt", read_file_bytes(out / "credits.txt") + "x"); }, 1,
         "credits.txt: "},
        {"a name that would be a terminal's command", [](const fs::path& out) { put(out / "a\x1b]0;x\x07\nb", "x"); },
         1, "a\\x1b]0;x\\x07\\nb: not in record.json"},
        {"a record.json that is a link",
         [](const fs::path& out) {
             // Moved beside the record for the same reason as music.dro above. Without a manifest
             // it accepts, the program has nothing to hold the other files against, so this one
             // line covers the whole record.
             fs::rename(out / "record.json", out.string() + ".json");
             fs::create_symlink(out.string() + ".json", out / "record.json");
         },
         1, "record.json: it is a link, not a regular file, so no file of the record can be checked"},
    };
    for (const Made& made : records)
        for (const Case& c : cases) {
            // The clip ends before the credits: it has no credits to spoil.
            if (std::string(c.name).find("credits") != std::string::npos &&
                !fs::exists(*tmp / made.name / "credits.txt"))
                continue;
            SCOPED_TRACE(std::string(made.name) + ", " + c.name);
            // Both names go into the folder's name, because the same case is copied once for each
            // record and copy needs a new name every time.
            const fs::path out = copy(std::string(made.name) + ", " + c.name, made.name);
            c.spoil(out);
            const ChildResult r = run_program({BRINDLEX_BINARY, "--verify", out.string()});
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            const std::vector<std::string> lines = lines_of(r.out);
            // back() on an empty vector is undefined, so a run that printed no whole line is
            // reported with its standard error and left there.
            if (lines.empty()) {
                ADD_FAILURE() << r.err;
                continue;
            }
            EXPECT_EQ(lines.back().rfind("brindlex: ", 0), 0u) << lines.back();
            // The space before the number matters: without it, "10 problems" would pass for "0
            // problems" and "11 problems" for "1 problem".
            EXPECT_NE(lines.back().find(c.status == 0 ? " 0 problems" : " 1 problem"), std::string::npos)
                << lines.back();
            if (c.status != 0) {
                if (lines.size() != 2u) {
                    ADD_FAILURE() << r.out;
                    continue;
                }
                // rfind with position 0 looks at the start of the line only, so the path has to
                // open the line and not merely occur in it.
                EXPECT_EQ(lines[0].rfind(out.string() + "/" + c.named, 0), 0u) << lines[0];
                EXPECT_NE(lines[0].find(c.also), std::string::npos) << lines[0];
            }
        }
}

// A record from a moment is made again from that moment: the whole run's sound, or a start the
// program would refuse, is caught, and a start that cannot be is not run. A clip is made again to
// the moment it stops at: a frame or sound past it, or a moved stop, is caught.
TEST_F(Verify, ARecordFromAMomentIsHeldAgainstARunFromIt) {
    // Unlike the table above, these cases may give several problem lines, since a moved start or
    // stop can upset many files at once. The test asks for one particular line and for a part of
    // the last one.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::string named;      // a problem line starts with OUT/ and this
        std::string last_line;  // and the last line has this
        const char* record = "record from a moment";
    };
    const auto whole_runs = [](const std::string& name) {
        // The name is captured by value because the returned function runs long after the argument
        // is gone. It takes the same-named file from the whole run's record and forges its entry,
        // so the file agrees with its manifest but belongs to another start.
        return [name](const fs::path& out) {
            fs::copy_file(*tmp / "record" / name, out / name, fs::copy_options::overwrite_existing);
            forge_entry(out, name);
        };
    };
    // The frame numbers in the messages are seconds times 70. A start at 0.5 s is frame 35 where
    // the record began at 18; a start at 1 s is frame 70, after Esc at 40; a stop at 0.6 s is
    // frame 42 where the clip ended at 35; and a stop at 0.2 s is frame 14, before its start.
    const Case cases[] = {
        {"the whole run's music.wav, its entry forged", whole_runs("music.wav"),
         "music.wav: differs from what the demo makes", ""},
        {"the whole run's music.dro, its entry forged", whole_runs("music.dro"),
         "music.dro: differs from what the demo makes", ""},
        {"its start moved",
         [](const fs::path& out) { edit_options(out, [](auto& o) { o["start_at"]["seconds"] = "0.5"; }); },
         "record.json: first present 18, the demo run again makes 35", ""},
        {"its start after Esc",
         [](const fs::path& out) { edit_options(out, [](auto& o) { o["start_at"]["seconds"] = "1"; }); },
         "record.json: starts at 1 s (frame 70), after Esc is held from frame 40", "not run again"},
        {"its start past the end",
         [](const fs::path& out) {
             // Esc is taken out together with the move. Left at frame 40, it would come long
             // before 1000 s, and the start could be refused for that reason, as in the case
             // before, instead of for the end of the run.
             edit_options(out, [](auto& o) {
                 o["escape_at"] = nullptr;
                 o["start_at"]["seconds"] = "1000";
             });
         },
         "record.json: starts at 1000 s, past the end of the run", "not run again"},
        {"its start no moment",
         [](const fs::path& out) { edit_options(out, [](auto& o) { o["start_at"]["seconds"] = "0"; }); },
         "record.json: not a record's manifest", "0 files checked"},
        {"the run from its start's music.wav, its entry forged",
         [](const fs::path& out) {
             // This music.wav starts at the same moment as the clip's and only runs on past its
             // stop, so it tells whether the second run is ended where the clip ends.
             fs::copy_file(*tmp / "record from a moment" / "music.wav", out / "music.wav",
                           fs::copy_options::overwrite_existing);
             forge_entry(out, "music.wav");
         },
         "music.wav: differs from what the demo makes", "", "clip"},
        {"a frame past its stop, listed",
         [](const fs::path& out) {
             // The clip's last frame is 34, so 35 is the first one past its stop. The record from
             // the same start goes on to Esc and has it, and no overwrite option is needed because
             // the clip has no file of that name.
             fs::copy_file(*tmp / "record from a moment" / "frames/000035.png", out / "frames/000035.png");
             nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(read_file_bytes(out / "record.json"));
             const std::string bytes = read_file_bytes(out / "frames/000035.png");
             // A new entry is pushed by hand, since forge_entry changes only entries that are
             // already listed.
             manifest["files"].push_back({{"name", "frames/000035.png"},
                                          {"size", bytes.size()},
                                          {"sha256", sha256_hex(bytes.data(), bytes.size())}});
             put(out / "record.json", manifest.dump(2) + "\n");
             put(out / "SHA256SUMS", read_file_bytes(out / "SHA256SUMS") + sha256_hex(bytes.data(), bytes.size()) +
                                         "  frames/000035.png\n");
             reseal(out);
         },
         "frames/000035.png: the demo run again makes no such file", "", "clip"},
        {"its stop moved",
         [](const fs::path& out) { edit_options(out, [](auto& o) { o["stop_at"]["seconds"] = "0.6"; }); },
         "record.json: end present 35, the demo run again makes 42", "", "clip"},
        {"its stop before its start",
         [](const fs::path& out) { edit_options(out, [](auto& o) { o["stop_at"]["seconds"] = "0.2"; }); },
         "record.json: stops at 0.2 s, which leaves no frame after its start", "", "clip"},
        {"its stop past the end",
         [](const fs::path& out) { edit_options(out, [](auto& o) { o["stop_at"]["seconds"] = "1000"; }); },
         "record.json: stops at 1000 s, past the end of the run", "not run again", "clip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.record) + ", " + c.name);
        const fs::path out = copy(std::string(c.record) + ", " + c.name, c.record);
        c.spoil(out);
        const ChildResult r = run_program({BRINDLEX_BINARY, "--verify", out.string()});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // The newline put in front lets the first line match like any other, so the search finds
        // the text at the start of a line, whichever line that is.
        EXPECT_NE(("\n" + r.out).find("\n" + out.string() + "/" + c.named), std::string::npos) << r.out;
        // Starting at size - 2 steps over the newline that ends the output. For "a\nb\n" the
        // search starts at index 2 and finds the newline at 1, so the last line is "b\n". When
        // there is no earlier newline, the whole output is the last line.
        const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
        const std::string last_line = r.out.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_NE(last_line.find(c.last_line), std::string::npos) << last_line;
    }
}

// The data is checked before anything is run again: another song is named, and the demo is not run.
TEST_F(Verify, OtherDataIsNamedAndNothingIsRunAgain) {
    const fs::path data = *tmp / "data";
    fs::create_directories(data);
    // This file is copied unchanged, so the check at the end can ask that its name does not
    // appear: only the data that differ are named.
    fs::copy_file(fs::path(SOURCE_DIR) / "data/brindlex.d00", data / "brindlex.d00");
    put(data / "brindlex.d01", read_file_bytes(fs::path(SOURCE_DIR) / "data/brindlex.d01") + "x");
    // The suite's own record is used without a copy, because here the data folder is what was
    // changed and the record is only read.
    const ChildResult r =
        run_program({BRINDLEX_BINARY, "--verify", (*tmp / "record").string(), "--data", data.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind("data file brindlex.d01 (" + (data / "brindlex.d01").string() + "): ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("not run again"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("brindlex.d00"), std::string::npos) << r.out;
}

// Only the program's own data files are a manifest's, each once and at the size the program reads: any
// other name is never opened, with --data or without, and nothing of it is printed but its name.
TEST_F(Verify, AManifestNamesOnlyTheProgramsDataFiles) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::ordered_json&)> edit;
        std::string said;  // inside "not a record's manifest (...)"
    };
    const auto named = [](const std::string& name) {
        // Index 1 is the entry of brindlex.d01, which is why renaming it to brindlex.d00 makes
        // that name stand twice. The callback is handed the data_files array alone, not the whole
        // manifest.
        return [name](nlohmann::ordered_json& files) { files[1]["name"] = name; };
    };
    const Case cases[] = {
        {"an absolute path", named("/etc/shadow"), "data file '/etc/shadow' is none of brindlex.d00, brindlex.d01"},
        {"a way out", named("../brindlex.d01"), "data file '../brindlex.d01' is none of brindlex.d00, brindlex.d01"},
        {"a name beside the file's", named("brindlex.d02"), "data file 'brindlex.d02' is none of"},
        {"one of them twice", named("brindlex.d00"), "data file brindlex.d00 is listed twice"},
        {"one of them left out", [](nlohmann::ordered_json& files) { files.erase(1); },
         "its data files are not all of brindlex.d00, brindlex.d01"},
        {"another size read",
         [](nlohmann::ordered_json& files) {
             // The status is changed along with the size, so the entry agrees with itself: a file
             // one byte smaller than expected is short. What contradicts it is the size the
             // program reads.
             files[1]["expected_size"] = files[1]["size"].get<uint64_t>() + 1;
             files[1]["status"] = "short";
         },
         "data file brindlex.d01: the program reads "},
    };
    // Both ways are tried because --data gives the program another folder to look in, and the
    // names in the manifest have to be refused before either place is used.
    for (const bool with_data : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (with_data ? ", with --data" : ""));
            const fs::path out = copy(std::string("data names, ") + c.name + (with_data ? ", --data" : ""));
            edit_manifest(out, [&](auto& m) { c.edit(m["data_files"]); });
            std::vector<std::string> argv = {BRINDLEX_BINARY, "--verify", out.string()};
            if (with_data) argv.insert(argv.end(), {"--data", (fs::path(SOURCE_DIR) / "data").string()});
            const ChildResult r = run_program(argv);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out.rfind(out.string() + "/record.json: not a record's manifest (" + c.said, 0), 0u) << r.out;
            EXPECT_NE(r.out.find("0 files checked, 1 problem\n"), std::string::npos) << r.out;
            // A digest in the output would show that some file had been read, so the word must not
            // appear at all. The count of 0 files checked says the same for the record's own
            // files.
            EXPECT_EQ(r.out.find("SHA-256"), std::string::npos) << r.out;
        }
}

// The data is held by its content: a file of the right size and other bytes is named, as are its
// neighbours one byte longer or shorter, and the demo is not run on any of them.
TEST_F(Verify, DataOfTheRightSizeAndOtherContentIsNamed) {
    const std::string song = read_file_bytes(fs::path(SOURCE_DIR) / "data/brindlex.d01");
    std::string flipped = song;
    // One bit of the middle byte is flipped and the length stays the same, so the size check
    // passes and the digest has to decide. The two cases of another length are expected to be told
    // by their sizes instead.
    flipped[song.size() / 2] = static_cast<char>(flipped[song.size() / 2] ^ 0x20);
    struct Case {
        const char* name;
        std::string bytes;
        std::string said;
    };
    const Case cases[] = {
        {"a byte flipped", flipped, "SHA-256 " + sha256_hex(flipped.data(), flipped.size()) + ", the record's was "},
        {"a byte longer", song + "x", std::to_string(song.size() + 1) + " bytes, the record's had "},
        {"a byte shorter", song.substr(1), std::to_string(song.size() - 1) + " bytes, the record's had "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = *tmp / (std::string("data, ") + c.name);
        fs::create_directories(data);
        fs::copy_file(fs::path(SOURCE_DIR) / "data/brindlex.d00", data / "brindlex.d00");
        put(data / "brindlex.d01", c.bytes);
        const ChildResult r =
            run_program({BRINDLEX_BINARY, "--verify", (*tmp / "record").string(), "--data", data.string()});
        EXPECT_EQ(r.status, 1) << r.err;
        // The expected text stops just before the record's own digest or size, so the test need
        // not know it, but it does pin down the values found in the folder.
        EXPECT_EQ(r.out.rfind("data file brindlex.d01 (" + (data / "brindlex.d01").string() + "): " + c.said, 0), 0u)
            << r.out;
        EXPECT_NE(r.out.find("not run again: the data differ"), std::string::npos) << r.out;
    }
}

// A forged manifest costs what a record's does and no more: nested past any record's, or larger than
// the largest record's, it is one line, never a crash.
TEST_F(Verify, AManifestTooDeepOrTooLargeIsOneLine) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string said;
    };
    const Case cases[] = {
        {"nested 60000 deep",
         [](const fs::path& out) { put(out / "record.json", std::string(60000, '[') + std::string(60000, ']')); },
         "nested deeper than "},
        {"a gigabyte", [](const fs::path& out) { fs::resize_file(out / "record.json", uint64_t{1} << 30); },
         " bytes, where a record's has at most "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = copy(std::string("manifest, ") + c.name);
        c.make(out);
        const ChildResult r = run_program({BRINDLEX_BINARY, "--verify", out.string()});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out.rfind(out.string() + "/record.json: not a record's manifest (", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        // One line for the manifest and one for the summary: no file of the record gets a line
        // when its manifest is refused.
        EXPECT_EQ(lines_of(r.out).size(), 2u) << r.out;
        // --overwrite reads the same manifest to judge the folder, and refuses it in words.
        const ChildResult over = run_program({BRINDLEX_BINARY, "--record", out.string(), "--overwrite", "--quiet"});
        EXPECT_EQ(over.status, 2) << over.err;
        EXPECT_EQ(over.err.rfind("brindlex: cannot record into " + out.string() + ": ", 0), 0u) << over.err;
    }
}

// A start is refused from the run's last sample on: exactly there, and run again one sample before.
TEST_F(Verify, AStartAtTheRunsEndIsRefusedAndOneSampleBeforeItIsNot) {
    RunTiming timing;
    timing.has_seed = true;
    timing.seed = 31;
    // The seed has to be the one the suite's records were made with, since the time of day drawn
    // from it goes into the length of the run. The end is that of a run without Esc, which is why
    // the edit below sets escape_at to null.
    const uint64_t end = unbroken_run_end_sample(70, seeded_time_of_day(timing));
    // The latest moment whose first sample is `sample`: ceil(T * rate) == sample.
    const auto seconds_of = [](uint64_t sample) {
        // The division rounds down, so the time is at most a nanosecond early, far less than one
        // sample, and rounding up gives the sample back. At 49716 samples a second, sample 1
        // becomes 20114 ns, which is 0.99999 samples, and its ceiling is 1.
        const uint64_t ns = sample * 1'000'000'000 / Opl2::sample_rate;
        char text[40];
        // The fraction is padded to nine digits: 5000000 ns has to read .005000000, and without
        // the zeros it would become half a second.
        std::snprintf(text, sizeof text, "%llu.%09llu", static_cast<unsigned long long>(ns / 1'000'000'000),
                      static_cast<unsigned long long>(ns % 1'000'000'000));
        return std::string(text);
    };
    for (const uint64_t sample : {end, end - 1}) {
        SCOPED_TRACE(sample == end ? "at the end" : "a sample before it");
        const std::string seconds = seconds_of(sample);
        uint64_t ns = 0;
        ASSERT_TRUE(parse_seconds_ns(seconds, ns));
        // Checks the conversion itself before the program is asked, so that a rounding slip in the
        // test is not taken for a wrong limit in the program.
        ASSERT_EQ(moment_at(ns, 1'000'000'000, 70).sample, sample);
        const fs::path out = copy("start at sample " + std::to_string(sample), "record from a moment");
        edit_options(out, [&](auto& o) {
            o["escape_at"] = nullptr;
            o["start_at"]["seconds"] = seconds;
        });
        const ChildResult r = run_program({BRINDLEX_BINARY, "--verify", out.string()});
        // The status is 1 on both sides of the limit, because the files still belong to a start at
        // 0.25 s and cannot match a run from the end. The two are told apart by the refusal and by
        // whether the demo was run again.
        EXPECT_EQ(r.status, 1) << r.err;
        const bool refused = r.out.find(out.string() + "/record.json: starts at " + seconds +
                                        " s, past the end of the run\n") != std::string::npos;
        EXPECT_EQ(refused, sample == end) << r.out;
        EXPECT_EQ(r.out.find("; not run again\n") != std::string::npos, sample == end) << r.out;
    }
}

// Found problems are said even when the second run cannot be made, then why; with none found the
// record could not be checked at all.
TEST_F(Verify, WhatWasFoundIsSaidWhenTheSecondRunCannotBeMade) {
    const fs::path spoiled = copy("no second run, spoiled");
    std::string sound = read_file_bytes(spoiled / "music.wav");
    // The manifest is not forged, so the digest gives this away without a second run. That makes
    // it a problem the program already knows of when the second run fails.
    sound[sound.size() / 2] = static_cast<char>(sound[sound.size() / 2] ^ 0x01);
    put(spoiled / "music.wav", sound);
    const fs::path whole = copy("no second run, whole");
    const std::string verify = std::string(BRINDLEX_BINARY) + " --verify ";
    struct Case {
        const char* name;
        std::function<ChildResult(const fs::path& out)> run;
        std::string why;
    };
    const Case cases[] = {
        {"no temporary folder",
         [&](const fs::path& out) {
             return run_in_child([&](FILE*) {
                 ::setenv("TMPDIR", "/nonexistent", 1);
                 // The environment is changed in the child alone, so the tests after this one keep
                 // their temporary folder. execl returns only when it fails, and then 127 is the
                 // status, which none of the checks below accept.
                 execl(BRINDLEX_BINARY, BRINDLEX_BINARY, "--verify", out.c_str(), nullptr);
                 return 127;
             });
         },
         "no folder for temporary files: "},
        // A full disk for the second run: files it writes may grow no larger than 64 KiB.
        {"a full disk",
         [&](const fs::path& out) {
             return run_in_child([&](FILE*) {
                 ::signal(SIGXFSZ, SIG_IGN);
                 // The limit and the ignored signal both survive execl. Without SIG_IGN the first
                 // write past 64 KiB would kill the program; with it the write fails with an error
                 // that the program can report.
                 const rlimit small{65536, 65536};
                 ::setrlimit(RLIMIT_FSIZE, &small);
                 execl(BRINDLEX_BINARY, BRINDLEX_BINARY, "--verify", out.c_str(), nullptr);
                 return 127;
             });
         },
         "the demo could not be run again in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult found = c.run(spoiled);
        EXPECT_EQ(found.status, 1) << found.err;
        const std::vector<std::string> lines = lines_of(found.out);
        if (lines.size() != 2u) {
            ADD_FAILURE() << found.out;
            continue;
        }
        EXPECT_EQ(lines[0].rfind((spoiled / "music.wav: SHA-256 ").string(), 0), 0u) << lines[0];
        // The count of files belongs to the record the suite makes with its seed and Esc frame, so
        // it has to follow when those options change.
        EXPECT_EQ(lines[1].rfind("brindlex: 227 files checked, 1 problem; not run again: " + c.why, 0), 0u) << lines[1];
        EXPECT_NE(found.err.find("brindlex: option --verify: " + c.why), std::string::npos) << found.err;

        const ChildResult none = c.run(whole);
        // The same obstacle gives another status: with a problem already found the record is known
        // to differ and the answer is 1, but with none found nothing was decided, and that is 2.
        EXPECT_EQ(none.status, 2) << none.err;
        EXPECT_NE(none.out.find("0 problems; not run again: " + c.why), std::string::npos) << none.out;
    }
}

// The lossless copy is judged by what the folder holds: with its options turned to a standard video or
// none, it is a file the record's options do not make.
TEST_F(Verify, ALosslessCopyTheOptionsDoNotMakeIsNamed) {
    // Made inside the suite's folder so that copy can find it under the name "lossless". It is
    // recorded without frames, since the cases here concern the video alone.
    const fs::path made = *tmp / "lossless";
    const ChildResult r = run_program({BRINDLEX_BINARY, "--record", made.string(), "--seed", "31", "--escape-at", "40",
                                       "--quiet", "--no-frames", "--video-quality", "lossless"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct Case {
        const char* name;
        std::function<void(nlohmann::ordered_json&)> edit;
        std::vector<std::string> named;  // the problem lines start with OUT/ and these
    };
    const Case cases[] = {
        {"whole", [](nlohmann::ordered_json&) {}, {}},
        {"its quality standard",
         [](nlohmann::ordered_json& m) { m["options"]["video_quality"] = "standard"; },
         {"brindlex.mkv: there, where the record's options make no such file",
          "brindlex.mp4: missing from the record and from record.json, and its options make it"}},
        {"no video",
         [](nlohmann::ordered_json& m) {
             // The options that go with a video are erased and the counts set to zero, so the
             // manifest describes a record without one throughout. The file left in the folder is
             // then the only thing out of place.
             m["options"]["video"] = false;
             m["options"].erase("video_size");
             m["options"].erase("video_quality");
             m["options"].erase("video_fps");
             m["counts"]["video_frames"] = 0;
             m["counts"]["credits_frames"] = 0;
         },
         {"brindlex.mkv: there, where the record's options make no such file"}},
        {"its credits frames counted one more",
         [](nlohmann::ordered_json& m) {
             m["counts"]["credits_frames"] = m["counts"]["credits_frames"].get<uint64_t>() + 1;
         },
         {"record.json: credits frames "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = copy(std::string("lossless, ") + c.name, "lossless");
        // The untouched case goes through here too. It shows that parsing, writing and resealing a
        // manifest causes no problem by itself, so what the other cases report comes from their
        // edits.
        edit_manifest(out, c.edit);
        const ChildResult v = run_program({BRINDLEX_BINARY, "--verify", out.string()});
        EXPECT_EQ(v.status, c.named.empty() ? 0 : 1) << v.out << v.err;
        const std::vector<std::string> lines = lines_of(v.out);
        // One line for each problem and one for the summary. The count is checked first because
        // the loop below indexes the lines, and it expects them in the order of the case.
        if (lines.size() != c.named.size() + 1) {
            ADD_FAILURE() << v.out;
            continue;
        }
        for (std::size_t i = 0; i < c.named.size(); ++i)
            EXPECT_EQ(lines[i].rfind(out.string() + "/" + c.named[i], 0), 0u) << lines[i];
    }
}

// The decoded copy against the second run's: its size, its pixels' shape, each picture and the sound,
// which is held by its digest and not by its length alone.
TEST(VerifyDecoded, EveryPictureAndTheSoundAreCompared) {
    DecodedDigest want;
    want.width = 720;
    want.height = 400;
    want.aspect_num = 5;
    want.aspect_den = 6;
    // These short texts stand where digests would be. The cases turn only on whether two of them
    // are equal, so no real pictures or sound are needed.
    want.frames = {"f0", "f1", "f2", "f3"};
    want.audio_sha256 = "sound";
    want.samples = 1000;
    struct Case {
        const char* name;
        std::function<void(DecodedDigest&)> change;
        std::vector<std::string> said;
    };
    // Frames are counted from 0 and the message names the first that differs. With frames 0 and 3
    // changed it says 2 frames, from frame 0. The shape 10:12 has to pass because it is the same
    // ratio as 5:6: 10 times 6 and 12 times 5 are both 60.
    const Case cases[] = {
        {"the same", [](DecodedDigest&) {}, {}},
        {"a picture",
         [](DecodedDigest& d) { d.frames[2] = "x"; },
         {"1 decoded frames differ from the demo's, from frame 2"}},
        {"the first and last pictures",
         [](DecodedDigest& d) { d.frames[0] = d.frames[3] = "x"; },
         {"2 decoded frames differ from the demo's, from frame 0"}},
        {"a picture more", [](DecodedDigest& d) { d.frames.push_back("f4"); }, {"5 frames, the demo makes 4"}},
        {"another width", [](DecodedDigest& d) { d.width = 718; }, {"718x400, the demo's copy is 720x400"}},
        {"other pixels",
         [](DecodedDigest& d) { d.aspect_num = 1, d.aspect_den = 1; },
         {"its pixels' shape is 1:1, the demo's copy's 5:6"}},
        {"the same shape written otherwise", [](DecodedDigest& d) { d.aspect_num = 10, d.aspect_den = 12; }, {}},
        {"sound of the same length",
         [](DecodedDigest& d) { d.audio_sha256 = "other"; },
         {"its decoded sound differs from the demo's music"}},
        {"sound a sample longer",
         [](DecodedDigest& d) { d.samples = 1001; },
         {"1001 samples of decoded sound, the demo's music has 1000"}},
        {"a picture and the sound",
         [](DecodedDigest& d) {
             d.frames[1] = "x";
             d.audio_sha256 = "other";
         },
         {"1 decoded frames differ from the demo's, from frame 1", "its decoded sound differs from the demo's music"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that a change made in one does not carry over into the
        // next.
        DecodedDigest have = want;
        c.change(have);
        const std::vector<std::string> problems = compare_decoded("OUT/brindlex.mkv", have, want);
        if (problems.size() != c.said.size()) {
            ADD_FAILURE() << problems.size() << " problems";
            continue;
        }
        for (std::size_t i = 0; i < c.said.size(); ++i) EXPECT_EQ(problems[i], "OUT/brindlex.mkv: " + c.said[i]);
    }
}

// A small record of our own making, its manifest true to it, for the folder check alone.
struct SmallRecord {
    TempDir dir{"verify-folder"};
    RecordManifest manifest;
    SmallRecord() {
        // The folder has to exist before the loop, since writing frames/000000.png does not create
        // it.
        fs::create_directory(dir / "frames");
        // The order matters: the tests reach the entries by index, with music.wav at 0, music.dro
        // at 1, credits.txt at 2, credits.png at 3 and the frame at 4. The contents are plain
        // text, which is enough because the folder check goes by names, sizes and digests.
        for (const char* name : {"music.wav", "music.dro", "credits.txt", "credits.png", "frames/000000.png"}) {
            const std::string bytes = std::string("the bytes of ") + name;
            put(dir / name, bytes);
            manifest.files.push_back({name, bytes.size(), sha256_hex(bytes.data(), bytes.size())});
        }
    }
    std::string out() const { return dir.string(); }
};

// Only a listed file of its listed size is ever opened, and no more of it is read than that size and a
// byte: an unlisted file of gigabytes and one whose entry says another size cost nothing.
TEST(VerifyFolder, OnlyListedFilesOfTheirSizeAreRead) {
    SmallRecord record;
    put(record.dir / "huge.bin", "");
    // Extending the file sets its length without writing four gigabytes, so the test stays cheap
    // as long as the program does not read it.
    fs::resize_file(record.dir / "huge.bin", uint64_t{4} << 30);
    // The entry now says one byte more than the file has, so its size alone rules it out and it
    // must not be opened.
    record.manifest.files[2].size += 1;  // credits.txt
    std::map<std::string, uint64_t> read;
    std::string opening;
    sha256_seams.before_open = [&](const std::string& name) {
        opening = name;
        // The bare lookup creates an entry of zero, so a file that is opened shows up in the map
        // even if nothing is read from it.
        read[name];
        // music.wav grows between the look and the open.
        if (name == "music.wav") std::ofstream(record.dir / "music.wav", std::ios::app) << std::string(100000, 'x');
    };
    sha256_seams.read = [&](int fd, void* data, std::size_t size) {
        const ssize_t got = ::read(fd, data, size);
        // An error gives -1, which as an unsigned number would wreck the sum, and 0 is the end of
        // the file. The bytes are counted under the name last opened, which works as long as one
        // file is read at a time.
        if (got > 0) read[opening] += static_cast<uint64_t>(got);
        return got;
    };
    const RecordFiles files = check_record_files(record.out(), record.manifest);
    // The hooks are global and hold references to this test's locals, so they are cleared as soon
    // as the check returns and before anything else can call them.
    sha256_seams = {};
    const std::string wav_size = std::to_string(record.manifest.files[0].size);
    // credits.txt and huge.bin are absent because they must not be opened. music.wav grew by
    // 100000 bytes, yet just one more than its listed size is read: that byte is enough to show
    // that it is too long. The names come without their folder, hence "000000.png".
    EXPECT_EQ(read, (std::map<std::string, uint64_t>{{"000000.png", record.manifest.files[4].size},
                                                     {"credits.png", record.manifest.files[3].size},
                                                     {"music.dro", record.manifest.files[1].size},
                                                     {"music.wav", record.manifest.files[0].size + 1}}));
    // The listed files come first, in the manifest's order, and the unlisted one last. For
    // music.wav the size given is the listed one plus one, the point where reading stopped, and
    // not the size it has grown to.
    const std::vector<std::string> expected = {
        record.out() + "/music.wav: " + std::to_string(record.manifest.files[0].size + 1) +
            " bytes, record.json says " + wav_size,
        record.out() + "/credits.txt: " + std::to_string(record.manifest.files[2].size - 1) +
            " bytes, record.json says " + std::to_string(record.manifest.files[2].size),
        record.out() + "/huge.bin: not in record.json"};
    EXPECT_EQ(files.problems, expected);
}

// A listed file swapped for a FIFO or a link between the folder's listing and its open is judged as
// what was opened: named at once, never waited on, never followed.
TEST(VerifyFolder, AFileSwappedAfterItsListingIsJudgedAsOpened) {
    struct Case {
        const char* swapped_for;
        void (*swap)(const fs::path& path);
        std::string said;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { fs::remove(p), ::mkfifo(p.c_str(), 0600); },
         "it is a FIFO, not a regular file"},
        {"a link to the same bytes",
         [](const fs::path& p) {
             // The link's target is a bare file name, which is looked up in the link's own folder.
             // The moved file appears there only after the listing was taken, so it is not
             // reported as an extra one.
             fs::rename(p, p.string() + ".moved");
             fs::create_symlink(p.filename().string() + ".moved", p);
         },
         "it is a link, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swapped_for);
        SmallRecord record;
        // The hook runs after the listing and just before the open, which is exactly the gap this
        // test is about. Only music.dro is swapped, so the other files show that the check carries
        // on after it.
        sha256_seams.before_open = [&](const std::string& name) {
            if (name == "music.dro") c.swap(record.dir / name);
        };
        // Set up before the check, because an open that waits for the FIFO's writer would
        // otherwise keep the test from ever ending.
        HangGuard guard(60);
        const RecordFiles files = check_record_files(record.out(), record.manifest);
        sha256_seams = {};
        EXPECT_EQ(files.problems, std::vector<std::string>{record.out() + "/music.dro: " + c.said});
        // The swapped file must leave no digest behind, or later steps could take it as checked.
        // The other four of the five listed files have theirs.
        EXPECT_EQ(files.sha256.count("music.dro"), 0u);
        EXPECT_EQ(files.sha256.size(), 4u);
    }
}

// The cases are a folder that does not exist, two options that cannot go with --verify, and
// --verify without a folder. Status 2 keeps them apart from status 1, which means that a record
// was looked at and problems were found.
TEST_F(Verify, UsageErrorsAreStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--verify", (*tmp / "nothing here").string()},
        {"--verify", (*tmp / "record").string(), "--seed", "4"},
        {"--verify", (*tmp / "record").string(), "--record", (*tmp / "other").string()},
        {"--verify"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {BRINDLEX_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        const ChildResult r = run_program(argv);
        EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
        // Standard output carries the findings about a record, and here there are none, so the
        // complaint goes to standard error and names the option.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--verify"), std::string::npos) << r.err;
    }
}

}  // namespace
