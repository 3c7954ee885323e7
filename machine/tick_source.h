#pragma once
// The two places the timer's ticks can run: inside the audio stream (the usual case, so the
// music's tempo is the sound card's clock) or on a thread of their own when there is no sound.
// Either way a tick runs under the gate's lock, which main-thread chip writes take as well.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "machine/tick_grid.h"
#include "platform/timer.h"

struct TickGate {
    std::mutex mutex;
    TickHandler handler = nullptr;  // guarded by mutex
    uint64_t ticks_heard = 0;       // ticks that found a handler
    // Told after every tick that found a handler, on the tick's thread; guarded by mutex.
    void (*after_tick)() = nullptr;

    void install(TickHandler h);
    void set_after_tick(void (*listener)());
    // Taking the lock waits for a running tick; no tick starts once the handler is gone.
    void remove();
    // The caller holds the lock.
    void tick_locked();
    // True on a thread while it runs a tick: chip writes from there already hold the lock.
    static bool in_tick();
};

// What the audio stream plays: the emulated chip, or a stand-in in tests.
struct SampleSource {
    virtual ~SampleSource() = default;
    virtual void write(uint8_t reg, uint8_t value) = 0;
    virtual void render(int16_t* out, std::size_t samples) = 0;
};

// The body of the audio callback: samples from the chip with the ticks run at their sample.
struct TickedAudio {
    TickGate& gate;
    SampleSource& chip;
    TickedStream stream;
    // After the music stops the notes ring out; the tail is over after one second, or sooner
    // once the output has stayed quiet for a tenth of one.
    bool stopped = false;
    uint64_t stop_position = 0;
    uint64_t last_loud = 0;
    std::atomic<bool> tail_over{false};
    // The device stopped asking for samples; guarded by the gate's lock.
    bool abandoned = false;
    // Told after each tick the stream runs, with the tick's sample; set under the gate's lock.
    std::function<void(uint64_t sample)> after_tick_at;

    TickedAudio(TickGate& g, SampleSource& source, uint64_t rate) : gate(g), chip(source), stream(rate) {}

    void fill(int16_t* out, std::size_t samples);
    // From here on fill plays silence and runs no tick, whether or not the device comes back: the
    // ticks are someone else's. A fill running now finishes first, so no tick runs twice or is lost
    // between the two. Returns false if it was abandoned already.
    bool abandon();
    // From the main thread or from inside a tick.
    void write(uint8_t reg, uint8_t value);
    // The music has stopped: start timing the release tail.
    void music_stopped();
    // The music starts (again, when the demo runs once more): no tail is being timed.
    void music_started();
};

// Ticks on absolute deadlines of a steady clock, from construction until destruction.
class TickThread {
public:
    explicit TickThread(TickGate& gate);
    ~TickThread();
    // Paused, no tick comes; on resuming the grid goes on where it stood.
    void set_paused(bool paused);
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

private:
    void run();

    TickGate& gate_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    TickSchedule schedule_;  // guarded by mutex_
    std::thread thread_;
};
