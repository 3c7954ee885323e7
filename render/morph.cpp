#include "render/morph.h"

int16_t morph_position = 0;
int16_t morph_keyframe = 0;
int16_t morph_direction = 1;

void morph_step() {}
