/*
 * Reads the clock on each call; seed 0x1234 turns 0x65A1B2C3 into 0x65A11234.
 */
#include "base/time_of_day.h"

#include <ctime>

uint32_t seeded_time_of_day(bool has_seed, uint16_t seed) {
    const auto now_s = static_cast<uint32_t>(std::time(nullptr));
    return has_seed ? with_seed(now_s, seed) : now_s;
}
