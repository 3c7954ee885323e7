#pragma once
#include <atomic>
#include <cstdint>

extern uint16_t tick_divider;
// Written by the tick context, one store per step; read by the credits wait.
extern std::atomic<uint16_t> song_position;

void music_start();
// The ticks again, for a song already set up on the chip (a run picked up part way).
void music_resume();
void music_step();
void timer_tick_handler();
void music_stop();
