// The record's smaller outputs: digests, the manifest, the progress line and the credits picture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "backends/record/progress_line.h"
#include "backends/record/record_manifest.h"
#include "formats/png_writer.h"
#include "formats/sha256.h"
#include "machine/text_screen.h"
#include "platform/sound_chip.h"
#include "support/not_a_file.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The text with its first `from` replaced by `to`; a `from` it lacks fails the test.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    std::string changed = text;
    const std::size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
}

// Drives the record's small output code with fixed inputs and compares the resulting text, bytes
// or pixels with known values. Tests that need real files use this fixture, which gives each of
// them its own temporary directory, and the rest work in memory. The manifest tests fill a
// RecordManifest, turn it into JSON text and read that back with a JSON parser or with
// parse_manifest. The progress tests capture what a ProgressLine writes and pass the times in by
// hand, so the expected output does not hang on the real clock.
class RecordOutputs : public ::testing::Test {
protected:
    // The stream is a temporary, so it is flushed and closed at the end of its statement and the
    // file is complete before the path is returned. Binary mode keeps PNG bytes unchanged, and a
    // second write under the same name replaces the first.
    std::string write_file(const char* name, const std::string& bytes) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    TempDir tmp{"outputs"};
    // Members are initialised in the order they are declared, so tmp has to stay above dir.
    fs::path dir = tmp.path();
};

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The lengths are chosen around the 64-byte block. The 56-byte text is the shortest whose
    // padding does not fit beside it, as 56 + 1 + 8 = 65, so it needs a second block. A million
    // bytes is exactly 15625 blocks, which leaves the padding a block of its own.
    for (const Case& c :
         {Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
          Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
          Case{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
          Case{std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}})
        EXPECT_EQ(sha256_hex(c.input.data(), c.input.size()), c.digest) << c.input.size() << " bytes";
}

TEST(Sha256, PiecesHashAsTheWholeAndTheHashGoesOnAfterADigest) {
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha256 hash;
    hash.update(text.data(), 3);
    // Taking the digest must leave the running state as it was. If hex() put its padding into that
    // state, the digest of all 56 bytes below would come out wrong.
    EXPECT_EQ(hash.hex(), sha256_hex("abc", 3));
    hash.update(text.data() + 3, text.size() - 3);
    EXPECT_EQ(hash.hex(), sha256_hex(text.data(), text.size()));
}

