#pragma once
// The browser page as the demo's machine: a canvas, Web Audio, the page's keys and clock.
#include <cstdint>

struct WebOptions {
    uint32_t fps = 70;       // presents per second; 0 runs unpaced
    int64_t escape_at = -1;  // Esc held from this present on; -1 never
    bool has_seed = false;   // the low 16 bits of the time of day replaced by seed
    uint16_t seed = 0;
    bool no_sound = false;
    bool check = false;         // each present's CRCs and the chip writes, for the page's tests
    bool virtual_time = false;  // time as in a record: the ticks at the frames' pace, no sound
};

// Opens the page's devices, runs `run` on them and reports its end to the page; returns the exit status.
int run_web(const WebOptions& options, int (*run)());
