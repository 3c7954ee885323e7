#pragma once
// Virtual time for the headless backends. Time is an exact count of units of
// 1 / (pit_input_hz * fps) seconds, so frames (pit_input_hz units each) and timer ticks
// (pit_divisor * fps units each) both fall on whole units and nothing drifts.
#include <cstdint>

#include "platform/timer.h"

struct VirtualClock {
    uint64_t fps = 70;
    uint64_t now = 0;
    uint64_t next_tick = 1;  // index on the tick grid that runs from time 0
    TickHandler handler = nullptr;
    uint64_t presents = 0;

    uint64_t units_per_second() const { return pit_input_hz * fps; }
    uint64_t tick_time(uint64_t tick) const { return tick * pit_divisor * fps; }
    uint64_t frame_time(uint64_t frame) const { return frame * pit_input_hz; }
    // Whole units scaled to another rate (samples, milliseconds), rounded down.
    uint64_t to_rate(uint64_t time, uint64_t rate) const;

    void install(TickHandler h);
    void remove() { handler = nullptr; }
    // Runs every tick whose time has come, at its own time, then settles at t.
    void advance_to(uint64_t t);
    // One present: the next frame starts 1 / fps later.
    void advance_frame();
    void advance_to_next_tick() { advance_to(tick_time(next_tick)); }
};
