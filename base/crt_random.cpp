/*
 * One process-wide state is advanced by each rand(), so equal seeds give equal sequences.
 */
#include "base/crt_random.h"

namespace crt {

static uint32_t seed_state = initial_seed;

void srand(uint32_t seed) { seed_state = seed; }

uint32_t state() { return seed_state; }

int rand() {
    // Unsigned arithmetic wraps modulo 2^32. From seed 1 the state becomes 22695478 and the result
    // is 346.
    seed_state = seed_state * 22695477u + 1u;
    return static_cast<int>((seed_state >> 16) & 0x7FFF);
}

}  // namespace crt
