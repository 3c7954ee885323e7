#pragma once
// 64 bits of a byte run, XXH3 (libxxhash): what tells frames apart without comparing them whole,
// for the record's repeated frames and the benchmark's runs. A seed chains one run onto another.
#include <cstddef>
#include <cstdint>

uint64_t hash64(const void* data, std::size_t size, uint64_t seed = 0);

// A frame: its screen bytes, then its palette.
inline uint64_t frame_hash(const uint8_t* pixels, std::size_t pixel_bytes, const uint8_t* palette,
                           std::size_t palette_bytes) {
    return hash64(palette, palette_bytes, hash64(pixels, pixel_bytes));
}
