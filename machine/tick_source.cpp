/*
 * Runs timer ticks under a TickGate's mutex from either of two drivers. TickedAudio::fill places
 * them between the samples it renders, while TickThread sleeps until each steady-clock deadline.
 * Both go through tick_locked, which marks its thread so that chip writes made by the handler do
 * not lock again. Once the music has stopped, fill also times the release tail and raises
 * tail_over.
 */
#include "machine/tick_source.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {
// One flag per thread: a write from another thread during a tick still sees false and waits for
// the lock.
thread_local bool running_tick = false;
}

void TickGate::install(TickHandler h) {
    std::lock_guard lock(mutex);
    handler = h;
}

void TickGate::remove() {
    std::lock_guard lock(mutex);
    handler = nullptr;
}

void TickGate::set_after_tick(void (*listener)()) {
    std::lock_guard lock(mutex);
    after_tick = listener;
}

// after_tick runs with the lock still held but the flag already cleared, so it must not call
// anything that takes the gate's mutex, TickedAudio::write included.
void TickGate::tick_locked() {
    if (!handler) return;
    ++ticks_heard;
    running_tick = true;
    handler();
    running_tick = false;
    if (after_tick) after_tick();
}

bool TickGate::in_tick() { return running_tick; }

void TickedAudio::fill(int16_t* out, std::size_t samples) {
    std::lock_guard lock(gate.mutex);
    if (abandoned) {
        std::fill_n(out, samples, int16_t{0});
        return;
    }
    const uint64_t start = stream.position;
    stream.fill(
        out, samples, [this](int16_t* piece, std::size_t n) { chip.render(piece, n); },
        [this] {
            gate.tick_locked();
            // The stream moves next_tick on after this returns, so the position is still that of
            // the tick just run.
            if (after_tick_at) after_tick_at(stream.next_tick_position());
        });
    if (!stopped) return;
    // A quiet level a little above the emulator's rounding noise.
    constexpr int quiet = 8;
    for (std::size_t i = 0; i < samples; ++i)
        if (std::abs(out[i]) > quiet) last_loud = start + i + 1;
    const uint64_t end = stream.position;
    const uint64_t rate = stream.rate;
    // At 48000 samples a second the tail ends 48000 samples after the stop, or from 4800 on once
    // 4800 have been quiet, judged at the end of each fill.
    if (end >= stop_position + rate || (end >= last_loud + rate / 10 && end >= stop_position + rate / 10))
        tail_over.store(true, std::memory_order_release);
}

void TickedAudio::write(uint8_t reg, uint8_t value) {
    if (TickGate::in_tick()) {
        chip.write(reg, value);
        return;
    }
    std::lock_guard lock(gate.mutex);
    chip.write(reg, value);
}

bool TickedAudio::abandon() {
    std::lock_guard lock(gate.mutex);
    if (abandoned) return false;
    abandoned = true;
    // Nothing more is heard, so there is no tail to wait for.
    tail_over.store(true, std::memory_order_release);
    return true;
}

void TickedAudio::music_started() {
    std::lock_guard lock(gate.mutex);
    stopped = false;
    // A stream that was given up has no tail to wait for, this run or the next.
    if (!abandoned) tail_over.store(false, std::memory_order_release);
}

// Takes the gate's lock, so it must not be called from inside a tick.
void TickedAudio::music_stopped() {
    std::lock_guard lock(gate.mutex);
    stopped = true;
    stop_position = stream.position;
    last_loud = stream.position;
}

namespace {
uint64_t steady_now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
}  // namespace

// thread_ is declared last, so all that run() uses is built before the thread starts.
TickThread::TickThread(TickGate& gate) : gate_(gate), schedule_(steady_now_ns()), thread_([this] { run(); }) {}

TickThread::~TickThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TickThread::set_paused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        if (paused)
            schedule_.pause(steady_now_ns());
        else
            schedule_.resume(steady_now_ns());
    }
    wake_.notify_all();
}

void TickThread::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (schedule_.paused) {
            wake_.wait(lock, [this] { return stopping_ || !schedule_.paused; });
            continue;
        }
        const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(schedule_.due_ns())};
        if (wake_.wait_until(lock, deadline, [this] { return stopping_ || schedule_.paused; })) continue;
        {
            // mutex_ is held here too, so set_paused waits for a running tick, and a handler that
            // called it would deadlock.
            std::lock_guard tick_lock(gate_.mutex);
            gate_.tick_locked();
        }
        schedule_.ran(steady_now_ns());
    }
}
