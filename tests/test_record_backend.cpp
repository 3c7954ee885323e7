/*
 * Checks the PNG encoder directly and the built program from outside. An indexed image is encoded
 * in memory and decoded again, which shows that pixels, palette and pixel shape survive. The
 * command-line tests run the binary as a child and judge its exit status and what it puts on each
 * output stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "formats/png_writer.h"
#include "platform/display.h"
#include "support/child.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(PngFrames, IndexedWithTheWholePaletteWidenedFromSixBits) {
    std::vector<uint8_t> pixels(64000);
    // 13 is odd, so i * 13 takes all 256 values in each run of 256 pixels and every palette index
    // is used.
    for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<uint8_t>(i * 13);
    std::vector<uint8_t> palette(dac_bytes);
    // Past 63 only the low 6 bits count, as in the DAC.
    for (int i = 0; i < dac_bytes; ++i) palette[i] = static_cast<uint8_t>(i % 256);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(encode_indexed_png(pixels.data(), palette.data(), bytes, error)) << error;

    const IndexedPng png = read_indexed_png_bytes(bytes);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    // 320 by 200 is a ratio of 1.6, so square pixels would be too wide: 4:3 needs pixels 5/6 as
    // wide as they are high.
    EXPECT_DOUBLE_EQ(png.shown_aspect(), 4.0 / 3.0) << png.phys_x << " by " << png.phys_y << " per unit";
    ASSERT_EQ(png.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const uint8_t c[3] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        const png_color& p = png.palette[i];
        const uint8_t got[3] = {p.red, p.green, p.blue};
        // Six bits become eight by repeating the top two at the bottom: 63 gives 252 + 3 = 255 and
        // 32 gives 128 + 2 = 130, so black and full brightness stay exact.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], ((c[k] & 63) << 2) | ((c[k] & 63) >> 4)) << i;
    }
    EXPECT_EQ(png.palette[21].red, 255);    // component 63
    EXPECT_EQ(png.palette[42].green, 255);  // component 127: its low 6 bits are 63
    EXPECT_EQ(png.pixels, pixels);
}

TEST(CommandLine, BadOptionsGiveOneLineAHintAndStatusTwo) {
    for (const char* bad : {"--bogus", "--seed=x3", "--fps"}) {
        const ChildResult r = run_program({BRINDLEX_BINARY, bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        const std::string first_line = r.err.substr(0, r.err.find('\n'));
        // Six characters keep the option's name and drop its value: --seed=x3 is looked for as
        // --seed.
        EXPECT_NE(first_line.find(std::string(bad).substr(0, 6)), std::string::npos) << r.err;
        // The error and a pointer to the help, not the whole usage.
        EXPECT_EQ(r.err.substr(first_line.size()), "\nTry 'brindlex --help' for the options.\n") << r.err;
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    const ChildResult help = run_program({BRINDLEX_BINARY, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--record OUT"), std::string::npos);
    const ChildResult version = run_program({BRINDLEX_BINARY, "--version"});
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 can match just there, so this means "starts with".
    EXPECT_EQ(version.out.rfind("brindlex ", 0), 0u);
}

TEST(CommandLine, AnOutputDirectoryThatCannotBeMadeIsReported) {
    const TempDir tmp("blocked");
    // A plain file as the parent makes creating the folder fail for root as well, which a
    // permission would not.
    const fs::path file = tmp / "plain-file";
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
    const ChildResult r = run_program({BRINDLEX_BINARY, "--record", (file / "out").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("plain-file"), std::string::npos) << r.err;
}

}  // namespace
