#pragma once
// The YM3812's register map, named once for the music code, the emulated chip and the capture file.
#include <cstdint>

namespace opl {

// Chip-wide registers.
constexpr uint8_t reg_test = 0x01;  // bit 5 enables the waveform selects
constexpr uint8_t reg_timer1 = 0x02;
constexpr uint8_t reg_timer2 = 0x03;
constexpr uint8_t reg_timer_control = 0x04;
constexpr uint8_t reg_csm_keysplit = 0x08;
constexpr uint8_t reg_rhythm = 0xBD;
constexpr uint8_t waveform_select_enable = 0x20;

// Operator registers: base + the operator's offset (0x00..0x15, of which 18 exist).
constexpr uint8_t reg_characteristic = 0x20;  // tremolo, vibrato, sustain, KSR, multiple
constexpr uint8_t reg_level = 0x40;           // key scale level, output level
constexpr uint8_t reg_attack_decay = 0x60;
constexpr uint8_t reg_sustain_release = 0x80;
constexpr uint8_t reg_waveform = 0xE0;
constexpr uint8_t operator_offset_last = 0x15;
// A channel's carrier sits three operator slots above its modulator.
constexpr uint8_t carrier_offset = 0x03;

// Channel registers: base + channel 0..8.
constexpr uint8_t reg_fnumber_low = 0xA0;
constexpr uint8_t reg_key_block = 0xB0;  // key-on bit 5, block bits 4..2, F-number bits 9..8
constexpr uint8_t reg_feedback = 0xC0;
constexpr uint8_t channel_count = 9;
constexpr uint8_t key_on = 0x20;

// Operator offset 0x00..0x1F exists when its low three bits are 0..5 and it is at most 0x15.
constexpr bool operator_offset_exists(uint8_t offset) { return offset <= operator_offset_last && (offset & 0x07) <= 5; }

constexpr bool is_waveform_register(uint8_t reg) {
    return reg >= reg_waveform && reg <= reg_waveform + operator_offset_last;
}

}  // namespace opl
