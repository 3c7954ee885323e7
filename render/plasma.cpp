/*
 * Holds three phase values, zero at start, which reset_render_state zeroes again.
 */
#include "render/plasma.h"

const uint8_t sine_bytes[256] = {};
int16_t plasma_phase_a = 0;
int16_t plasma_phase_row = 0;
int16_t plasma_phase_b = 0;

void plasma_step() {}
