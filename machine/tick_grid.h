#pragma once
// Where the timer's ticks fall on another clock (audio samples, nanoseconds), and the audio
// stream that runs them. Positions are computed from the tick number alone, never accumulated,
// so a long run keeps the exact tempo.
#include <cstddef>
#include <cstdint>

#include "platform/timer.h"

// floor(a * b / c), exact for any 64-bit inputs whose result fits in 64 bits.
uint64_t mul_div_floor(uint64_t a, uint64_t b, uint64_t c);

// Tick k (counted from the clock's start) falls at floor(k * 65536 * units / 1193182) units.
inline uint64_t tick_position(uint64_t tick, uint64_t units_per_second) {
    return mul_div_floor(tick, pit_divisor * units_per_second, pit_input_hz);
}

// The sample stream as the clock: samples are rendered in pieces that end on tick boundaries,
// and each tick runs before the sample it falls on, so its chip writes are heard from there.
struct TickedStream {
    uint64_t rate = 0;
    uint64_t position = 0;   // samples rendered since the stream began
    uint64_t next_tick = 1;  // tick 0 is the stream's start; nothing listens yet

    explicit TickedStream(uint64_t samples_per_second) : rate(samples_per_second) {}

    uint64_t next_tick_position() const { return tick_position(next_tick, rate); }

    // render(out, n) writes n samples; tick() runs one tick.
    template <typename Render, typename Tick>
    void fill(int16_t* out, std::size_t count, Render&& render, Tick&& tick) {
        while (count > 0) {
            while (next_tick_position() <= position) {
                tick();
                ++next_tick;
            }
            const uint64_t room = next_tick_position() - position;
            const std::size_t piece = room < count ? static_cast<std::size_t>(room) : count;
            render(out, piece);
            out += piece;
            count -= piece;
            position += piece;
        }
    }
};
