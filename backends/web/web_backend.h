#pragma once
// The browser page as the demo's machine: a canvas, Web Audio, the page's keys and clock.
#include <cstdint>

#include "platform/run_seeker.h"
#include "platform/run_timing.h"
#include "views/machine_views.h"

struct WebOptions {
    RunTiming timing;
    bool no_sound = false;
    int volume_percent = 100;              // where the volume starts
    bool check = false;                    // each present's CRCs and the chip writes, for the page's tests
    bool virtual_time = false;             // time as in a record: the ticks at the frames' pace, no sound
    uint32_t time_of_day = 0;              // the seed's clock, read once so that every seek keeps it
    RunSeeker* seeker = nullptr;           // the run's moments, outlined already; none: no seeking
    MachineViews* views = nullptr;         // the core's pictures for the views; none: no views
    double first_frame_not_before_ms = 0;  // on the page's clock (emscripten_get_now)

    // The frame rate moments are counted at, in virtual time too; unpaced, a record's default.
    uint32_t moment_fps() const { return timing.fps == 0 ? RunTiming{}.fps : timing.fps; }
};

// Run unseen, the scan makes the core's code hot; the browser then compiles it again, optimized, and
// finishes loading the page, on threads that get a busy core only while the page sleeps. On one core
// a run started at once showed 6,900 frames a second, one started this long after the program 12,100
// (bench/README.md). Only an unpaced run the page starts by itself (?mute) waits: paced, a frame takes
// a sliver of the core either way, and a viewer's click is answered at once.
constexpr double page_settle_ms = 1200;

// Opens the page's devices, runs `run` on them and reports its end to the page; returns the exit status.
int run_web(const WebOptions& options, int (*run)());
