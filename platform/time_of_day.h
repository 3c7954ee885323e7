#pragma once
// The time of day the random seed is made from. With --seed only the low 16 bits are replaced,
// which are all the intro keeps.
#include <cstdint>

uint32_t seeded_time_of_day(bool has_seed, uint16_t seed);
