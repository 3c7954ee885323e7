#include "music/opl.h"

#include "platform/platform.h"

void opl_write(uint8_t reg, uint8_t value) { platform.chip->write(reg, value); }

uint8_t operator_offset(uint8_t channel) { return channel; }
void opl_init_voice(uint8_t, uint8_t, uint8_t) {}
void opl_set_attack_decay(uint8_t, uint8_t, int16_t) {}
void opl_set_sustain_release(uint8_t, uint8_t, int16_t) {}
void opl_key_off(uint8_t channel) { opl_write(static_cast<uint8_t>(0xB0 + channel), 0x11); }
