/*
 * Wall-clock seconds cut to 32 bits, optionally with seeded low bits.
 */
#include "platform/time_of_day.h"

#include <ctime>

uint32_t seeded_time_of_day(bool has_seed, uint16_t seed) {
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    return has_seed ? ((now & 0xFFFF0000u) | seed) : now;
}
