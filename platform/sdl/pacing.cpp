#include "platform/sdl/pacing.h"

#include "platform/sdl/tick_grid.h"

uint64_t FramePacer::offset(uint64_t n) const { return mul_div_floor(n, nanoseconds_per_second, fps); }

uint64_t FramePacer::due(uint64_t now) {
    if (fps == 0) return now;
    if (!started) {
        started = true;
        origin = now;
        presents = 0;
        return now;
    }
    ++presents;
    const uint64_t deadline = origin + offset(presents);
    if (now > deadline + max_lag) {
        // Too far behind to catch up smoothly: this frame becomes the new reference.
        origin = now;
        presents = 0;
        ++resyncs;
        return now;
    }
    return deadline > now ? deadline : now;
}
