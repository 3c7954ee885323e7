/*
 * Declares the pitch table, the hold value and the routine that sounds one step on a channel.
 */
#pragma once
#include <cstdint>

constexpr uint8_t note_hold = 12;

extern const uint16_t fnumber_table[12];

void play_note(uint8_t block, uint8_t note, uint8_t channel);
