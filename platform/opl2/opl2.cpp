#include "platform/opl2/opl2.h"

#include <array>

#include "platform/opl_registers.h"

extern "C" {
#include <adplug/nukedopl.h>
}

struct Opl2::Core {
    opl3_chip chip;
    uint8_t test_register = 0;
    // The YM3812 keeps what was written to 0xE0.. and masks it with the enable bit; the OPL3 core
    // does not, so the selects are kept here and the core is shown only what is in force.
    std::array<uint8_t, opl::operator_offset_last + 1> waveform_selects{};

    void send_waveform(uint8_t index) {
        const bool enabled = (test_register & opl::waveform_select_enable) != 0;
        const uint8_t in_force = enabled ? static_cast<uint8_t>(waveform_selects[index] & 0x03) : 0;
        OPL3_WriteReg(&chip, static_cast<Bit16u>(opl::reg_waveform + index), in_force);
    }
};

Opl2::Opl2() : core(std::make_unique<Core>()) { OPL3_Reset(&core->chip, sample_rate); }

Opl2::~Opl2() = default;

void Opl2::write(uint8_t reg, uint8_t value) {
    Core& c = *core;
    if (opl::is_waveform_register(reg)) {
        c.waveform_selects[reg - opl::reg_waveform] = value;
        c.send_waveform(static_cast<uint8_t>(reg - opl::reg_waveform));
        return;
    }
    if (reg == opl::reg_test) {
        const bool changed = ((c.test_register ^ value) & opl::waveform_select_enable) != 0;
        c.test_register = value;
        if (changed)
            for (uint8_t i = 0; i < c.waveform_selects.size(); ++i) c.send_waveform(i);
        return;
    }
    // Direct writes, not the core's buffered ones, which would land a few samples late.
    OPL3_WriteReg(&c.chip, reg, value);
}

void Opl2::render(int16_t* out, std::size_t samples) {
    Bit16s frame[2];
    for (std::size_t i = 0; i < samples; ++i) {
        OPL3_Generate(&core->chip, frame);
        out[i] = frame[0];
    }
}
