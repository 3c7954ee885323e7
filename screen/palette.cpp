#include "screen/palette.h"

#include "platform/platform.h"

void set_palette_entry(uint16_t index, uint16_t r, uint16_t g, uint16_t b) {
    // The ports take bytes: only the low 8 bits of each argument are sent.
    platform.display->set_palette_entry(static_cast<uint8_t>(index), static_cast<uint8_t>(r),
                                        static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

void load_black_palette() {
    for (int i = 0; i < 256; ++i) set_palette_entry(static_cast<uint16_t>(i), 0, 0, 0);
}

void load_blue_palette() {}

void load_fire_palette() {}
