#pragma once
// The browser page as the demo's machine: a canvas, Web Audio, the page's keys and clock.
#include <cstdint>

#include "machine/run_seeker.h"
#include "platform/run_timing.h"

struct WebOptions {
    RunTiming timing;
    bool no_sound = false;
    bool check = false;           // each present's CRCs and the chip writes, for the page's tests
    bool virtual_time = false;    // time as in a record: the ticks at the frames' pace, no sound
    uint32_t time_of_day = 0;     // the seed's clock, read once so that every seek keeps it
    RunSeeker* seeker = nullptr;  // the run's moments, outlined already; none: no seeking

    // The frame rate moments are counted at, in virtual time too; unpaced, a record's default.
    uint32_t moment_fps() const { return timing.fps == 0 ? RunTiming{}.fps : timing.fps; }
};

// Opens the page's devices, runs `run` on them and reports its end to the page; returns the exit status.
int run_web(const WebOptions& options, int (*run)());
