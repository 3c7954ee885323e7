/*
 * Turns a count of presents into absolute deadlines measured from an origin, which the first
 * present or a long stall resets.
 */
#include "backends/viewer/pacing.h"

#include "machine/tick_grid.h"

uint64_t FramePacer::offset_ns(uint64_t n) const { return mul_div_floor(n, nanoseconds_per_second, fps); }

uint64_t FramePacer::due_ns(uint64_t now_ns) {
    if (fps == 0) return now_ns;
    if (!started) {
        started = true;
        origin_ns = now_ns;
        presents = 0;
        return now_ns;
    }
    ++presents;
    // At 70 fps from origin 0, present 3 is due at 42,857,142 ns, however long the earlier waits
    // took.
    const uint64_t deadline_ns = origin_ns + offset_ns(presents);
    if (now_ns > deadline_ns + max_lag_ns) {
        // Too far behind to catch up smoothly: this frame becomes the new reference.
        origin_ns = now_ns;
        presents = 0;
        ++resyncs;
        return now_ns;
    }
    return deadline_ns > now_ns ? deadline_ns : now_ns;
}
