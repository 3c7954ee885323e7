/*
 * Holds the scenes' two shared variables; one added here must also join the reset, the capture and
 * the restore.
 */
#include "scenes/scenes.h"

int32_t frame_counter = 0;
int16_t sweep_angle = 0;

void reset_scenes_state() {
    frame_counter = 0;
    sweep_angle = 0;
}

void capture_scenes_state(ScenesSnapshot& s) {
    s.frame_counter = frame_counter;
    s.sweep_angle = sweep_angle;
}

void restore_scenes_state(const ScenesSnapshot& s) {
    frame_counter = s.frame_counter;
    sweep_angle = s.sweep_angle;
}
