#include "backends/web/dbopl_chip.h"

#include <algorithm>

#include "dbopl.h"

namespace {

constexpr uint8_t reg_test = 0x01;
constexpr uint8_t waveform_enable = 0x20;
constexpr std::size_t most_per_call = 512;  // the core renders at most this many samples a call

bool is_waveform_register(uint8_t reg) { return reg >= 0xE0 && reg <= 0xF5; }

// The core's output is 32-bit and may pass the 16-bit range when many channels peak together.
struct ClippingMixer final : MixerChannel {
    int16_t* out = nullptr;
    void AddSamples_m32(Bitu samples, Bit32s* buffer) override {
        for (Bitu i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(std::clamp<Bit32s>(buffer[i], -32768, 32767));
    }
    // Only an OPL3 in its OPL3 mode renders in stereo; an OPL2 never asks for it.
    void AddSamples_s32(Bitu samples, Bit32s* buffer) override {
        for (Bitu i = 0; i < samples; ++i)
            out[i] = static_cast<int16_t>(std::clamp<Bit32s>(buffer[2 * i], -32768, 32767));
    }
};

}  // namespace

struct DboplChip::Core {
    DBOPL::Handler handler;
    ClippingMixer mixer;
};

DboplChip::DboplChip() : core_(std::make_unique<Core>()) {
    core_->handler.Init(sample_rate);
    // The core itself always allows the four OPL2 waveforms; which one is in force is decided here.
    core_->handler.WriteReg(reg_test, waveform_enable);
}

DboplChip::~DboplChip() = default;

void DboplChip::send_waveform(uint8_t index) {
    const bool enabled = (test_register_ & waveform_enable) != 0;
    const uint8_t in_force = enabled ? static_cast<uint8_t>(waveform_selects_[index] & 0x03) : 0;
    core_->handler.WriteReg(0xE0u + index, in_force);
}

void DboplChip::write(uint8_t reg, uint8_t value) {
    if (is_waveform_register(reg)) {
        waveform_selects_[reg - 0xE0] = value;
        send_waveform(static_cast<uint8_t>(reg - 0xE0));
        return;
    }
    if (reg == reg_test) {
        const bool changed = ((test_register_ ^ value) & waveform_enable) != 0;
        test_register_ = value;
        if (changed)
            for (uint8_t i = 0; i < waveform_selects_.size(); ++i) send_waveform(i);
        return;
    }
    core_->handler.WriteReg(reg, value);
}

void DboplChip::render(int16_t* out, std::size_t samples) {
    while (samples > 0) {
        const std::size_t piece = std::min(samples, most_per_call);
        core_->mixer.out = out;
        core_->handler.Generate(&core_->mixer, piece);
        out += piece;
        samples -= piece;
    }
}
