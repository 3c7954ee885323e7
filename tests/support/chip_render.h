#pragma once
// What the emulated chip plays for writes placed on exact samples: the reference the audio tests compare with.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/opl2/opl2.h"

struct SampleWrite {
    std::size_t sample;  // heard from this sample on
    uint8_t reg, value;
};

// Chip is any emulated chip with write(reg, value) and render(out, samples).
template <typename Chip = Opl2>
std::vector<int16_t> render_writes(const std::vector<SampleWrite>& writes, std::size_t total) {
    Chip chip;
    std::vector<int16_t> out(total);
    std::size_t pos = 0;
    for (const SampleWrite& w : writes) {
        chip.render(out.data() + pos, w.sample - pos);
        pos = w.sample;
        chip.write(w.reg, w.value);
    }
    chip.render(out.data() + pos, total - pos);
    return out;
}
