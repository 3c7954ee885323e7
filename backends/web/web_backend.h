#pragma once
// The browser page as the demo's machine: a canvas, Web Audio, the page's keys and clock.
#include <cstdint>

#include "platform/run_timing.h"

struct WebOptions {
    RunTiming timing;
    bool no_sound = false;
    bool check = false;         // each present's CRCs and the chip writes, for the page's tests
    bool virtual_time = false;  // time as in a record: the ticks at the frames' pace, no sound
};

// Opens the page's devices, runs `run` on them and reports its end to the page; returns the exit status.
int run_web(const WebOptions& options, int (*run)());
