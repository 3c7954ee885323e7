#pragma once
// The timer interrupt at the BIOS rate, and the passing of time while the main program waits.
#include <cstdint>

constexpr uint64_t pit_input_hz = 1193182;  // ticks come every 65536 input periods
constexpr uint64_t pit_divisor = 65536;

using TickHandler = void (*)();

struct Timer {
    virtual ~Timer() = default;
    // From now on the handler runs once per tick, each run to its end before the next.
    virtual void install(TickHandler handler) = 0;
    // No tick starts after this returns; a tick already running has finished.
    virtual void remove() = 0;
    // The main program is busy-waiting: let a little time pass (and input arrive).
    virtual void idle() = 0;
    // Seconds of the time of day, for the random seed.
    virtual uint32_t time_of_day() = 0;
};
