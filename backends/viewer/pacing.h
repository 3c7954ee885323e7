#pragma once
// Frame pacing on absolute deadlines: present n is due at origin + n / fps, so the error of one
// wait never carries into the next. A stall longer than max_lag_ns (a suspended machine, a window
// being dragged) moves the origin instead of racing through the missed frames.
#include <cstdint>

constexpr uint64_t nanoseconds_per_second = 1'000'000'000;

struct FramePacer {
    uint32_t fps = 70;  // 0: no pacing
    uint64_t max_lag_ns = nanoseconds_per_second / 4;
    uint64_t origin_ns = 0;
    uint64_t presents = 0;  // counted from the origin
    bool started = false;
    uint64_t resyncs = 0;

    explicit FramePacer(uint32_t frames_per_second) : fps(frames_per_second) {}

    // Time of present n after the origin, rounded down.
    uint64_t offset_ns(uint64_t n) const;

    // Called at each present with the time now (on a steady clock). Returns when the frame is
    // due: now or later. The first present sets the origin and is due at once.
    uint64_t due_ns(uint64_t now_ns);

    // When the present after the one last paced is due.
    uint64_t next_due_ns() const { return origin_ns + offset_ns(presents + 1); }
};
