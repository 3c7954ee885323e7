// `cmake --install` as a packager runs it: the program and its tools in bin/, the data in
// share/brindlex/, and the installed program finds that data from any folder; a part build is
// refused whole. And what the Debian package is built from: its build dependencies and the version.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/child.h"
#include "support/needs.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(Install, ProgramToolsAndDataGoInPlaceAndTheProgramFindsItsData) {
    const TempDir prefix("install");
    const ChildResult install = run_program({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* file : {"bin/brindlex", "bin/makepicture", "bin/songtool", "share/brindlex/brindlex.d00",
                             "share/brindlex/brindlex.d01", "share/brindlex/brindlex.score"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    // The fixture's picture in the installed place: the first frame shows where it was read from.
    fs::copy_file(FIXTURE_DIR "/oracle/brindlex.d00", prefix / "share/brindlex/brindlex.d00",
                  fs::copy_options::overwrite_existing);
    const TempDir elsewhere("elsewhere");
    const ChildResult run = run_program(
        {(prefix / "bin/brindlex").string(), "--record", "out", "--seed", "1", "--escape-at", "0"}, elsewhere.string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("picture"), std::string::npos) << run.err;
    FILE* file = std::fopen((elsewhere / "out/frames/000000.png").c_str(), "rb");
    ASSERT_NE(file, nullptr) << run.err;
    const IndexedPng png = read_indexed_png_from(file);
    std::fclose(file);
    ASSERT_EQ(png.pixels.size(), 64000u);
    // Present 0 of the golden seed-1 run, which was made with the fixture's picture.
    std::ifstream golden(FIXTURE_DIR "/oracle/frames-seed1.txt");
    std::string index, screen_crc;
    golden >> index >> screen_crc;
    const uLong crc = crc32(0L, png.pixels.data(), static_cast<uInt>(png.pixels.size()));
    EXPECT_EQ(crc, std::stoul(screen_crc, nullptr, 16)) << "the installed program did not read the installed picture";
}

TEST(Install, ManPagesTheDesktopEntryAndItsIconGoInPlace) {
    const TempDir prefix("install");
    const ChildResult install = run_program({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string entry = read_file_bytes(prefix / "share/applications/brindlex.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=brindlex\n", "\nExec=brindlex\n",
                             "\nIcon=brindlex\n", "\nTerminal=false\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    // The icon the entry names, where the desktop looks for it: a 256 x 256 PNG.
    const std::string icon = read_file_bytes(prefix / "share/icons/hicolor/256x256/apps/brindlex.png");
    ASSERT_GE(icon.size(), 24u);
    EXPECT_EQ(icon.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(icon.substr(12, 12), std::string("IHDR\0\0\1\0\0\0\1\0", 12));
#ifdef BRINDLEX_MAN_PAGES
    const struct {
        const char* program;
        std::vector<std::string> holds;  // sections, and what of each program's own help and keys they show
    } pages[] = {
        {"brindlex",
         {".SH NAME", ".SH SYNOPSIS", ".SH KEYS", ".SH FILES", ".SH EXAMPLES", "\\-\\-record", "Esc", "brindlex.d01"}},
        {"makepicture", {".SH NAME", ".SH SYNOPSIS", ".SH FILES", ".SH EXAMPLES", "\\-\\-pyramid", "brindlex.d00"}},
        {"songtool", {".SH NAME", ".SH SYNOPSIS", ".SH FILES", ".SH EXAMPLES", "\\-\\-force", "brindlex.score"}},
    };
    for (const auto& page : pages) {
        const std::string text = read_file_bytes(prefix / "share/man/man1" / (std::string(page.program) + ".1"));
        std::string title = page.program;
        for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(text.find(".TH " + title + " \"1\""), std::string::npos) << page.program << ".1 is not a man page";
        for (const std::string& piece : page.holds)
            EXPECT_NE(text.find(piece), std::string::npos) << page.program << ".1 lacks " << piece;
        // The synopsis is the program's own usage line, not what help2man writes when it finds none.
        const std::size_t synopsis = text.find(".SH SYNOPSIS\n");
        ASSERT_NE(synopsis, std::string::npos) << page.program;
        const std::string section = text.substr(synopsis, text.find("\n.SH ", synopsis + 1) - synopsis);
        EXPECT_EQ(section.find("\\fIOPTION\\fR]..."), std::string::npos) << page.program << ".1:\n" << section;
    }
#else
    SKIP_OR_FAIL_IN_CI("no help2man (Debian package help2man), so the build made no man pages");
#endif
}

// Every link of an installed page to a file (not to a site or to a heading) resolves beside it: the
// README's pictures, the licence, the pages it points to.
TEST(Install, TheInstalledPagesLinksResolveWhereTheyAreInstalled) {
    const TempDir prefix("install");
    const ChildResult install = run_program({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const fs::path docs = prefix / "share/doc/brindlex";
    ASSERT_TRUE(fs::is_regular_file(docs / "README.md"));
    const std::regex link(R"(\]\(([^)#:\s]+)(#[^)]*)?\))");
    int links = 0;
    for (const auto& entry : fs::recursive_directory_iterator(docs)) {
        if (entry.path().extension() != ".md") continue;
        const std::string text = read_file_bytes(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            ++links;
            const fs::path target = entry.path().parent_path() / (*it)[1].str();
            EXPECT_TRUE(fs::is_regular_file(target))
                << fs::relative(entry.path(), docs).string() << " links to " << (*it)[1] << ", not installed";
        }
    }
    EXPECT_GE(links, 13);  // the README's nine pictures, the licence and three pages at the least
}

// The build's programs and man pages where a build dir would have them, each but `missing`.
void stage_build(const fs::path& build, const std::vector<std::pair<fs::path, fs::path>>& made,
                 const fs::path& missing) {
    for (const auto& [from, to] : made) {
        if (to == missing) continue;
        fs::create_directories((build / to).parent_path());
        fs::copy_file(from, build / to, fs::copy_options::overwrite_existing);
    }
}

// A build that has not made everything the install takes is refused before anything is copied, naming
// what is missing; each one of them missing alone, and then none.
TEST(Install, APartBuildIsRefusedWholeNamingWhatIsMissing) {
    const TempDir scratch("part-build");
    const fs::path build = scratch / "build";
    const ChildResult configure = run_program(
        {CMAKE_COMMAND, "-S", SOURCE_DIR, "-B", build.string(), "-DBRINDLEX_TESTS=OFF", "-DBRINDLEX_BENCH=OFF"});
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    const fs::path built = BUILD_DIR;
    std::vector<std::pair<fs::path, fs::path>> made;
    for (const char* program : {BRINDLEX_BINARY, MAKEPICTURE_BINARY, SONGTOOL_BINARY})
        made.emplace_back(program, fs::relative(program, built));
#ifdef BRINDLEX_MAN_PAGES
    for (const char* page : {"man/brindlex.1", "man/makepicture.1", "man/songtool.1"})
        made.emplace_back(built / page, page);
#endif
    std::vector<fs::path> cases{""};
    for (const auto& item : made) cases.push_back(item.second);
    for (const fs::path& missing : cases) {
        SCOPED_TRACE(missing.empty() ? "nothing missing" : missing.string() + " missing");
        fs::remove_all(build / "man");
        for (const auto& item : made) fs::remove(build / item.second);
        stage_build(build, made, missing);
        const fs::path prefix = scratch / "prefix";
        fs::remove_all(prefix);
        const ChildResult install =
            run_program({CMAKE_COMMAND, "--install", build.string(), "--prefix", prefix.string()});
        if (missing.empty()) {
            EXPECT_EQ(install.status, 0) << install.err;
            EXPECT_TRUE(fs::is_regular_file(prefix / "bin/brindlex"));
            continue;
        }
        EXPECT_NE(install.status, 0);
        EXPECT_NE(install.err.find("nothing was installed"), std::string::npos) << install.err;
        EXPECT_NE(install.err.find((build / missing).string()), std::string::npos) << install.err;
        EXPECT_NE(install.err.find("--target installable"), std::string::npos) << install.err;
        for (const auto& item : made) {
            if (item.second == missing) continue;
            EXPECT_EQ(install.err.find((build / item.second).string()), std::string::npos) << install.err;
        }
        EXPECT_FALSE(fs::exists(prefix)) << "a half install was left";
    }
}

#ifdef BRINDLEX_MAN_PAGES
// The man page names every file a record writes, with and without each video.
TEST(Install, TheManPageNamesEveryFileARecordWrites) {
    const std::string page = read_file_bytes(fs::path(BUILD_DIR) / "man/brindlex.1");
    ASSERT_FALSE(page.empty());
    const TempDir scratch("record-files");
    const std::vector<std::vector<std::string>> records{
        {},
        {"--video", "--no-frames"},
        {"--video-quality", "lossless", "--no-frames"},
    };
    std::set<std::string> names;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string out = (scratch / ("out" + std::to_string(i))).string();
        std::vector<std::string> argv{BRINDLEX_BINARY, "--record", out, "--seed", "1", "--escape-at", "0", "--quiet"};
        argv.insert(argv.end(), records[i].begin(), records[i].end());
        const ChildResult run = run_program(argv);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const auto& entry : fs::directory_iterator(out))
            names.insert(entry.is_directory() ? entry.path().filename().string() + "/NNNNNN.png"
                                              : entry.path().filename().string());
    }
    for (const char* expected : {"frames/NNNNNN.png", "brindlex.mp4", "brindlex.mkv", "record.json"})
        EXPECT_EQ(names.count(expected), 1u) << expected;
    for (const std::string& name : names) EXPECT_NE(page.find("OUT/" + name), std::string::npos) << name;
}
#endif

std::string changelog_version() {
    std::ifstream changelog(SOURCE_DIR "/debian/changelog");
    std::string line;
    std::getline(changelog, line);
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(R"(^brindlex \(([^)]+)\) )"))) return "";
    return match[1];
}

// The version is written once, in debian/changelog, and every program and record says that one.
TEST(Package, TheChangelogsVersionIsTheOneEverythingNames) {
    const std::string version = changelog_version();
    ASSERT_FALSE(version.empty());
    const struct {
        const char* binary;
        const char* name;
    } programs[] = {{BRINDLEX_BINARY, "brindlex"}, {MAKEPICTURE_BINARY, "makepicture"}, {SONGTOOL_BINARY, "songtool"}};
    for (const auto& program : programs) {
        const ChildResult run = run_program({program.binary, "--version"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string(program.name) + " " + version + "\n");
    }
    const TempDir scratch("version");
    const std::string out = (scratch / "out").string();
    const ChildResult run =
        run_program({BRINDLEX_BINARY, "--record", out, "--seed", "1", "--escape-at", "0", "--quiet", "--no-frames"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto manifest = nlohmann::json::parse(read_file_bytes(fs::path(out) / "record.json"));
    EXPECT_EQ(manifest.at("program").at("version"), version);
    // The page's footer is filled in by the browser build.
    EXPECT_NE(read_file_bytes(SOURCE_DIR "/web/page/index.html").find("<span id=\"version\">@BRINDLEX_VERSION@</span>"),
              std::string::npos);
}

std::set<std::string> words_of(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.insert(word);
    return words;
}

// The package builds from what the demo builds from, and a machine with the test set can build it.
TEST(Package, ItsBuildDependenciesAreTheDemosPackages) {
    const std::string control = read_file_bytes(SOURCE_DIR "/debian/control");
    const std::size_t from = control.find("\nBuild-Depends:");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = control.find("\nStandards-Version:", from);
    std::set<std::string> build_depends;
    const std::string field = control.substr(from + 15, to - from - 15);
    const std::regex name(R"(([a-z0-9][a-z0-9+.-]+)(\s*\([^)]*\))?\s*(,|$))");
    for (auto it = std::sregex_iterator(field.begin(), field.end(), name); it != std::sregex_iterator(); ++it)
        build_depends.insert((*it)[1]);
    ASSERT_EQ(build_depends.count("debhelper-compat"), 1u) << field;
    const ChildResult demo = run_program({SOURCE_DIR "/scripts/install-deps", "--print", "demo"});
    const ChildResult test = run_program({SOURCE_DIR "/scripts/install-deps", "--print", "test"});
    ASSERT_EQ(demo.status, 0);
    ASSERT_EQ(test.status, 0);
    std::set<std::string> wanted = words_of(demo.out);
    // A package build has the compilers without asking; the demo set's runtime codec and the
    // benchmarks' PNG library are not what the package's build uses.
    for (const char* left_out : {"build-essential", "libx264-dev", "libspng-dev"})
        EXPECT_EQ(wanted.erase(left_out), 1u);
    wanted.insert("debhelper-compat");
    EXPECT_EQ(build_depends, wanted);
    std::set<std::string> test_set = words_of(test.out);
    for (const std::string& package : build_depends) {
        if (package == "debhelper-compat") continue;
        EXPECT_EQ(test_set.count(package), 1u) << package << " is not in scripts/install-deps's test set";
    }
    for (const char* tool : {"debhelper", "lintian", "zip", "unzip", "python3"})
        EXPECT_EQ(test_set.count(tool), 1u) << tool << " (scripts/package) is not in scripts/install-deps's test set";
}

}  // namespace
