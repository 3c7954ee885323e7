/*
 * Steps the volume within 0 to 100 percent, turns it into a gain, and fades samples in place
 * toward a target.
 */
#include "backends/viewer/volume.h"

#include <algorithm>
#include <cmath>

void VolumeSetting::louder() {
    percent = std::min(100, percent + volume_step_percent);
    muted = false;
}

void VolumeSetting::softer() {
    percent = std::max(0, percent - volume_step_percent);
    muted = false;
}

float VolumeSetting::gain() const {
    if (muted) return 0.0f;
    const float fraction = static_cast<float>(percent) / 100.0f;
    // 70% gives 0.7 * 0.7 = 0.49.
    return fraction * fraction;
}

std::string VolumeSetting::label() const { return muted ? "muted" : "volume " + std::to_string(percent) + "%"; }

void GainRamp::apply(int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The last step is cut to land exactly on the target: fill_faded() waits for a gain of
        // exactly 0, and full volume skips the multiplication.
        if (gain_ < target_)
            gain_ = std::min(target_, gain_ + step_);
        else if (gain_ > target_)
            gain_ = std::max(target_, gain_ - step_);
        if (gain_ == 1.0f) continue;
        samples[i] = static_cast<int16_t>(std::lround(static_cast<float>(samples[i]) * gain_));
    }
}
