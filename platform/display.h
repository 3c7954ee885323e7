#pragma once
// The VGA adapter as the core sees it: two modes, a 320 x 200 byte screen, a 256-entry palette.
#include <cstdint>

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int screen_bytes = screen_width * screen_height;
// The 320 x 200 screen fills a 4:3 monitor: drawn with square pixels it is this tall.
constexpr int screen_height_4_3 = 240;
// The DAC: 256 entries of three components.
constexpr int dac_entries = 256;
constexpr int dac_bytes = 3 * dac_entries;

struct Display {
    virtual ~Display() = default;
    // Mode 0x13: clears the screen to colour 0 and resets the palette.
    virtual void switch_to_graphics_mode() = 0;
    // Mode 3: clears the text screen, cursor to the top-left corner.
    virtual void switch_to_text_mode() = 0;
    // The 64000 bytes the display shows; valid for the whole run.
    virtual uint8_t* screen_memory() = 0;
    // The screen bytes were rewritten outside a present (a clear, the picture load).
    virtual void screen_written() = 0;
    // A finished frame was copied to the screen.
    virtual void frame_presented() = 0;
    // Components are 6-bit; only the low 8 bits of each arrive, as on the data port.
    virtual void load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) = 0;
};

// 6-bit VGA component to 8 bits, the same on every backend. The DAC keeps only 6 bits of what it is sent.
constexpr uint8_t vga_component_to_8bit(uint8_t c) {
    c &= 0x3F;
    return static_cast<uint8_t>((c << 2) | (c >> 4));
}
