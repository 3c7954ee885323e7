#include "backends/window/x11_window.h"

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
Display* watched = nullptr;
#endif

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
    watched = info.info.x11.display;
    XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(watched, on_io_error_exit, nullptr);
#else
    (void)window;
#endif
}

bool display_lost() { return lost.load(std::memory_order_relaxed); }

bool display_lost_by_now() {
#if defined(SDL_VIDEO_DRIVER_X11)
    // Reading what the server sent runs into a closed connection, and so into the handler above, on
    // our call rather than inside the GL driver's next one.
    if (!display_lost() && watched) XEventsQueued(watched, QueuedAfterReading);
#endif
    return display_lost();
}

bool x11_window_size(SDL_Window* window, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (display_lost() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
#else
    (void)window, (void)width, (void)height;
    return false;
#endif
}
