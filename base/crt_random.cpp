/*
 * Steps one process-wide state; from seed 1 the first rand() gives 346.
 */
#include "base/crt_random.h"

namespace crt {

static uint32_t seed_state = initial_seed;

void srand(uint32_t seed) { seed_state = seed; }

uint32_t state() { return seed_state; }

int rand() { return rand_from(seed_state); }

}  // namespace crt
