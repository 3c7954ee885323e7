#pragma once
// The SDL2 window with sound. The only entry point main() needs.
#include "run/options.h"

// Runs the demo live; returns the exit status.
int run_live(const Options& options);
