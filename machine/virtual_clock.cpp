#include "machine/virtual_clock.h"

uint64_t VirtualClock::to_rate(uint64_t time, uint64_t rate) const {
    // time * rate overflows 64 bits after a few hours of audio; split it instead.
    const uint64_t unit = units_per_second();
    return (time / unit) * rate + (time % unit) * rate / unit;
}

void VirtualClock::install(TickHandler h) {
    handler = h;
    // The tick grid runs whether or not anyone listens: the first tick heard is the next one.
    next_tick = now / tick_time(1) + 1;
}

void VirtualClock::advance_to(uint64_t t) {
    while (tick_time(next_tick) <= t) {
        now = tick_time(next_tick);
        ++next_tick;
        if (handler) handler();
    }
    if (t > now) now = t;
}

void VirtualClock::advance_frame() {
    ++presents;
    advance_to(frame_time(presents));
}
