#include "music/opl.h"

#include "platform/opl_registers.h"
#include "platform/platform.h"

// On the card a write is the register number, a short delay, the value and a longer delay;
// the chip interface takes the pair whole, so the delays have no counterpart here.
void opl_write(uint8_t reg, uint8_t value) { platform.chip->write(reg, value); }

uint8_t operator_offset(uint8_t channel) {
    static constexpr uint8_t modulator_offsets[opl::channel_count] = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                                      0x0A, 0x10, 0x11, 0x12};
    return channel < opl::channel_count ? modulator_offsets[channel] : channel;
}

static uint8_t add8(unsigned a, unsigned b) { return static_cast<uint8_t>(a + b); }

// Operator registers of one channel: the modulator at base + m, the carrier three above it.
static void write_both_operators(uint8_t base, uint8_t m, uint8_t value) {
    opl_write(add8(base, m), value);
    opl_write(add8(base + opl::carrier_offset, m), value);
}

void opl_init_voice(uint8_t modulator_waveform, uint8_t carrier_waveform, uint8_t channel) {
    using namespace opl;
    const uint8_t m = operator_offset(channel);
    const uint8_t c = add8(m, carrier_offset);
    opl_write(add8(reg_characteristic, m), 0x01);
    opl_write(add8(reg_level, m), 0x10);
    opl_write(add8(reg_attack_decay, m), 0xF0);
    opl_write(add8(reg_sustain_release, m), 0x77);
    opl_write(add8(reg_characteristic, c), 0x01);
    opl_write(add8(reg_level, c), 0x00);
    opl_write(add8(reg_attack_decay, c), 0xF0);
    opl_write(add8(reg_sustain_release, c), 0x77);
    opl_write(add8(reg_waveform, m), modulator_waveform);
    opl_write(add8(reg_waveform, c), carrier_waveform);
    opl_key_off(channel);
}

// The nibbles are not masked: an out-of-range byte carries into the field above, as on the card.
static uint8_t nibbles(uint8_t high, uint8_t low) { return static_cast<uint8_t>(16u * high + low); }

void opl_set_attack_decay(uint8_t attack, uint8_t decay, int16_t channel) {
    write_both_operators(opl::reg_attack_decay, operator_offset(static_cast<uint8_t>(channel)), nibbles(attack, decay));
}

void opl_set_sustain_release(uint8_t sustain, uint8_t release, int16_t channel) {
    write_both_operators(opl::reg_sustain_release, operator_offset(static_cast<uint8_t>(channel)),
                         nibbles(sustain, release));
}

// 0x11 also sets block 4 and F-number bits 9-8 to 1; the releasing note takes that pitch.
void opl_key_off(uint8_t channel) { opl_write(add8(opl::reg_key_block, channel), 0x11); }
