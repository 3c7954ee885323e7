#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 320 x 200, colour type 3, a 256-entry PLTE from 6-bit components, pHYs of 6 by 5 per unit, which makes 5:6 pixels
// (the 4:3 CRT shape), rows unfiltered, encoded in memory with libdeflate (bench/README.md has the measurements that
// chose it). The same pixels give the same bytes on every call and thread. False with the
// encoder's reason (it reports nothing itself).
constexpr int png_default_level = 1;

bool encode_indexed_png(const uint8_t* pixels, const uint8_t* palette6, std::vector<uint8_t>& png, std::string& error,
                        int level = png_default_level);
