/*
 * Holds the frame count the scenes share, and its reset.
 */
#include "scenes/scenes.h"

int32_t frame_counter = 0;

void reset_scenes_state() { frame_counter = 0; }
