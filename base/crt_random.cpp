#include "base/crt_random.h"

namespace crt {

static uint32_t state = initial_seed;

void srand(uint32_t seed) { state = seed; }

int rand() {
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace crt
