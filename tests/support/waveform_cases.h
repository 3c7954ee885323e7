#pragma once
// What the YM3812's waveform selects do, as cases any emulated OPL2 is held to: a test tone whose
// output is the carrier's waveform itself, and pairs of writes that must sound the same.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "support/chip_render.h"

namespace waveform {

using Write = SampleWrite;

// Channel 1 with a silent modulator (attack rate 0 never rises) and a held carrier at about 440 Hz,
// so the output is the carrier's waveform itself.
inline std::vector<Write> tone(std::size_t at = 0) {
    return {{at, 0x21, 0x01}, {at, 0x41, 0x3F}, {at, 0x61, 0x00}, {at, 0x81, 0x00}, {at, 0x24, 0x21},
            {at, 0x44, 0x00}, {at, 0x64, 0xF0}, {at, 0x84, 0x00}, {at, 0xA1, 0x44}, {at, 0xB1, 0x32}};
}

// The same on the ninth channel, whose carrier is the last operator there is (0x15, select 0xF5).
inline std::vector<Write> last_tone(std::size_t at = 0) {
    return {{at, 0x32, 0x01}, {at, 0x52, 0x3F}, {at, 0x72, 0x00}, {at, 0x92, 0x00}, {at, 0x35, 0x21},
            {at, 0x55, 0x00}, {at, 0x75, 0xF0}, {at, 0x95, 0x00}, {at, 0xA8, 0x44}, {at, 0xB8, 0x32}};
}

inline std::vector<Write> operator+(std::vector<Write> a, const std::vector<Write>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::stable_sort(a.begin(), a.end(), [](const Write& x, const Write& y) { return x.sample < y.sample; });
    return a;
}

constexpr std::size_t length = 6000;

struct Case {
    const char* name;
    std::vector<Write> ours;            // what the program sends
    std::vector<Write> chip;            // what an OPL2 then plays, with the selects enabled throughout
    std::vector<Write> heard = tone();  // the note both are heard with
};

inline std::vector<Case> select_cases() {
    const std::size_t mid = 2500, late = 4000;
    return {
        {"select without enable stays sine", {{0, 0xE4, 0x01}}, {{0, 0x01, 0x20}, {0, 0xE4, 0x00}}},
        {"select without enable, bit 5 of another value clear",
         {{0, 0x01, 0xDF}, {0, 0xE4, 0x02}},
         {{0, 0x01, 0x20}, {0, 0xE4, 0x00}}},
        {"a select made while disabled takes effect when enabled",
         {{0, 0xE4, 0x02}, {mid, 0x01, 0x20}},
         {{0, 0x01, 0x20}, {0, 0xE4, 0x00}, {mid, 0xE4, 0x02}}},
        {"the last select made while disabled is the one kept",
         {{0, 0xE4, 0x02}, {mid, 0xE4, 0x03}, {late, 0x01, 0x20}},
         {{0, 0x01, 0x20}, {0, 0xE4, 0x00}, {late, 0xE4, 0x03}}},
        {"clearing the bit returns to sine and keeps the select",
         {{0, 0x01, 0x20}, {0, 0xE4, 0x03}, {mid, 0x01, 0x00}, {late, 0x01, 0x20}},
         {{0, 0x01, 0x20}, {0, 0xE4, 0x03}, {mid, 0xE4, 0x00}, {late, 0xE4, 0x03}}},
        {"rewriting register 0x01 with the bit still set changes nothing",
         {{0, 0x01, 0x20}, {0, 0xE4, 0x01}, {mid, 0x01, 0x20}},
         {{0, 0x01, 0x20}, {0, 0xE4, 0x01}}},
        {"only bits 1-0 select: 0xFD is the half sine",
         {{0, 0x01, 0x20}, {0, 0xE4, 0xFD}},
         {{0, 0x01, 0x20}, {0, 0xE4, 0x01}}},
        {"only bits 1-0 select: 0x07 is waveform 3, not an OPL3's 7",
         {{0, 0x01, 0x20}, {0, 0xE4, 0x07}},
         {{0, 0x01, 0x20}, {0, 0xE4, 0x03}}},
        {"the modulator's select is held too",
         {{0, 0xE1, 0x01}, {mid, 0x01, 0x20}},
         {{0, 0x01, 0x20}, {mid, 0xE1, 0x01}}},
        {"the last operator's select (0xF5) without enable stays sine",
         {{0, 0xF5, 0x01}},
         {{0, 0x01, 0x20}, {0, 0xF5, 0x00}},
         last_tone()},
        {"the last operator's select (0xF5) is held until enabled",
         {{0, 0xF5, 0x02}, {mid, 0x01, 0x20}},
         {{0, 0x01, 0x20}, {0, 0xF5, 0x00}, {mid, 0xF5, 0x02}},
         last_tone()},
    };
}

}  // namespace waveform
