// brindlex --verify: a record held against its manifest and against the demo run again, including a
// forgery that rewrote the manifest to match.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/sha256.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// SHA256SUMS's lines for record.json (and `name`) made to match them again, as a thorough forger would.
void reseal(const fs::path& out, const std::string& name = "") {
    std::string sums = read_file_bytes(out / "SHA256SUMS");
    for (const std::string& file : {std::string("record.json"), name}) {
        const std::size_t line = file.empty() ? std::string::npos : sums.find("  " + file + "\n");
        if (line == std::string::npos) continue;
        const std::string bytes = read_file_bytes(out / file);
        sums.replace(line - 64, 64, sha256_hex(bytes.data(), bytes.size()));
    }
    put(out / "SHA256SUMS", sums);
}

// The manifest's entry for `name` made to match the file as it now is, as a forger would.
void forge_entry(const fs::path& out, const std::string& name) {
    nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(read_file_bytes(out / "record.json"));
    const std::string bytes = read_file_bytes(out / name);
    for (auto& file : manifest["files"])
        if (file["name"] == name) {
            file["size"] = bytes.size();
            file["sha256"] = sha256_hex(bytes.data(), bytes.size());
        }
    put(out / "record.json", manifest.dump(2) + "\n");
    reseal(out, name);
}

// The manifest's options changed as a forger would, the files left as they are.
void edit_options(const fs::path& out, const std::function<void(nlohmann::ordered_json&)>& edit) {
    nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(read_file_bytes(out / "record.json"));
    edit(manifest["options"]);
    put(out / "record.json", manifest.dump(2) + "\n");
    reseal(out);
}

// The records checked: one of the whole run and one from a moment, whose frames keep their whole-run
// numbers (the first is frames/000018.png), so that the same spoils apply to both.
struct Made {
    const char* name;
    std::vector<std::string> args;
};
// A clip from 0.25 s to 0.5 s holds frames 18 to 34, so the same spoils apply to it too.
const Made records[] = {
    {"record", {}},
    {"record from a moment", {"--start-at", "0.25"}},
    {"clip", {"--start-at", "0.25", "--stop-at", "0.5"}},
};

class Verify : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tmp = new TempDir("verify");
        for (const Made& made : records) {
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
        const fs::path to = *tmp / name;
        fs::copy(*tmp / record, to, fs::copy_options::recursive);
        return to;
    }
    static TempDir* tmp;
};

TempDir* Verify::tmp = nullptr;

