#pragma once
// The 16-bit arithmetic the pictures are made of. Every wrap and truncation here is visible on screen.
#include <cstdint>

// Reduce to a signed 16-bit value, two's complement.
constexpr int16_t wrap16(int32_t n) { return static_cast<int16_t>(static_cast<uint16_t>(n)); }

// Edge interpolation: the product is cut to 16 bits before the division.
constexpr int16_t lerp16(int16_t base, int16_t delta, int32_t f, int32_t n) {
    return wrap16(base + wrap16(delta * f) / n);
}

// A real value toward zero, as a 16-bit integer. r must lie within the 32-bit range, as every product and
// sum of a table value and 16-bit coordinates does.
constexpr int16_t trunc16(double r) { return wrap16(static_cast<int32_t>(r)); }
