#pragma once
// What the listener sets: a volume in steps and a mute, and the gain the sound callback fades to,
// so that a change is heard within one buffer and never as a click.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int volume_step_percent = 10;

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
