// The intro picture: read into the screen, its left 256 columns captured into the texture, and what
// a missing, short or long file leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "base/data_files.h"
#include "run/run.h"
#include "screen/picture.h"
#include "screen/screen.h"
#include "support/core_fixture.h"
#include "support/not_a_file.h"
#include "support/temp_dir.h"

namespace {

// Each row is the one above moved by one, so a wrong row length or offset shows up as wrong
// values. Any size works: 1000 bytes make three full rows of 320 and 40 pixels of a fourth.
std::vector<uint8_t> pattern_picture(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t x = i % 320, y = i / 320;
        bytes[i] = static_cast<uint8_t>((x + y) % 256);
    }
    return bytes;
}

// Points the data folder at a temporary one, so the bare name brindlex.d00 is looked for there. A
// test that calls no write_picture therefore runs with the file missing.
class PictureTest : public BuffersTest {
protected:
    void SetUp() override {
        // The base fixture's own SetUp is hidden by this override and has to be called by hand.
        BuffersTest::SetUp();
        data_directory = dir;
    }

    // "wb" empties an existing file, so a test can call this again to replace its picture. A
    // failed ASSERT leaves only this helper, and the test that called it goes on.
    void write_picture(const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir + "/brindlex.d00").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector still leaves a file of zero bytes, which is a different case from no
        // file.
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }

    // The intro's order: the texture cleared, the picture shown, then captured.
    std::string load_and_capture() {
        fill_buffer(texture, 0);
        // Only what show_picture prints is caught; the capture of the texture comes after the
        // catching has ended.
        testing::internal::CaptureStderr();
        show_picture("brindlex.d00");
        const std::string err = testing::internal::GetCapturedStderr();
        capture_texture();
        return err;
    }

    // The texture has 256 columns to a row where the screen has 320, so column 10 of row 5 is at
    // 1290 here and at 1610 on the screen.
    uint8_t texel(int u, int v) const { return texture[256 * v + u]; }

    TempDir tmp{"picture"};
    // Declared after tmp because its value is taken from it.
    std::string dir = tmp.string();
};

TEST_F(PictureTest, PatternPictureFillsScreenAndTextureRows) {
    const auto picture = pattern_picture(64000);
    write_picture(picture);
    const std::string err = load_and_capture();
    EXPECT_EQ(err, "");
    // Compares the picture's 64000 bytes only; anything vram holds beyond them is not looked at.
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), backend.vram.begin()));
    EXPECT_GT(backend.screen_writes, 0) << "the display was not told the screen changed";
    for (int u = 0; u < 256; ++u) {
        EXPECT_EQ(texel(u, 10), (10 + u) % 256) << "row 10, column " << u;
        EXPECT_EQ(texel(u, 0), u) << "row 0, column " << u;
        EXPECT_EQ(texel(u, 199), (199 + u) % 256) << "row 199, column " << u;
        // The picture ends with row 199, as 64000 is 320 times 200, so the rows captured below it
        // are zero.
        EXPECT_EQ(texel(u, 200), 0) << "row 200, column " << u;
        EXPECT_EQ(texel(u, 249), 0) << "row 249, column " << u;
    }
}

TEST_F(PictureTest, CaptureLeavesRows250To255Alone) {
    write_picture(pattern_picture(64000));
    // Index 64000 is where row 250 starts. The marks are set before load_and_capture, which clears
    // the texture first, so they survive only if neither the clearing nor the capture goes past
    // row 249.
    for (int i = 64000; i < 65536; ++i) texture[i] = 0xA5;
    load_and_capture();
    for (int i = 64000; i < 65536; ++i) ASSERT_EQ(texture[i], 0xA5) << "texture index " << i;
}

TEST_F(PictureTest, LongerFileUsesItsFirst64000Bytes) {
    auto picture = pattern_picture(64000);
    write_picture(picture);
    load_and_capture();
    // The whole texture is copied, rows 250 to 255 included, as the reference for the longer
    // files.
    const std::vector<uint8_t> exact(texture, texture + 65536);

    for (const std::size_t extra : {std::size_t{1}, std::size_t{5000}}) {
        auto longer = picture;
        // Only the added bytes are 0xEE, so if any of them were used the texture would differ from
        // the reference.
        longer.resize(64000 + extra, 0xEE);
        write_picture(longer);
        // Without this the picture from the previous load would still be on the screen, and a load
        // that did nothing would pass.
        fill_buffer(screen, 0);
        const std::string err = load_and_capture();
        EXPECT_EQ(err, "") << extra << " extra bytes";
        EXPECT_TRUE(std::equal(exact.begin(), exact.end(), texture)) << extra << " extra bytes";
    }
}

