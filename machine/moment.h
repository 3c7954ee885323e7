#pragma once
// A moment of a run, as a record counts it: the scenes at the first present at or after it, the chip
// at the first of its samples at or after it, both on the virtual clock of the run's frame rate.
#include <cstdint>
#include <string>

#include "machine/virtual_clock.h"
#include "platform/sound_chip.h"

constexpr uint64_t moment_sample_rate = opl2_sample_rate_hz;

struct Moment {
    uint64_t present = 0;  // ceil(T * fps)
    uint64_t sample = 0;   // ceil(T * 49716)
    uint64_t time = 0;     // ceil(T) in virtual clock units
    uint64_t millis = 0;   // floor(T * 1000), for messages
};

// T = numerator / denominator seconds, exactly.
Moment moment_at(uint64_t numerator, uint64_t denominator, uint64_t fps);
// The moment of a sample: T = sample / 49716.
Moment moment_at_sample(uint64_t sample, uint64_t fps);
// Seconds with decimals ("20", "20.25", "0.5"), at most 9 of them and 10^9 s; false for anything else.
bool parse_seconds(const std::string& text, uint64_t& numerator, uint64_t& denominator);
// The same in nanoseconds, exactly.
bool parse_seconds_ns(const std::string& text, uint64_t& ns);
// What parse_seconds_ns reads back: "20", "20.25", "0.000000001".
std::string seconds_text(uint64_t ns);
