#pragma once
// The C library's random numbers as the filters expect them: a 32-bit linear congruential
// generator with 15-bit results, the same on every machine (the host's rand() is not).
#include <cstdint>

namespace crt {

constexpr int rand_max = 32767;
// The state before any srand, as the C library starts.
constexpr uint32_t initial_seed = 1;

void srand(uint32_t seed);
int rand();
// The generator's whole state, to be given back to srand.
uint32_t state();

}  // namespace crt
