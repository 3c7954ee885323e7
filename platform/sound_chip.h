#pragma once
// The OPL2: one call per register write. Status reads are only delays and have no counterpart here.
#include <cstdint>

// The YM3812 makes one sample every 72 cycles of its 3.579545 MHz clock.
constexpr int opl2_sample_rate_hz = 49716;

// A write to the chip as a run on the virtual clock made it.
struct SampledWrite {
    uint64_t at;  // the first sample that hears it
    uint8_t reg, value;
};

struct SoundChip {
    virtual ~SoundChip() = default;
    virtual void write(uint8_t reg, uint8_t value) = 0;
};
