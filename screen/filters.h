#pragma once
#include <cstdint>

void blur_back_buffer();
// 2000 sparks from rand(), then one averaging pass.
void fire_back_buffer();
// One spark from its two random draws: position from r1, amount from r2 (each 0..32767).
void fire_spark(int32_t r1, int32_t r2);
