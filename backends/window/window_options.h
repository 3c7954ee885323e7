#pragma once
// How the window shows the picture, as the command line asks.
#include <cstdint>

struct WindowOptions {
    uint32_t scale = 0;          // window of 320N x 240N; 0 for the default
    bool square_pixels = false;  // 320 x 200 as it is, rather than stretched to 4:3
    bool fullscreen = false;
    // Whole multiples of the picture by nearest neighbour, then smoothed to the window; or nearest
    // neighbour all the way.
    bool sharp = true;
};
