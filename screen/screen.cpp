#include "screen/screen.h"

#include <cstring>

#include "platform/platform.h"

uint8_t* screen = nullptr;
uint8_t* back_buffer = nullptr;
uint8_t* texture = nullptr;

void set_graphics_mode() { platform.display->switch_to_graphics_mode(); }

void set_text_mode() { platform.display->switch_to_text_mode(); }

void fill_buffer(uint8_t* buffer, uint8_t colour) {
    std::memset(buffer, colour, screen_bytes);
    if (buffer == screen) platform.display->screen_written();
}

void present_back_buffer() {
    // The margin stays behind: only the visible bytes reach the screen.
    std::memcpy(screen, back_buffer, screen_bytes);
    platform.display->frame_presented();
}

uint8_t read_screen_pixel(int16_t x, int16_t y) {
    const auto index = static_cast<uint16_t>(screen_width * y + x);
    // A 16-bit index can point past the 64000 screen bytes; nothing is there to read.
    return index < screen_bytes ? screen[index] : 0;
}
