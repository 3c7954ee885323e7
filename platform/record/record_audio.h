#pragma once
// What the chip is sent in record mode, kept with its virtual time: rendered to music.wav
// by the emulated OPL2 and logged to music.dro.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/virtual_clock.h"

struct RecordAudio {
    explicit RecordAudio(const VirtualClock& virtual_clock) : clock(virtual_clock) {}
    void write(uint8_t reg, uint8_t value);
    // Writes OUT/music.wav and OUT/music.dro covering time 0 to end_time.
    bool finish(const std::string& out_dir, uint64_t end_time, std::string& error);

    const VirtualClock& clock;
    struct TimedWrite {
        uint64_t time;
        uint8_t reg, value;
    };
    std::vector<TimedWrite> writes;
};
