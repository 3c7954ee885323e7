// `cmake --install` as a packager runs it: the program and its tools in bin/, the data in
// share/brindlex/, and the installed program finds that data from any folder.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/child.h"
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

}  // namespace