TEST_F(RecordOutputs, FilesAreHashedAndAFifoIsRefusedWithoutBlocking) {
    const std::string path = write_file("abc", "abc");
    uint64_t size = 0;
    std::string hex, error;
    ASSERT_TRUE(sha256_file(path, size, hex, error)) << error;
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(hex, sha256_hex("abc", 3));

    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The file
    // type must therefore be found without such an open, or the test would hang instead of
    // failing.
    EXPECT_FALSE(sha256_file(fifo, size, hex, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(sha256_file((dir / "none").string(), size, hex, error));
}

// A read that fails part way gives no digest at all, wherever it fails: not the digest of what was
// read before it. The file read to its end gives the whole file's.
TEST_F(RecordOutputs, AReadErrorGivesNoDigest) {
    const std::string bytes(3 * 65536 + 5, 'x');
    const std::string path = write_file("long", bytes);
    for (const int failing : {0, 1, 3, 4}) {
        int reads = 0;
        sha256_seams.read = [&](int fd, void* data, std::size_t size) -> ssize_t {
            if (reads++ == failing) {
                errno = EIO;
                return -1;
            }
            return ::read(fd, data, size);
        };
        uint64_t size = 0;
        std::string hex, error;
        const bool hashed = sha256_file(path, size, hex, error);
        sha256_seams.read = nullptr;
        // Read 4 is the one past the end, after every byte was read.
        EXPECT_FALSE(hashed) << failing;
        EXPECT_EQ(hex, "") << failing;
        EXPECT_NE(error.find(path + ": cannot read: "), std::string::npos) << error;
    }
    uint64_t size = 0;
    std::string hex, error;
    ASSERT_TRUE(sha256_file(path, size, hex, error)) << error;
    EXPECT_EQ(hex, sha256_hex(bytes.data(), bytes.size()));
}

// What is opened is judged, not what was there a moment before: a file swapped for a FIFO or a link
// between a look and the open is refused at once, and a link is refused where links are not followed.
TEST_F(RecordOutputs, AFileSwappedBeforeItsOpenIsJudgedAsOpened) {
    const std::string target = write_file("target", "abc");
    struct Case {
        const char* swapped_for;
        bool follow_links;
        std::function<void(const std::string&)> swap;
        std::string said;  // "" when it is hashed as the target
    };
    const Case cases[] = {
        {"a FIFO", true, [](const std::string& p) { ::unlink(p.c_str()), ::mkfifo(p.c_str(), 0600); },
         "it is a FIFO, not a regular file"},
        {"a link, not followed", false,
         [&](const std::string& p) { ::unlink(p.c_str()), ::symlink(target.c_str(), p.c_str()); },
         "it is a link, not a regular file"},
        {"a link, followed", true,
         [&](const std::string& p) { ::unlink(p.c_str()), ::symlink(target.c_str(), p.c_str()); }, ""},
        {"a folder", true, [](const std::string& p) { ::unlink(p.c_str()), ::mkdir(p.c_str(), 0700); },
         "it is a directory, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swapped_for);
        const std::string path = (dir / c.swapped_for).string();
        write_file(c.swapped_for, "something else");
        sha256_seams.before_open = [&](const std::string&) { c.swap(path); };
        HangGuard guard(60);
        FileDigest digest;
        std::string error;
        const bool hashed = sha256_at(AT_FDCWD, path, c.follow_links, "shown", digest, error);
        sha256_seams.before_open = nullptr;
        EXPECT_EQ(hashed, c.said.empty()) << error;
        if (c.said.empty())
            EXPECT_EQ(digest.hex, sha256_hex("abc", 3));
        else
            EXPECT_EQ(error, "shown: " + c.said);
    }
}

TEST_F(RecordOutputs, DataFilesAreWholeShortOrMissing) {
    const std::string whole = write_file("whole", std::string(10, 'x'));
    const std::string short_one = write_file("short", std::string(4, 'x'));
    struct Case {
        std::string path;
        const char* status;
    };
    // A directory exists but holds no data to hash, so it counts as missing just like a path with
    // nothing there.
    for (const Case& c : {Case{whole, "ok"}, Case{short_one, "short"}, Case{(dir / "none").string(), "missing"},
                          Case{dir.string(), "missing"}}) {
        RecordManifest m;
        // The manifest name is passed apart from the path, so the file on disk may be called
        // something else, as "whole" and "short" are here.
        m.data_files.push_back(describe_data_file("brindlex.d00", c.path, 10));
        const auto doc = nlohmann::json::parse(manifest_json(m));
        const auto& entry = doc["data_files"][0];
        EXPECT_EQ(entry["status"], c.status) << c.path;
        EXPECT_EQ(entry["name"], "brindlex.d00");
        // Where the file was is not what it is: a path would tell a record's receiver where the sender
        // keeps files, and make two records of the same data differ.
        EXPECT_FALSE(entry.contains("path")) << c.path;
        if (std::string(c.status) == "missing") {
            EXPECT_FALSE(entry.contains("sha256"));
        } else {
            // Both files hold nothing but 'x', so the expected digest can be rebuilt from the size
            // the manifest reports.
            EXPECT_EQ(entry["sha256"], sha256_hex(std::string(entry["size"].get<std::size_t>(), 'x').data(),
                                                  entry["size"].get<std::size_t>()));
            // The expected size stays 10 for the short file too, so a reader can see both what was
            // found and what was wanted.
            EXPECT_EQ(entry["expected_size"], 10);
        }
    }
}

TEST(Manifest, EveryFieldInAFixedOrder) {
    RecordManifest m;
    m.program_version = "1.2.3";
    m.seed = 7;
    m.fps = 35;
    m.video = true;
    m.frames = false;
    m.video_width = 960;
    m.video_height = 720;
    m.chip_emulator = "Nuked OPL3";
    m.chip_library = "adplug";
    m.chip_library_version = "2.3.3";
    m.chip_rate_hz = opl2_sample_rate_hz;
    m.font_name = "default8x16.psf (console-data)";
    m.font_sha256 = "c598";
    m.intro_presents = 315;
    m.main_scene_presents = 2340;
    m.ticks = 1127;
    m.chip_writes = 9000;
    m.samples = 3077000;
    m.video_frames = 4334;
    m.credits_frames = 1679;
    // 2655 / 35 is 75.857142..., so the exact comparison with 75.857 further down passes only if
    // the writer rounds.
    m.scenes_seconds = 2655.0 / 35;
    m.music_seconds = 61.89123;
    m.files = {{"music.wav", 12, "ab"}, {"record.json", 0, ""}};
    const std::string text = manifest_json(m);
    EXPECT_EQ(text.back(), '\n');
    // ordered_json keeps the keys as they stand in the text. Plain nlohmann::json sorts them by
    // name, which would hide a change of order.
    const auto doc = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : doc.items()) keys.push_back(item.key());
    // These are the top-level keys only. "video_encoder" is among them because m.video is set; the
    // manifest without video below has no such key.
    EXPECT_EQ(keys, (std::vector<std::string>{"manifest_version", "program", "options", "data_files", "chip", "font",
                                              "counts", "durations_seconds", "video_encoder", "files"}));
    EXPECT_EQ(doc["program"]["version"], "1.2.3");
    EXPECT_EQ(doc["options"]["seed"], 7);
    EXPECT_FALSE(doc["options"].contains("time_of_day"));
    EXPECT_EQ(doc["font"]["name"], "default8x16.psf (console-data)");
    EXPECT_EQ(doc["font"]["sha256"], "c598");
    EXPECT_EQ(doc["options"]["fps"], 35);
    // An Esc frame that was not set is written as null rather than left out, unlike the video
    // size, whose key is absent without a video.
    EXPECT_TRUE(doc["options"]["escape_at"].is_null());
    EXPECT_EQ(doc["options"]["video_size"], "960x720");
    EXPECT_EQ(doc["options"]["frames"], false);
    EXPECT_EQ(doc["chip"]["library_version"], "2.3.3");
    EXPECT_EQ(doc["counts"]["presents"]["main_scene"], 2340);
    EXPECT_EQ(doc["counts"]["credits_frames"], 1679);
    EXPECT_EQ(doc["durations_seconds"]["scenes"], 75.857);  // rounded to the millisecond
    EXPECT_EQ(doc["durations_seconds"]["music"], 61.891);
    EXPECT_EQ(doc["files"][0]["name"], "music.wav");
    EXPECT_EQ(doc["files"][0]["size"], 12);

    // Without an Esc frame or a video, they show as such; the seed is always there, as the run used it.
    RecordManifest plain;
    plain.escape_at = 20;
    const auto p = nlohmann::json::parse(manifest_json(plain));
    EXPECT_EQ(p["options"]["seed"], 0);
    EXPECT_EQ(p["options"]["escape_at"], 20);
    EXPECT_FALSE(p["options"].contains("video_size"));
    EXPECT_FALSE(p.contains("video_encoder"));
}

// What --verify reads back is what was written; anything else is refused with a reason.
TEST(Manifest, ReadsBackWhatItWroteAndRefusesTheRest) {
    RecordManifest m;
    m.program_version = "1.2.3";
    m.seed = 4242;
    m.fps = 35;
    m.escape_at = 40;
    m.frames = false;
    m.video = true;
    m.video_width = 640;
    m.video_height = 400;
    const std::string digest_a(64, 'a'), digest_b(64, 'b');
    m.data_files = {{"brindlex.d00", ManifestDataFile::Status::short_file, 4, 10, digest_a},
                    {"brindlex.d01", ManifestDataFile::Status::missing, 0, 20, ""}};
    m.font_name = "f";
    m.font_sha256 = digest_b;
    m.intro_presents = 315;
    m.main_scene_presents = 2340;
    m.ticks = 1127;
    m.chip_writes = 9000;
    m.samples = 3077000;
    m.video_frames = 4334;
    m.credits_frames = 1679;
    m.files = {{"music.wav", 12, digest_a}, {"frames/000000.png", 7, digest_b}, {"frames/1000000.png", 7, digest_b}};
    m.program_commit = "4c45525";
    m.checksums = true;
    m.video_fps = 60;
    m.start = ManifestStart{"2.5", 88, 124290, 2'500'000'000};
    m.stop = ManifestStart{"30", 1050, 1491480, 30'000'000'000};
    const std::string text = manifest_json(m);
    RecordManifest back;
    std::string error;
    ASSERT_TRUE(parse_manifest(text, back, error)) << error;
    EXPECT_EQ(manifest_json(back), text);
    EXPECT_EQ(back.program_commit, "4c45525");
    EXPECT_EQ(back.video_fps, 60u);
    ASSERT_TRUE(back.stop.has_value());
    EXPECT_EQ(back.stop->ns, 30'000'000'000u);
    EXPECT_EQ(back.stop->present, 1050u);
    EXPECT_EQ(back.stop->sample, 1491480u);
    // A record of 1.0.0: version 1, no commit, no checksums, no video rate of its own.
    RecordManifest old_record, old = m;
    old.program_commit.clear();
    old.checksums = false;
    old.stop.reset();
    std::string first = manifest_json(old);
    first.replace(first.find("\"manifest_version\": 2"), 21, "\"manifest_version\": 1");
    ASSERT_TRUE(parse_manifest(first, old_record, error)) << error << first;
    EXPECT_FALSE(old_record.checksums);
    EXPECT_TRUE(old_record.program_commit.empty());

    auto with = [&](const std::string& from, const std::string& to) { return replaced(text, from, to); };
    const std::string wrong[] = {"",
                                 "{}",
                                 "[1]",
                                 text.substr(0, text.size() / 2),
                                 with("\"seed\": 4242", "\"seed\": 70000"),
                                 with("\"seed\": 4242", "\"seed\": -1"),
                                 with("\"short\"", "\"fine\""),
                                 with("\"manifest_version\": 2", "\"manifest_version\": 3"),
                                 with("\"manifest_version\": 2", "\"manifest_version\": 0"),
                                 with("\"640x400\"", "\"640\""),
                                 with("\"checksums_file\": \"SHA256SUMS\"", "\"checksums_file\": \"MD5SUMS\""),
                                 with("\"seconds\": \"30\"", "\"seconds\": \"half a minute\"")};
    for (const std::string& t : wrong) {
        error.clear();
        EXPECT_FALSE(parse_manifest(t, back, error)) << t;
        EXPECT_FALSE(error.empty());
    }
}

// Every field is of its type and within what a record can hold, each refused with its neighbour kept:
// a number JSON would convert (-1, 1.5), a name no record has, a digest that is none.
TEST(Manifest, EveryFieldIsCheckedBeforeUse) {
    RecordManifest m;
    m.program_version = "1.0.0";
    m.seed = 7;
    m.escape_at = 40;
    m.video = true;
    m.video_width = 640;
    m.video_height = 400;
    const std::string digest(64, 'c');
    m.data_files = {{"brindlex.d00", ManifestDataFile::Status::ok, 10, 10, digest},
                    {"brindlex.d01", ManifestDataFile::Status::long_file, 21, 20, digest}};
    m.font_name = "f";
    m.font_sha256 = digest;
    m.video_frames = 100;
    m.credits_frames = 30;
    m.files = {{"music.wav", 12, digest}, {"frames/000000.png", 7, digest}};
    const std::string text = manifest_json(m);
    RecordManifest back;
    std::string error;
    ASSERT_TRUE(parse_manifest(text, back, error)) << error;
    auto with = [&](const std::string& from, const std::string& to) { return replaced(text, from, to); };
    struct Case {
        std::string from, to;
        bool holds;
    };
    const Case cases[] = {
        {"\"fps\": 70", "\"fps\": -1", false},
        {"\"fps\": 70", "\"fps\": 1.5", false},
        {"\"fps\": 70", "\"fps\": \"70\"", false},
        {"\"fps\": 70", "\"fps\": 1", true},
        {"\"escape_at\": 40", "\"escape_at\": -1", false},
        {"\"escape_at\": 40", "\"escape_at\": 0", true},
        {"\"frames\": true", "\"frames\": 1", false},
        {"\"640x400\"", "\"+640x400\"", false},
        {"\"640x400\"", "\"640x400x\"", false},
        {"\"640x400\"", "\"641x400\"", false},
        {"\"640x400\"", "\"318x200\"", false},
        {"\"640x400\"", "\"320x200\"", true},
        {"\"standard\"", "\"lossless\"", false},  // its size is 720x400 alone
        {"\"size\": 12", "\"size\": -12", false},
        {"\"music.wav\"", "\"/etc/shadow\"", false},
        {"\"music.wav\"", "\"../music.wav\"", false},
        {"\"music.wav\"", "\"frames/000000.png\"", false},  // listed twice
        {"\"music.wav\"", "\"frames/00000.png\"", false},
        {"\"music.wav\"", "\"frames/0000001.png\"", false},
        {"\"music.wav\"", "\"frames/000001.png\"", true},
        {"\"music.wav\"", "\"frames/\"", false},
        {"\"music.wav\"", "\"brindlex.mkv\"", true},  // the options are the folder check's to hold
        {"\"sha256\": \"" + digest, "\"sha256\": \"" + std::string(63, 'c'), false},
        {"\"sha256\": \"" + digest, "\"sha256\": \"" + std::string(64, 'C'), false},
        {"\"status\": \"long\"", "\"status\": \"ok\"", false},
        {"\"status\": \"ok\"", "\"status\": \"short\"", false},
        {"\"video_frames\": 100", "\"video_frames\": 29", false},
        {"\"video_frames\": 100", "\"video_frames\": 30", true},
        {"\"chip_writes\": 0", "\"chip_writes\": 0.0", false},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_EQ(parse_manifest(with(c.from, c.to), back, error), c.holds) << c.to << ": " << error;
    }
    // Nothing may follow the manifest, not even past a NUL byte, which the parser would take for its end.
    for (const std::string& tail : {std::string(1, '\0'), std::string("\0garbage", 8), std::string("x")}) {
        error.clear();
        EXPECT_FALSE(parse_manifest(text + tail, back, error)) << tail.size();
    }
    EXPECT_TRUE(parse_manifest(text + "\n \t", back, error)) << error;
    // Without a video there are no video frames, nor its size.
    RecordManifest plain = m;
    plain.video = false;
    EXPECT_FALSE(parse_manifest(manifest_json(plain), back, error));
    plain.video_frames = plain.credits_frames = 0;
    EXPECT_TRUE(parse_manifest(manifest_json(plain), back, error)) << error;
}

// A manifest nested past any record's is refused before it is parsed: the parser recurses, and a
// forged one thousands deep would end the program. The limit itself still parses.
TEST(Manifest, NestingIsLimited) {
    RecordManifest m;
    m.font_sha256 = std::string(64, 'd');
    const std::string text = manifest_json(m);
    RecordManifest back;
    std::string error;
    const auto nested = [&](std::size_t depth) {
        // The manifest's own object is the first level.
        return "{\"deep\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "," + text.substr(1);
    };
    EXPECT_TRUE(parse_manifest(nested(manifest_max_depth), back, error)) << error;
    for (const std::size_t depth : {std::size_t(manifest_max_depth) + 1, std::size_t(60000)}) {
        error.clear();
        EXPECT_FALSE(parse_manifest(nested(depth), back, error)) << depth;
        EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
    }
    // Brackets inside a string are text, not depth.
    EXPECT_TRUE(
        parse_manifest(replaced(text, "\"version\": \"\"",
                                "\"version\": \"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\""),
                       back, error))
        << error;
}

// Text that is not UTF-8 never stops a record at its last step.
TEST(Manifest, TextThatIsNotUtf8IsWrittenNotThrown) {
    RecordManifest m;
    m.program_version = "1.0\xff";
    // 0xC3 opens a two-byte UTF-8 sequence and '(' cannot continue it, while the 0xFF above occurs
    // nowhere in UTF-8. By default nlohmann's dump() throws on either.
    m.files = {{"frames/\xc3(.png", 1, "00"}};
    std::string text;
    ASSERT_NO_THROW(text = manifest_json(m));
    // accept() also rejects invalid UTF-8, so the bad bytes must have been replaced or dropped,
    // not passed through.
    EXPECT_TRUE(nlohmann::json::accept(text));
}

TEST(Progress, TextForEachPhaseAndStage) {
    struct Case {
        ProgressSnapshot snapshot;
        const char* text;
    };
    for (const Case& c : {
             Case{{phase_name(RunPhase::intro), 0, 4334, 0.0}, "intro  frame 0 of 4334  0:00 spent"},
             Case{{phase_name(RunPhase::intro), 10, 4334, 0.5}, "intro  frame 10 of 4334  0:00 spent"},
             Case{{phase_name(RunPhase::main_scene), 1000, 4000, 2.0},
                  "main scene  frame 1000 of 4000  0:02 spent, about 0:06 left"},
             Case{{phase_name(RunPhase::credits), 3000, 4000, 61.0},
                  "credits  frame 3000 of 4000  1:01 spent, about 0:20 left"},
             Case{{encoding_step, 4000, 4000, 3725.0}, "encoding  frame 4000 of 4000  1:02:05 spent, about 0:00 left"},
             // An estimate below the frames done grows with them.
             Case{{phase_name(RunPhase::credits), 5000, 4000, 10.0},
                  "credits  frame 5000 of 5000  0:10 spent, about 0:00 left"},
         })
        EXPECT_EQ(progress_text(c.snapshot), c.text);
}

// Whole seconds, rounded down, and the hours shown from the first whole hour on: each boundary, the
// moment before it and the one after.
TEST(Progress, TheClockAtEachBoundary) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {-1.0, "0:00"},        {0.0, "0:00"},         {0.999, "0:00"},        {1.0, "0:01"},
        {59.999, "0:59"},      {60.0, "1:00"},        {61.0, "1:01"},         {599.0, "9:59"},
        {600.0, "10:00"},      {3599.0, "59:59"},     {3599.999, "59:59"},    {3600.0, "1:00:00"},
        {3600.999, "1:00:00"}, {3601.0, "1:00:01"},   {3659.0, "1:00:59"},    {3660.0, "1:01:00"},
        {35999.0, "9:59:59"},  {36000.0, "10:00:00"}, {359999.0, "99:59:59"}, {360000.0, "100:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(clock_text(c.seconds), c.text) << c.seconds;
}

// Every duration to the nearest millisecond: a half rounds up, just below it down, never floored nor
// raised to the next.
TEST(Manifest, DurationsAreRoundedToTheNearestMillisecond) {
    const struct {
        double seconds, written;
    } cases[] = {
        {0.0, 0.0},           {0.0004, 0.0},   {0.0005, 0.001},    {0.0006, 0.001},   {0.0015625, 0.002},
        {1.0014, 1.001},      {1.0016, 1.002}, {2.9999, 3.0},      {61.8996, 61.9},   {2655.0 / 35, 75.857},
        {3599.99951, 3600.0}, {7.0, 7.0},      {0.9994999, 0.999}, {12.3456, 12.346}, {0.0001, 0.0},
    };
    const char* fields[] = {"scenes", "credits_wait", "release", "music", "video"};
    for (const auto& c : cases)
        for (std::size_t field = 0; field < std::size(fields); ++field) {
            RecordManifest m;
            double* durations[] = {&m.scenes_seconds, &m.credits_seconds, &m.release_seconds, &m.music_seconds,
                                   &m.video_seconds};
            for (double* d : durations) *d = 0.25;
            *durations[field] = c.seconds;
            const auto doc = nlohmann::json::parse(manifest_json(m));
            for (std::size_t other = 0; other < std::size(fields); ++other)
                EXPECT_EQ(doc["durations_seconds"][fields[other]].get<double>(), other == field ? c.written : 0.25)
                    << fields[other] << " with " << fields[field] << " at " << c.seconds;
        }
}

std::string captured(const std::function<void(ProgressLine&)>& use, bool enabled) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
        // The inner block ends the line's life before the stream is closed, so its destructor
        // never meets a closed stream.
        ProgressLine line(enabled, out);
        use(line);
    }
    // With open_memstream, buffer and size are only valid after a flush or close, so the text is
    // read after this. The buffer is then the caller's to free.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(Progress, AtMostTenUpdatesASecondAndNothingWhenOff) {
    const std::string text = captured(
        [](ProgressLine& line) {
            // Every 1/32 s (exact in binary), for one second.
            for (int i = 0; i <= 32; ++i)
                line.update_at(phase_name(RunPhase::main_scene), static_cast<uint64_t>(i), 32, i / 32.0);
            line.clear();
        },
        true);
    // The first, then the first one at least 100 ms after the last shown: every fourth; then the wipe.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 9 + 1);
    EXPECT_NE(text.find("\rmain scene  frame 0 of 32"), std::string::npos);
    EXPECT_NE(text.find("\rmain scene  frame 4 of 32"), std::string::npos);
    EXPECT_EQ(text.find("\rmain scene  frame 3 of 32"), std::string::npos);
    EXPECT_NE(text.find("\rmain scene  frame 32 of 32"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K");

    // A new phase is shown at once, however soon after the last line.
    const std::string phases = captured(
        [](ProgressLine& line) {
            line.update_at(phase_name(RunPhase::main_scene), 1, 9, 0.0);
            line.update_at(phase_name(RunPhase::main_scene), 2, 9, 0.01);
            line.update_at(phase_name(RunPhase::credits), 3, 9, 0.02);
            line.update_at(encoding_step, 4, 9, 0.03);
        },
        true);
    // And the phase before it first ends on its last update, held back by the rate.
    EXPECT_EQ(std::count(phases.begin(), phases.end(), '\r'), 4) << phases;
    const std::size_t held = phases.find("\rmain scene  frame 2 of 9");
    ASSERT_NE(held, std::string::npos) << phases;
    EXPECT_EQ(phases.find('\r', held + 1), phases.find("\rcredits  frame 3 of 9")) << phases;
    EXPECT_NE(phases.find("\rencoding  frame 4 of 9"), std::string::npos);

    EXPECT_EQ(captured(
                  [](ProgressLine& line) {
                      line.update_at(phase_name(RunPhase::intro), 1, 2, 0.0);
                      line.update(phase_name(RunPhase::intro), 1, 2);
                      line.clear();
                  },
                  false),
              "");
}

TEST_F(RecordOutputs, CreditsPictureIsTheTextScreenInItsSixteenColours) {
    // A font whose glyph 'A' is a solid block and every other glyph empty.
    ConsoleFont font;
    font.height = 16;
    font.glyphs.assign(256 * 16, 0);
    // Each glyph is 16 bytes, one per row with a bit per dot, so 'A' (65) takes bytes 1040 to
    // 1055.
    for (int row = 0; row < 16; ++row) font.glyphs[static_cast<std::size_t>('A' * 16 + row)] = 0xFF;
    TextGrid grid;
    text_grid_clear(grid);
    text_grid_set_colour(grid, 4);
    text_grid_write(grid, "A");
    text_grid_set_colour(grid, 15);
    // The line feed goes down a row and the carriage return back to column 0, so the two blocks
    // fill columns 0 and 1 of row 1 and the cursor ends at column 2. The first 'A' keeps colour 4.
    text_grid_write(grid, "\n\rAA");
    grid.cursor_visible = false;
    const TextPicture picture = draw_text_picture(grid, font, true, true);
    // 80 columns of 9 dots by 25 rows of 16.
    ASSERT_EQ(picture.pixels.size(), 720u * 400u);
    auto at = [&](int x, int y) { return picture.pixels[static_cast<std::size_t>(y * 720 + x)]; };
    EXPECT_EQ(at(0, 0), 4);  // red block, 8 dots wide
    EXPECT_EQ(at(7, 15), 4);
    EXPECT_EQ(at(8, 0), 0);    // the ninth column stays background
    EXPECT_EQ(at(9, 16), 15);  // second row, second cell: white
    EXPECT_EQ(at(100, 100), 0);
    // The palette holds three bytes per colour, so entry 4 starts at byte 12 with its red, and
    // byte 46 below is the green of entry 15.
    EXPECT_EQ(picture.palette[3 * 4], 0xAA);  // red is AA0000
    EXPECT_EQ(picture.palette[3 * 15 + 1], 0xFF);

    // The cursor shows only if the grid shows it: at row 1, column 2, on its cell's rows 13 and 14,
    // in the colour of that unwritten cell (light grey).
    grid.cursor_visible = true;
    const TextPicture with_cursor = draw_text_picture(grid, font, true, true);
    // Column 2 starts at x = 2 * 9 = 18, and row 1 at y = 16.
    EXPECT_EQ(with_cursor.pixels[static_cast<std::size_t>((16 + 13) * 720 + 18)], 7);
    EXPECT_EQ(picture.pixels[static_cast<std::size_t>((16 + 13) * 720 + 18)], 0);

    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(encode_text_picture_png(picture, bytes, error)) << error;
    const std::string path = write_file("credits.png", std::string(bytes.begin(), bytes.end()));
    // The picture is read back from a file, so the PNG's own header, palette and dot shape are
    // tested. 720 / 400 is 1.8, so to be shown at 4:3 the file must declare dots narrower than
    // they are high, 20 to 27.
    const IndexedPng png = read_indexed_png(path);
    EXPECT_EQ(png.width, 720u);
    EXPECT_EQ(png.height, 400u);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 16u);
    EXPECT_EQ(png.palette[4].red, 0xAA);
    // 720 x 400 dots on a 4:3 screen.
    EXPECT_DOUBLE_EQ(png.shown_aspect(), 4.0 / 3.0);
    // Compares colour indices, not colours, so the encoder must keep the numbering of the palette.
    EXPECT_EQ(png.pixels, picture.pixels);
}

}  // namespace