TEST_F(PictureTest, ShortFileFillsFromTheTopLeftAndSaysSo) {
    struct Case {
        std::size_t size;
    };
    // One full row, a size that ends inside a row, one byte too few, and an empty file.
    for (const Case c : {Case{320}, Case{1000}, Case{63999}, Case{0}}) {
        // A short file sets only the pixels it has bytes for, so the screen must be cleared or the
        // previous case would show through below them.
        fill_buffer(screen, 0);
        write_picture(pattern_picture(c.size));
        const std::string err = load_and_capture();
        for (std::size_t i = 0; i < 64000; ++i) {
            const uint8_t want = i < c.size ? static_cast<uint8_t>((i % 320 + i / 320) % 256) : uint8_t{0};
            ASSERT_EQ(backend.vram[i], want) << c.size << " bytes, screen index " << i;
        }
        for (int v = 0; v < 250; ++v)
            for (int u = 0; u < 256; ++u) {
                // Turns the texel back into its screen index to see whether the file reached it.
                // With 1000 bytes, row 3 column 39 is index 999 and holds 42, while column 40 is
                // index 1000 and stays 0. From row 200 on the index is past 64000, so zero is
                // expected for each size.
                const std::size_t i = static_cast<std::size_t>(320 * v + u);
                const uint8_t want = i < c.size ? static_cast<uint8_t>((u + v) % 256) : uint8_t{0};
                ASSERT_EQ(texel(u, v), want) << c.size << " bytes, texel (" << u << ", " << v << ")";
            }
        // One line, naming the file and what is wrong, and that the intro goes on.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(dir + "/brindlex.d00"), std::string::npos) << err;
        EXPECT_NE(err.find("short"), std::string::npos) << err;
        EXPECT_NE(err.find(std::to_string(c.size) + " of 64000"), std::string::npos) << err;
        EXPECT_NE(err.find("intro goes on"), std::string::npos) << err;
    }
}

// The file fills screen row 0 exactly; the capture takes the first 256 of its 320 pixels, and
// nothing may spill into row 1.
TEST_F(PictureTest, File320BytesSetsOnlyTheFirstRow) {
    write_picture(pattern_picture(320));
    load_and_capture();
    for (int u = 0; u < 256; ++u) EXPECT_EQ(texel(u, 0), u);
    for (int v = 1; v < 250; ++v)
        for (int u = 0; u < 256; ++u) ASSERT_EQ(texel(u, v), 0) << "texel (" << u << ", " << v << ")";
}

// No picture is written first, so the open itself fails. The texture is still captured, from a
// screen of zeros.
TEST_F(PictureTest, MissingFileLeavesScreenAtZeroAndSaysSo) {
    const std::string err = load_and_capture();
    for (std::size_t i = 0; i < 64000; ++i) ASSERT_EQ(backend.vram[i], 0) << "screen index " << i;
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(texture[i], 0) << "texture index " << i;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(dir + "/brindlex.d00"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    EXPECT_NE(err.find("intro goes on"), std::string::npos) << err;
}

// The bytes themselves, with no file: the screen a file of the same bytes gives, and nothing said.
TEST_F(PictureTest, BytesGiveTheScreenTheirFileWould) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{320}, std::size_t{64000}, std::size_t{64001}}) {
        const std::vector<uint8_t> bytes = pattern_picture(size);
        write_picture(bytes);
        fill_buffer(screen, 0);
        testing::internal::CaptureStderr();
        show_picture("brindlex.d00");
        // The text is thrown away: the sizes below 64000 bring a complaint about a short file,
        // which is tested elsewhere.
        testing::internal::GetCapturedStderr();
        // A copy, because the screen is cleared and filled again before the two are compared.
        const std::vector<uint8_t> from_file(backend.vram.begin(), backend.vram.end());

        fill_buffer(screen, 0);
        // Read after the screen is cleared, so that only changes reported by the load itself are
        // counted.
        const int writes = backend.screen_writes;
        testing::internal::CaptureStderr();
        // For size 0 the vector's data() may be null, so the count has to be what decides whether
        // anything is read.
        load_picture_from_bytes(bytes.data(), bytes.size());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << size << " bytes";
        EXPECT_TRUE(std::equal(from_file.begin(), from_file.end(), backend.vram.begin())) << size << " bytes";
        // Zero bytes must report no change at all, while each other size must report at least one.
        EXPECT_EQ(backend.screen_writes > writes, size > 0) << size << " bytes: the display told of a change";
    }
}

TEST_F(PictureTest, WhatIsNotAFileIsNamedAndNotRead) {
    // Opening something that is not a regular file can block, as a pipe without a writer does, so
    // the test is guarded against waiting forever.
    const HangGuard guard(20);
    for (const NotAFile& thing : not_a_file) {
        const std::string path = dir + "/brindlex.d00";
        ASSERT_TRUE(thing.plant(path)) << thing.kind;
        const std::string err = load_and_capture();
        // Clears the name for the next kind, and comes before the checks because a failed ASSERT
        // would skip it.
        std::filesystem::remove(path);
        for (std::size_t i = 0; i < 64000; ++i) ASSERT_EQ(backend.vram[i], 0) << thing.kind << ", index " << i;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // The message has to carry the full path and the kind of thing found there, in this exact
        // wording.
        EXPECT_NE(err.find(path + " (it is " + thing.kind + ", not a regular file)"), std::string::npos) << err;
        EXPECT_NE(err.find("intro goes on"), std::string::npos) << err;
    }
}

}  // namespace
