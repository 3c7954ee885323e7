#pragma once
// What the listener sets: a volume in steps and a mute, and the gain the sound fades to, so that a
// change is heard within one buffer and never as a click. The window and the page fade the same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sound_chip.h"

constexpr int volume_step_percent = 10;
// A change of volume, a mute or a pause fades over 10 ms: quick to hear, too slow to click.
constexpr uint32_t gain_ramp_samples = opl2_sample_rate_hz / 100;

struct VolumeSetting {
    int percent = 100;  // 0..100
    bool muted = false;

    void louder();
    void softer();
    void toggle_mute() { muted = !muted; }
    // Loudness is heard roughly as the square of the amplitude's fraction.
    float gain() const;
    // "volume 70%", "muted"
    std::string label() const;
};

// Moves a gain toward its target by at most 1 / ramp_samples of full scale per sample.
class GainRamp {
public:
    explicit GainRamp(uint32_t ramp_samples) : step_(1.0f / static_cast<float>(ramp_samples)) {}
    void set_target(float gain) { target_ = gain; }
    float target() const { return target_; }
    float current() const { return gain_; }
    // Starts at the target, as at the opening of the device.
    void jump_to_target() { gain_ = target_; }
    void apply(int16_t* samples, std::size_t count);

private:
    float step_;
    float gain_ = 1.0f;
    float target_ = 1.0f;
};

// The stream as the listener hears it: faded toward `gain`, or while paused faded out and then
// held, so that no sample of the stream (nor a tick it carries) is spent until the pause ends.
// False for a block of silence while held.
template <typename Fill>
bool fill_faded(GainRamp& ramp, float gain, bool paused, int16_t* out, std::size_t samples, Fill&& fill) {
    ramp.set_target(paused ? 0.0f : gain);
    if (paused && ramp.current() == 0.0f) {
        std::fill(out, out + samples, int16_t{0});
        return false;
    }
    fill(out, samples);
    ramp.apply(out, samples);
    return true;
}
