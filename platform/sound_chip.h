#pragma once
// The OPL2: one call per register write. Status reads are only delays and have no counterpart here.
#include <cstdint>

struct SoundChip {
    virtual ~SoundChip() = default;
    virtual void write(uint8_t reg, uint8_t value) = 0;
};
