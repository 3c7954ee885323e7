#pragma once
#include <cstdint>
#include <string>

// 320 x 200, colour type 3, a 256-entry PLTE from 6-bit components, pHYs 5:6 (the 4:3 CRT shape).
bool write_indexed_png(const std::string& path, const uint8_t* pixels, const uint8_t* palette6,
                       std::string& error);
