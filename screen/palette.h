#pragma once
#include <cstdint>

void set_palette_entry(uint16_t index, uint16_t r, uint16_t g, uint16_t b);
void load_black_palette();
void load_blue_palette();
// Entries 0..254; entry 255 keeps what it had.
void load_fire_palette();
