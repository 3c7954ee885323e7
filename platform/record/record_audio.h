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
    // Writes OUT/music.wav and OUT/music.dro covering time 0 (the program start) to end_time,
    // or to the last write if that came later. The WAV has to_rate(end, 49716) samples and each
    // write takes effect from sample to_rate(time, 49716) on; the DRO places each write at
    // to_rate(time, 1000) ms and ends with the silence up to to_rate(end, 1000) ms.
    bool finish(const std::string& out_dir, uint64_t end_time, std::string& error);

    const VirtualClock& clock;
    struct TimedWrite {
        uint64_t time;
        uint8_t reg, value;
    };
    std::vector<TimedWrite> writes;
};
