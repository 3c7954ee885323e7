#include "backends/window/display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace {
std::atomic<bool> lost{false};

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's own handler prints its text; this one says it once, as the program's other messages do.
int on_io_error(Display*) {
    if (!lost.exchange(true))
        std::fputs(
            "brindlex: the connection to the display was lost (the window was closed from outside, or the "
            "X server ended); ending\n",
            stderr);
    return 0;
}

// Returning, rather than exiting as Xlib's does, leaves the connection marked broken: every later
// call on it returns at once, and the run goes on to its end.
void on_io_error_exit(Display*, void*) {}
#endif
}  // namespace

void watch_display_loss(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(info.info.x11.display, on_io_error_exit, nullptr);
#else
    (void)window;
#endif
}

bool display_lost() { return lost.load(std::memory_order_relaxed); }
