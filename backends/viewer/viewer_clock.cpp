/*
 * Pausing notes the time; resuming moves the frame origin and the blink's start by the time away.
 */
#include "backends/viewer/viewer_clock.h"

uint64_t ViewerClock::toggle_pause(uint64_t now_ns) {
    paused_ = !paused_;
    if (paused_) {
        paused_at_ns_ = now_ns;
        return 0;
    }
    const uint64_t away_ns = now_ns - paused_at_ns_;
    if (pacer.started) pacer.origin_ns += away_ns;
    blink.shift(away_ns);
    return away_ns;
}
