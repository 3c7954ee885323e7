#pragma once
// The time of day the random seed is made from. With --seed only the low 16 bits are replaced,
// which are all the intro keeps.
#include <cstdint>

constexpr uint32_t with_seed(uint32_t time_of_day_s, uint16_t seed) { return (time_of_day_s & 0xFFFF0000u) | seed; }

// Seconds of the wall clock, with the seed put in when there is one.
uint32_t seeded_time_of_day(bool has_seed, uint16_t seed);
