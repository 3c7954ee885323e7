#pragma once
// The OPL2: one call per register write. Status reads are only delays and have no counterpart here.
#include <cstdint>

// The YM3812 makes one sample every 72 cycles of its 3.579545 MHz clock.
constexpr int opl2_sample_rate_hz = 49716;

struct SoundChip {
    virtual ~SoundChip() = default;
    virtual void write(uint8_t reg, uint8_t value) = 0;
};