TEST_F(Verify, EachFaultNamedWithItsFileAndTheStatusSaysSo) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        int status;
        std::string named;  // a problem line starts with OUT/ and this
        std::vector<std::string> extra_args = {};
    };
    const Case cases[] = {
        {"whole", [](const fs::path&) {}, 0, ""},
        {"flipped byte in a frame",
         [](const fs::path& out) {
             std::string frame = read_file_bytes(out / "frames/000020.png");
             frame[frame.size() / 2] = static_cast<char>(frame[frame.size() / 2] ^ 0x01);
             put(out / "frames/000020.png", frame);
         },
         1, "frames/000020.png: SHA-256"},
        {"missing file", [](const fs::path& out) { fs::remove(out / "music.dro"); }, 1, "music.dro: missing"},
        {"extra file", [](const fs::path& out) { put(out / "notes.txt", "x"); }, 1, "notes.txt: not in record.json"},
        {"frame and its manifest entry both replaced",
         [](const fs::path& out) {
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
             const std::size_t line = sums.find("  frames/000020.png\n");
             sums[line - 1] = sums[line - 1] == '0' ? '1' : '0';
             put(out / "SHA256SUMS", sums);
         },
         1, "SHA256SUMS: has SHA-256 "},
        {"checksums without record.json",
         [](const fs::path& out) {
             std::string sums = read_file_bytes(out / "SHA256SUMS");
             sums.erase(sums.find("  record.json\n") - 64);
             put(out / "SHA256SUMS", sums);
         },
         1, "SHA256SUMS: leaves out record.json"},
        {"a frame rate no record has", [](const fs::path& out) { edit_options(out, [](auto& o) { o["fps"] = 0; }); }, 1,
         "record.json: 0 frames per second, where a record has 1 to 10000"},
    };
    for (const Made& made : records)
        for (const Case& c : cases) {
            // The clip ends before the credits: it has no credits to spoil.
            if (std::string(c.name).find("credits") != std::string::npos &&
                !fs::exists(*tmp / made.name / "credits.txt"))
                continue;
            SCOPED_TRACE(std::string(made.name) + ", " + c.name);
            const fs::path out = copy(std::string(made.name) + ", " + c.name, made.name);
            c.spoil(out);
            const ChildResult r = run_program({BRINDLEX_BINARY, "--verify", out.string()});
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            std::vector<std::string> lines;
            for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
                lines.push_back(r.out.substr(at, end - at));
            ASSERT_FALSE(lines.empty()) << r.err;
            EXPECT_EQ(lines.back().rfind("brindlex: ", 0), 0u) << lines.back();
            EXPECT_NE(lines.back().find(c.status == 0 ? " 0 problems" : " 1 problem"), std::string::npos)
                << lines.back();
            if (c.status != 0) {
                ASSERT_EQ(lines.size(), 2u) << r.out;
                EXPECT_EQ(lines[0].rfind(out.string() + "/" + c.named, 0), 0u) << lines[0];
            }
        }
}

// A record from a moment is made again from that moment: the whole run's sound, or a start the
// program would refuse, is caught, and a start that cannot be is not run. A clip is made again to
// the moment it stops at: a frame or sound past it, or a moved stop, is caught.
TEST_F(Verify, ARecordFromAMomentIsHeldAgainstARunFromIt) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::string named;      // a problem line starts with OUT/ and this
        std::string last_line;  // and the last line has this
        const char* record = "record from a moment";
    };
    const auto whole_runs = [](const std::string& name) {
        return [name](const fs::path& out) {
            fs::copy_file(*tmp / "record" / name, out / name, fs::copy_options::overwrite_existing);
            forge_entry(out, name);
        };
    };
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
             fs::copy_file(*tmp / "record from a moment" / "music.wav", out / "music.wav",
                           fs::copy_options::overwrite_existing);
             forge_entry(out, "music.wav");
         },
         "music.wav: differs from what the demo makes", "", "clip"},
        {"a frame past its stop, listed",
         [](const fs::path& out) {
             fs::copy_file(*tmp / "record from a moment" / "frames/000035.png", out / "frames/000035.png");
             nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(read_file_bytes(out / "record.json"));
             const std::string bytes = read_file_bytes(out / "frames/000035.png");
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
        EXPECT_NE(("\n" + r.out).find("\n" + out.string() + "/" + c.named), std::string::npos) << r.out;
        const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
        const std::string last_line = r.out.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_NE(last_line.find(c.last_line), std::string::npos) << last_line;
    }
}

// The data is checked before anything is run again: another song is named, and the demo is not run.
TEST_F(Verify, OtherDataIsNamedAndNothingIsRunAgain) {
    const fs::path data = *tmp / "data";
    fs::create_directories(data);
    fs::copy_file(fs::path(SOURCE_DIR) / "data/brindlex.d00", data / "brindlex.d00");
    put(data / "brindlex.d01", read_file_bytes(fs::path(SOURCE_DIR) / "data/brindlex.d01") + "x");
    const ChildResult r =
        run_program({BRINDLEX_BINARY, "--verify", (*tmp / "record").string(), "--data", data.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind("data file brindlex.d01 (" + (data / "brindlex.d01").string() + "): ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("not run again"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("brindlex.d00"), std::string::npos) << r.out;
}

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
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--verify"), std::string::npos) << r.err;
    }
}

}  // namespace
