#pragma once
// The YM3812's waveform selects: it keeps what was written to 0xE0..0xF5 and masks it with the enable
// bit of register 0x01, so a select written while the bit is clear takes effect when it is set, and
// clearing the bit brings back the sine while keeping the selects. Nuked's OPL3 applies a select
// only as it is written; the chip puts this gate in front of it, which then sees only the waveform
// in force.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/opl_registers.h"

class WaveformGate {
public:
    // True if the write is the gate's to take (a select or register 0x01); `send(reg, value)` is then
    // called with each waveform register as the core should have it, and nothing else is sent.
    template <typename Send>
    bool take(uint8_t reg, uint8_t value, Send&& send) {
        if (opl::is_waveform_register(reg)) {
            const auto index = static_cast<uint8_t>(reg - opl::reg_waveform);
            selects_[index] = value;
            send(reg, in_force(index));
            return true;
        }
        if (reg != opl::reg_test) return false;
        const bool changed = ((test_register_ ^ value) & opl::waveform_select_enable) != 0;
        test_register_ = value;
        if (changed)
            for (uint8_t i = 0; i < selects_.size(); ++i)
                send(static_cast<uint8_t>(opl::reg_waveform + i), in_force(i));
        return true;
    }

    // What it holds, register 0x01 first, for comparing two chips.
    static constexpr std::size_t state_bytes = 1 + opl::operator_offset_last + 1;
    std::array<uint8_t, state_bytes> state() const {
        std::array<uint8_t, state_bytes> bytes{test_register_};
        std::copy(selects_.begin(), selects_.end(), bytes.begin() + 1);
        return bytes;
    }

private:
    uint8_t in_force(uint8_t index) const {
        const bool enabled = (test_register_ & opl::waveform_select_enable) != 0;
        return enabled ? static_cast<uint8_t>(selects_[index] & 0x03) : 0;
    }

    uint8_t test_register_ = 0;
    std::array<uint8_t, opl::operator_offset_last + 1> selects_{};
};
