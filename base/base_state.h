#pragma once
// The base layer's globals (run/core_state.h lists them): back to their values at program start (the
// generator's seed, no data folder chosen), and the part of them a run changes, taken and put back
// for a snapshot of the core (run/core_snapshot.h). The data folder is the program's choice, not the
// run's, and is never put back.
#include <cstdint>

#include "base/crt_random.h"

void reset_base_state();

struct BaseSnapshot {
    uint32_t random_state = crt::initial_seed;
};
void capture_base_state(BaseSnapshot& snapshot);
void restore_base_state(const BaseSnapshot& snapshot);
