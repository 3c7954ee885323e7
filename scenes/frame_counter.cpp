#include "scenes/scenes.h"

int32_t frame_counter = 0;
