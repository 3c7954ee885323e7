#include "scenes/scenes.h"

int32_t frame_counter = 0;
int16_t sweep_angle = 0;

void reset_scenes_state() {
    frame_counter = 0;
    sweep_angle = 0;
}
