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

    // A seek: the stream goes on from sample `to`, the ticks before it having run; the next is the
    // first on it or after it.
    void jump_to(uint64_t to) {
        position = to;
        uint64_t tick = mul_div_floor(to, pit_input_hz, pit_divisor * rate);
        while (tick > 1 && tick_position(tick - 1, rate) >= to) --tick;
        while (tick_position(tick, rate) < to) ++tick;
        next_tick = tick > 1 ? tick : 1;
    }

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

// Ticks on a steady clock's grid of nanoseconds, for the places without a sound stream (the tick
// thread, the page without sound). A pause moves the grid on by its length, so no tick is owed for
// it; a tick that runs more than a second late (a suspended machine, a hidden tab) starts the grid
// afresh there rather than playing the missed ticks in a burst.
struct TickSchedule {
    static constexpr uint64_t stall_ns = 1'000'000'000;

    uint64_t origin_ns = 0;
    uint64_t next = 1;  // tick 0 is the origin; nothing listens yet
    bool paused = false;
    uint64_t paused_at_ns = 0;

    explicit TickSchedule(uint64_t start_ns) : origin_ns(start_ns) {}

    uint64_t due_ns() const { return origin_ns + tick_position(next, 1'000'000'000); }
    // The tick due at due_ns() has run; `now_ns` is when it finished. True when it ran so late that
    // the grid starts afresh from now.
    bool ran(uint64_t now_ns);
    void pause(uint64_t now_ns);
    void resume(uint64_t now_ns);
};
