/*
 * Sine and cosine by whole degree, 0 to 359; both tables hold zeros until build_trig_tables has
 * run.
 */
#pragma once

extern float sin_table[360];
extern float cos_table[360];

void build_trig_tables();
