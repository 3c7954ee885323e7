#pragma once
// A moment of a run, as a record counts it: the scenes at the first present at or after it, the chip
// at the first of its samples at or after it, both on the virtual clock of the run's frame rate
// (machine/moment.h makes them).
#include <cstdint>

#include "platform/sound_chip.h"

constexpr uint64_t moment_sample_rate = opl2_sample_rate_hz;

struct Moment {
    uint64_t present = 0;  // ceil(T * fps)
    uint64_t sample = 0;   // ceil(T * 49716)
    uint64_t time = 0;     // ceil(T) in virtual clock units
    uint64_t millis = 0;   // floor(T * 1000), for messages
};
