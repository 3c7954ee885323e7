/*
 * Turns per-channel voice settings into chip register writes; each goes through opl_write to
 * platform.chip, which must be set beforehand.
 */
#pragma once
#include <cstdint>

void opl_write(uint8_t reg, uint8_t value);
uint8_t operator_offset(uint8_t channel);
void opl_init_voice(uint8_t modulator_waveform, uint8_t carrier_waveform, uint8_t channel);
void opl_set_attack_decay(uint8_t attack, uint8_t decay, int16_t channel);
void opl_set_sustain_release(uint8_t sustain, uint8_t release, int16_t channel);
void opl_key_off(uint8_t channel);
