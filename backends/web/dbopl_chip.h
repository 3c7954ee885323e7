#pragma once
// The browser build's sound chip: the DOSBox OPL core that the @malvineous/opl package ships,
// run at the YM3812's own rate so that every write lands between two samples.
//
// The DOSBox core applies a waveform select only as it is written; the YM3812's rule is the
// machine's waveform gate in front of it, as in the native chip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/tick_source.h"
#include "machine/waveform_gate.h"
#include "platform/sound_chip.h"

class DboplChip final : public SampleSource {
public:
    static constexpr int sample_rate = opl2_sample_rate_hz;

    DboplChip();
    ~DboplChip() override;
    DboplChip(const DboplChip&) = delete;
    DboplChip& operator=(const DboplChip&) = delete;

    void write(uint8_t reg, uint8_t value) override;
    void render(int16_t* out, std::size_t samples) override;

    struct Core;

private:
    std::unique_ptr<Core> core_;
    WaveformGate gate_;
};
