#pragma once
// How a run goes in time, chosen once by the entry and taken as it is by whichever backend runs it.
#include <cstdint>

struct RunTiming {
    bool has_seed = false;  // the low 16 bits of the time of day replaced by seed
    uint16_t seed = 0;
    uint32_t fps = 70;         // presents per second; live, 0 runs unpaced
    int64_t escape_at = -1;    // Esc held from this present on; -1 never
    uint64_t start_at_ns = 0;  // the moment of virtual time the run is shown from; 0 its start
};

// With a seed only the low 16 bits are replaced, which are all the intro keeps.
constexpr uint32_t with_seed(uint32_t time_of_day_s, uint16_t seed) { return (time_of_day_s & 0xFFFF0000u) | seed; }

// The time of day a run is seeded from, given the clock's seconds.
constexpr uint32_t seeded_time_of_day(const RunTiming& timing, uint32_t clock_s) {
    return timing.has_seed ? with_seed(clock_s, timing.seed) : clock_s;
}

// The same from the wall clock.
uint32_t seeded_time_of_day(const RunTiming& timing);
