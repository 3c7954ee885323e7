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
// The next number from a state the caller holds, as rand() steps its own: a loop that keeps the state
// in a local keeps it in a register, where stores through byte pointers would reload a global each draw.
inline int rand_from(uint32_t& state) {
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
// The generator's whole state, to be given back to srand.
uint32_t state();

}  // namespace crt
