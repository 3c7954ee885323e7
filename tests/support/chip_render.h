#pragma once
// What the emulated chip plays for writes placed on exact samples: the reference the audio tests compare with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/opl2.h"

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

// The same stream rendered at most `block` samples a call. The buffer has guard samples past the end:
// `overran` says whether a render wrote into them.
template <typename Chip = Opl2>
std::vector<int16_t> render_writes_in_blocks(const std::vector<SampleWrite>& writes, std::size_t total,
                                             std::size_t block, bool& overran) {
    constexpr std::size_t guard = 8;
    constexpr int16_t guard_value = 0x5A5A;
    Chip chip;
    std::vector<int16_t> out(total + guard, guard_value);
    std::size_t pos = 0;
    auto render_to = [&](std::size_t end) {
        while (pos < end) {
            const std::size_t n = std::min(block, end - pos);
            chip.render(out.data() + pos, n);
            pos += n;
        }
    };
    for (const SampleWrite& w : writes) {
        render_to(w.sample);
        chip.write(w.reg, w.value);
    }
    render_to(total);
    overran = !std::all_of(out.begin() + static_cast<std::ptrdiff_t>(total), out.end(),
                           [](int16_t s) { return s == guard_value; });
    out.resize(total);
    return out;
}
