#pragma once
// The window system's connection can go at any moment: the window killed by another program, the
// X server gone. Xlib would then print its own text and exit in the middle of a frame; instead the
// run is told, says so in one line, and ends in order without touching the display again.
struct SDL_Window;

// Watches the connection the window was made on (only X has such an end; elsewhere it does nothing).
void watch_display_loss(SDL_Window* window);
// True once the connection is gone.
bool display_lost();
