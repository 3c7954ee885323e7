#pragma once
// The run sequence: the stages of a run in order, its buffers and its credits.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/run_phase.h"

struct CoreSnapshot;

// The phase the run sequence has entered last.
extern RunPhase current_phase;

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
// The run sequence from the start of a phase on; with a snapshot taken in that phase, the run picked
// up where it was taken instead (resume_demo), its screen and music put back rather than begun.
int run_from_phase(RunPhase from, const CoreSnapshot* resumed);
// The intro alone, on a picture of its own (the picture tool's preview).
void run_intro_preview(const uint8_t* picture, std::size_t size);

// How many frames a record of the whole run will hold at `fps` (presents, the credits and the
// release second), for a progress line: an estimate, close but not promised.
uint64_t expected_record_frames(uint64_t fps, int64_t escape_at);
// The same, phase by phase: the presents of each scene, the frames of the credits wait, and the
// whole record's frames (the second of release included).
struct RecordPlan {
    uint64_t intro_presents = 0, main_scene_presents = 0, credits_frames = 0, frames = 0;
};
RecordPlan expected_record_plan(uint64_t fps, int64_t escape_at);

// The data files the run reads, with how many bytes it takes of each.
struct DataFileUse {
    const char* name;
    uint64_t bytes;
};
std::array<DataFileUse, 2> data_files_read();
