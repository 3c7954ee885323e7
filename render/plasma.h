/*
 * Shares the phase values so that reset_render_state can reach them.
 */
#pragma once
#include <cstdint>

extern const uint8_t sine_bytes[256];
extern int16_t plasma_phase_a;
extern int16_t plasma_phase_row;
extern int16_t plasma_phase_b;

void plasma_step();
