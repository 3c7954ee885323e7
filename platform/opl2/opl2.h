#pragma once
// The emulated YM3812, as both the record and the live backend hear it: register writes in,
// mono 16-bit samples out at the chip's own rate.
#include <cstddef>
#include <cstdint>
#include <memory>

struct Opl2 {
    static constexpr int sample_rate = 49716;  // 3.579545 MHz / 72

    Opl2();
    ~Opl2();
    Opl2(const Opl2&) = delete;
    Opl2& operator=(const Opl2&) = delete;

    void write(uint8_t reg, uint8_t value);
    void render(int16_t* out, std::size_t samples);

    struct Core;
    std::unique_ptr<Core> core;
};
