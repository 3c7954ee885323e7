#pragma once
// Program entry and run sequence.
#include <cstddef>

// Heap allocation for the four buffers; tests replace it to make one of them fail.
extern void* (*allocate_memory)(std::size_t bytes);
void* default_allocate_memory(std::size_t bytes);

void allocate_buffers();
void release_buffers();
void print_credits();
// With the music playing: until Esc, or until the song starts one of its halves.
void credits_wait();

// The whole run, start-up to shut-down. Returns the exit status (a failed allocation exits at once).
int run_demo();
