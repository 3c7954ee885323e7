#pragma once
// The steady-clock side of a run on show, the same in the window and the page: the frames' deadlines,
// the text screen's blinking, and the pause that holds both and lets them go on where they stood.
#include <cstdint>

#include "backends/viewer/pacing.h"
#include "backends/viewer/text_blink.h"

class ViewerClock {
public:
    explicit ViewerClock(uint32_t fps) : pacer(fps) {}

    bool paused() const { return paused_; }
    uint64_t paused_at_ns() const { return paused_at_ns_; }
    // Pauses, or resumes with the frames and the blinking moved on by the time away, which it returns
    // (0 on pausing).
    uint64_t toggle_pause(uint64_t now_ns);

    FramePacer pacer;
    TextBlink blink;

private:
    bool paused_ = false;
    uint64_t paused_at_ns_ = 0;
};
