#pragma once
#include <atomic>
#include <cstdint>

#include "music/song.h"

extern uint16_t tick_divider;
// Written by the tick context, one store per step; read by the credits wait.
extern std::atomic<uint16_t> song_position;
// Where song_position stands once step `step` has sounded: two bytes a step, wrapping at the end.
constexpr uint16_t song_position_after_step(int step) {
    return static_cast<uint16_t>(2 * ((step + 1) % song_step_count));
}

void music_start();
// The ticks again, for a song already set up on the chip (a run picked up part way).
void music_resume();
void music_step();
void timer_tick_handler();
void music_stop();
