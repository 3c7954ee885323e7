/*
 * Steps the object's shape between neighbouring keyframes, one 256th per call.
 */
#pragma once
#include <cstdint>

extern int16_t morph_position;
extern int16_t morph_keyframe;
extern int16_t morph_direction;

void morph_step();
