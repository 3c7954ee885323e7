#pragma once
#include <cstdint>

// Frames drawn in the running scene; each scene resets it.
extern int32_t frame_counter;

void run_intro_scene();
void run_main_scene();
