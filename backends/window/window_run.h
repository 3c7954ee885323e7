#pragma once
// The SDL2 window with sound. The only entry point main() needs.
#include <cstdint>
#include <string>

#include "backends/window/window_options.h"
#include "platform/run_seeker.h"
#include "platform/run_timing.h"
#include "views/machine_views.h"

struct WindowRunOptions {
    RunTiming timing;
    WindowOptions window;
    bool no_sound = false;
    bool stats = false;             // frame rate, audio and CPU figures on exit
    int volume_percent = 100;       // 0..100
    bool loop = false;              // the demo again after the credits, until Esc in them or the window closes
    std::string shots_dir;          // where screenshots go; empty for the current directory
    RunSeeker* seeker = nullptr;    // the run's moments, for Left, Right and Home; none: no seeking
    MachineViews* views = nullptr;  // the core's pictures, for the views; none: no views
};

// Opens the window and sound, runs `run` on them and closes them; returns the exit status. With
// loop set, `between_runs` puts the core back to its start state before each new run.
int run_window(const WindowRunOptions& options, int (*run)(), void (*between_runs)() = nullptr);
