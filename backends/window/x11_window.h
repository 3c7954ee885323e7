#pragma once
// What SDL does not tell of an X window, in the one file that speaks to Xlib.
//
// The window system's connection can go at any moment: the window killed by another program, the
// X server gone. Xlib would then print its own text and exit in the middle of a frame; instead the
// run is told, says so in one line, and ends in order without touching the display again.
struct SDL_Window;

// Watches the connection the window was made on (only X has such an end; elsewhere it does nothing).
void watch_display_loss(SDL_Window* window);
// True once the connection is gone.
bool display_lost();
// The same, after reading what the server has sent: the GL driver can meet the closed connection first
// through a call of its own, which Xlib does not report, and then draws into what it has let go of.
// Before drawing, on the thread that draws.
bool display_lost_by_now();

// The window's size as the X server has it now, which is what the GL driver draws into; SDL learns
// of a change only when its events are next pumped. False where the window is not an X window.
bool x11_window_size(SDL_Window* window, int& width, int& height);
