#pragma once
// Program entry and run sequence.
#include <cstddef>
#include <string>

// Where the two data files are looked for; empty means the current directory, then the shipped data.
extern std::string data_directory;
std::string data_file_path(const char* name);

// Heap allocation for the four buffers; tests replace it to make one of them fail.
extern void* (*allocate_memory)(std::size_t bytes);

void allocate_buffers();
void release_buffers();
void print_credits();
bool escape_pressed();
// With the music playing: until Esc, or until the song starts one of its halves.
void credits_wait();

// The whole run, start-up to shut-down. Returns the exit status (a failed allocation exits at once).
int run_demo();
