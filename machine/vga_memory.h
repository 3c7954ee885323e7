#pragma once
// The adapter's memory as every backend keeps it: the screen bytes and the DAC's 256 entries of
// three components, each kept as it was sent (vga_component_to_8bit keeps only the 6 bits that count).
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/display.h"

using Vram = std::array<uint8_t, screen_bytes>;
using Dac = std::array<uint8_t, dac_bytes>;

// Mode 0x13 set: every pixel colour 0, every entry black.
inline void clear_vga_memory(Vram& vram, Dac& dac) {
    vram.fill(0);
    dac.fill(0);
}

inline void store_dac_entry(Dac& dac, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    const std::size_t at = 3 * std::size_t{index};
    dac[at] = r;
    dac[at + 1] = g;
    dac[at + 2] = b;
}
