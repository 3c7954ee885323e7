#include "backends/web/dbopl_chip.h"

#include <algorithm>

#include "dbopl.h"

namespace {

constexpr std::size_t most_per_call = 512;  // the core renders at most this many samples a call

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
    core_->handler.WriteReg(opl::reg_test, opl::waveform_select_enable);
}

DboplChip::~DboplChip() = default;

void DboplChip::write(uint8_t reg, uint8_t value) {
    const auto send = [this](uint8_t r, uint8_t v) { core_->handler.WriteReg(r, v); };
    if (!gate_.take(reg, value, send)) send(reg, value);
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
