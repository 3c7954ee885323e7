#pragma once
// The sound of the window: the emulated chip's stream on SDL's audio device, the timer's ticks
// run inside it at their exact samples, and the notes' release after the music stops.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backends/viewer/pacing.h"
#include "backends/viewer/viewer_views.h"
#include "backends/viewer/volume.h"
#include "backends/window/window_stats.h"
#include "machine/opl2.h"
#include "machine/opl2_source.h"
#include "machine/tick_source.h"

// About 20 ms of sound per callback: low latency, and still many times the time a callback takes.
constexpr int audio_buffer_samples = 1024;

// The notes keyed off by the stop ring out for a second at most, and what the device still holds
// plays out before it closes.
constexpr uint64_t release_tail_limit_ns = nanoseconds_per_second;
constexpr uint64_t device_drain_ns = 30'000'000;
// A device that has not asked for sound for this long, some two dozen buffers, has stopped (a pipe
// nobody reads, a sound server that hangs); a late callback on a busy machine is far shorter.
constexpr uint64_t device_stall_ns = 500'000'000;
// Closing waits for the device's thread, which a stopped device may never let go.
constexpr uint64_t device_close_limit_ns = nanoseconds_per_second;

class WindowAudio {
public:
    // Opens the sound device and starts the stream; nullptr, with SDL's reason in `error`, if there
    // is no sound to be had.
    static std::unique_ptr<WindowAudio> open(TickGate& gate, AudioCallbackStats& stats, float gain, std::string& error);
    // Closes the device first: no callback runs once the stream it reads is gone.
    ~WindowAudio();
    WindowAudio(const WindowAudio&) = delete;
    WindowAudio& operator=(const WindowAudio&) = delete;

    void write(uint8_t reg, uint8_t value) { ticked_.write(reg, value); }
    void music_started() { ticked_.music_started(); }
    void music_stopped() { ticked_.music_stopped(); }
    // The next callback starts fading to the gain.
    void set_gain(float gain) { gain_target_.store(gain); }
    // Paused, the stream fades out and then stands still: no samples, no ticks, until it resumes.
    void set_paused(bool paused) { paused_.store(paused); }
    // A seek: the stream fades out, then goes on from sample `position` of the run with `chip` as
    // the run has it there, fading in over the ramp from that very sample. No tick runs meanwhile.
    void jump(const Opl2& chip, uint64_t position);
    bool tail_over() const { return ticked_.tail_over.load(std::memory_order_acquire); }
    // From the main thread: once the device has not asked for sound for device_stall_ns, the stream
    // plays silence and runs no more ticks; true the one time that happens.
    bool abandon_if_stalled(uint64_t now_ns);
    // Pauses the device, so no callback runs again, and closes it within limit_ns; false if it did
    // not close (its thread is left behind, and SDL's audio must not be shut down).
    bool close(uint64_t limit_ns);
    // SDL's name for the audio driver in use.
    std::string driver_name() const;

    // For the views: each tick the stream runs is told with its sample, on the audio thread (nullptr: none).
    void listen_to_ticks(std::function<void(uint64_t sample)> listener);
    // While on, the chip's voices are kept at the start of each buffer filled.
    void keep_voices(bool on) { keep_voices_.store(on); }
    // The sample the device plays now, and the chip's voices as they were there (to a buffer's start).
    uint64_t heard(uint64_t now_ns, ChipPicture* chip);

private:
    WindowAudio(TickGate& gate, AudioCallbackStats& stats, float gain)
        : ticked_(gate, chip_, Opl2::sample_rate), stats_(stats), gain_target_(gain) {
        ramp_.set_target(gain);
        ramp_.jump_to_target();
    }
    static void callback(void* self, uint8_t* stream, int bytes);
    void fill(int16_t* out, std::size_t samples);

    Opl2Source chip_;
    TickedAudio ticked_;
    AudioCallbackStats& stats_;
    uint64_t last_callback_ns_ = 0;      // audio thread only
    std::atomic<uint64_t> asked_ns_{0};  // when the device last asked for sound, or opened
    std::atomic<float> gain_target_;
    std::atomic<bool> paused_{false};
    std::atomic<bool> holding_{false};       // a jump waits for silence
    std::atomic<uint64_t> silent_fills_{0};  // buffers filled with silence
    GainRamp ramp_{gain_ramp_samples};       // audio thread only
    // What is heard: guarded by the gate's lock.
    std::atomic<bool> keep_voices_{false};
    HeardClock heard_;
    uint64_t heard_from_ = 0;
    KeptVoices voices_;
    uint32_t device_ = 0;
};
