#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 320 x 200, colour type 3, a 256-entry PLTE from 6-bit components, pHYs 5:6 (the 4:3 CRT shape),
// encoded in memory. False with the encoder's reason (it reports nothing itself).
bool encode_indexed_png(const uint8_t* pixels, const uint8_t* palette6, std::vector<uint8_t>& png, std::string& error);
