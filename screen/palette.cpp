#include "screen/palette.h"

#include "platform/platform.h"

void set_palette_entry(uint16_t index, uint16_t r, uint16_t g, uint16_t b) {
    // The ports take bytes: only the low 8 bits of each argument are sent.
    platform.display->load_dac_entry(static_cast<uint8_t>(index), static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                     static_cast<uint8_t>(b));
}

static void set_entry(int index, int r, int g, int b) {
    set_palette_entry(static_cast<uint16_t>(index), static_cast<uint16_t>(r), static_cast<uint16_t>(g),
                      static_cast<uint16_t>(b));
}

void load_black_palette() {
    for (int i = 0; i < 256; ++i) set_entry(i, 0, 0, 0);
}

void load_blue_palette() {
    // 63·k/128, not k/2: the integer quotient makes the ramp's first steps uneven.
    for (int k = 0; k < 128; ++k) set_entry(k, 0, 0, 63 * k / 128);
    for (int k = 0; k < 128; ++k) set_entry(128 + k, 63 * k / 128, 63 * k / 128, 63);
}

void load_fire_palette() {
    for (int k = 0; k < 64; ++k) set_entry(k, 63 * k / 64, 0, 0);
    for (int k = 0; k < 48; ++k) set_entry(64 + k, 63, 63 * k / 48, 0);
    for (int k = 0; k < 96; ++k) set_entry(112 + k, 63, 63 - 63 * k / 96, 0);
    // Entry 255 stays as the blue palette left it: texels of 255 show almost white.
    for (int k = 0; k < 47; ++k) set_entry(208 + k, 63 - 63 * k / 48, 0, 0);
}
