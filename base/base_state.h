#pragma once
// The base layer's globals (run/core_state.h lists them) back to their values at program start:
// the generator's seed, no data folder chosen.
void reset_base_state();
