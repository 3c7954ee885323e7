/*
 * Checks the sizes and side effects of filling, presenting and reading the screen buffers. Fills
 * and presents cover the 64000 visible bytes, while the back buffer and the texture are longer, so
 * the tests put patterns in the surplus and look for changes there. The backend's video memory
 * stands for the screen, and its counters and event list show what the display was told.
 */
#include <gtest/gtest.h>

#include <vector>

#include "screen/screen.h"
#include "support/core_fixture.h"

namespace {

struct Buffers : BuffersTest {};

TEST_F(Buffers, FillLeavesTheMarginAndTheLastTextureRows) {
    for (int i = 0; i < back_buffer_bytes; ++i) back_buffer[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int i = 0; i < texture_bytes; ++i) texture[i] = static_cast<uint8_t>(i * 3 + 1);
    // Copies taken before the fills, as the bytes past the visible part have to match their old
    // values.
    const std::vector<uint8_t> back_before(back_buffer, back_buffer + back_buffer_bytes);
    const std::vector<uint8_t> tex_before(texture, texture + texture_bytes);
    fill_buffer(back_buffer, 0x5A);
    fill_buffer(texture, 0);
    for (int i = 0; i < screen_bytes; ++i) ASSERT_EQ(back_buffer[i], 0x5A) << i;
    for (int i = screen_bytes; i < back_buffer_bytes; ++i) ASSERT_EQ(back_buffer[i], back_before[i]) << i;
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(texture[i], 0) << i;
    for (int i = 64000; i < texture_bytes; ++i) ASSERT_EQ(texture[i], tex_before[i]) << i;
}

TEST_F(Buffers, FillingTheScreenTellsTheDisplayAndOtherBuffersDoNot) {
    // Counted from here: allocating the buffers cleared the screen.
    const int writes = backend.screen_writes;
    fill_buffer(back_buffer, 1);
    fill_buffer(texture, 1);
    EXPECT_EQ(backend.screen_writes, writes);
    fill_buffer(screen, 3);
    EXPECT_EQ(backend.screen_writes, writes + 1);
    EXPECT_EQ(backend.vram[63999], 3);
}

TEST_F(Buffers, PresentCopiesExactlyTheVisibleBytes) {
    for (int i = 0; i < back_buffer_bytes; ++i) back_buffer[i] = static_cast<uint8_t>(i % 251);
    // Old contents that the copy must replace from the first byte to the last.
    backend.vram.fill(0xEE);
    present_back_buffer();
    for (int i = 0; i < screen_bytes; ++i) ASSERT_EQ(backend.vram[i], back_buffer[i]) << i;
    ASSERT_EQ(backend.presents.size(), 1u);

    // The margin never reaches the screen.
    for (int i = screen_bytes; i < back_buffer_bytes; ++i) back_buffer[i] = 0xFF;
    present_back_buffer();
    // Only the margin changed between the two presents, so equal checksums show that none of it
    // was copied.
    EXPECT_EQ(backend.presents[0].screen_crc, backend.presents[1].screen_crc);
}

struct PixelCase {
    int16_t x, y;
    int index;
};

TEST_F(Buffers, ReadScreenPixelIndexesRowMajor) {
    // Mixing in the high byte makes rows differ. Pixel 5, 100 has index 32005 and value 120; with
    // x and y swapped the index would be 1700 and the value 162.
    for (int i = 0; i < screen_bytes; ++i) backend.vram[i] = static_cast<uint8_t>(i ^ (i >> 8));
    const PixelCase cases[] = {{0, 0, 0}, {319, 199, 63999}, {0, 1, 320}, {319, 0, 319}, {5, 100, 32005}};
    for (const PixelCase& c : cases) EXPECT_EQ(read_screen_pixel(c.x, c.y), backend.vram[c.index]) << c.x << "," << c.y;
}

// 204 * 320 = 65280 is below 65536 but beyond index 63999, so a check for 16-bit overflow alone
// would not stop it.
TEST_F(Buffers, ReadScreenPixelPastTheScreenReadsNothing) {
    // Row 204 still fits a 16-bit index but lies past the 64000 screen bytes.
    EXPECT_EQ(read_screen_pixel(0, 204), 0);
    EXPECT_EQ(read_screen_pixel(-1, 0), 0);  // wraps to 65535
}

TEST_F(Buffers, ModeSwitchesReachTheDisplay) {
    // A nonzero screen beforehand shows that entering graphics mode clears it.
    backend.vram.fill(9);
    set_graphics_mode();
    EXPECT_EQ(backend.vram[123], 0);
    set_text_mode();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<TestEvent>{{TestEvent::Kind::graphics_mode}, {TestEvent::Kind::text_mode}}), backend.events);
}

}  // namespace
