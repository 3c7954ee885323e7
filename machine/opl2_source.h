#pragma once
// The emulated chip as what a live audio stream plays.
#include <cstddef>
#include <cstdint>

#include "machine/opl2.h"
#include "machine/tick_source.h"

struct Opl2Source final : SampleSource {
    Opl2 chip;
    void write(uint8_t reg, uint8_t value) override { chip.write(reg, value); }
    void render(int16_t* out, std::size_t samples) override { chip.render(out, samples); }
};
