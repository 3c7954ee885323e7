#pragma once
// The browser build's sound chip: the DOSBox OPL core that the @malvineous/opl package ships,
// run at the YM3812's own rate so that every write lands between two samples.
//
// The DOSBox core applies the wave-select enable (bit 5 of register 0x01) only when a select is
// written, so a select written while the bit is clear would stay lost, and clearing the bit would
// leave the waveforms in force. The YM3812 keeps the selects and masks them with the bit; the
// selects are kept here and the core is shown only what is in force, as the native build does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/tick_source.h"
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
    void send_waveform(uint8_t index);

    std::unique_ptr<Core> core_;
    uint8_t test_register_ = 0;
    std::array<uint8_t, 0x16> waveform_selects_{};
};
