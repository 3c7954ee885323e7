/*
 * Reads the wall clock and leaves the seeding to the two-argument overload.
 */
#include "platform/run_timing.h"

#include <ctime>

uint32_t seeded_time_of_day(const RunTiming& timing) {
    return seeded_time_of_day(timing, static_cast<uint32_t>(std::time(nullptr)));
}
