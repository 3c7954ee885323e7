// `cmake --install` as a packager runs it: the program and its tools in bin/, the data in
// share/brindlex/, and the installed program finds that data from any folder.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
        {"brindlex", {".SH NAME", ".SH SYNOPSIS", ".SH KEYS", ".SH FILES", "\\-\\-record", "Esc", "brindlex.d01"}},
        {"makepicture", {".SH NAME", ".SH SYNOPSIS", ".SH FILES", "\\-\\-pyramid", "brindlex.d00"}},
        {"songtool", {".SH NAME", ".SH SYNOPSIS", ".SH FILES", "\\-\\-force", "brindlex.score"}},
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

}  // namespace
