#pragma once
// Moments of a run (platform/moment.h) from seconds and samples, on the virtual clock.
#include <cstdint>
#include <string>

#include "machine/virtual_clock.h"
#include "platform/moment.h"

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
