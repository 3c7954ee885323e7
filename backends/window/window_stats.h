#pragma once
// The figures --stats prints when a run in the window is over: how the presents kept to their deadlines,
// what pushing pictures cost, how the sound callbacks went and what the credits wait cost.
#include <atomic>
#include <cstdint>
#include <string>

// Counted on the audio thread, read once the device is closed.
struct AudioCallbackStats {
    std::atomic<uint64_t> callbacks{0};
    std::atomic<uint64_t> late{0};      // a gap of more than two buffers: the device likely ran dry
    std::atomic<uint64_t> worst_ns{0};  // longest time spent in one callback
    std::atomic<uint64_t> total_ns{0};

    void count(uint64_t spent_ns, bool came_late);
};

// What the other parts of the window know at the end.
struct WindowRunEnd {
    uint64_t resyncs = 0;      // of the frame pacer
    uint64_t ticks_heard = 0;  // timer ticks that found the music's handler
    bool reached_text_mode = false;
    bool quit = false;  // Esc, a signal or the window closed, rather than the song's end
};

struct WindowStats {
    uint32_t target_fps = 0;
    uint64_t presents = 0;        // every present, the keyboard's --escape-at counts them too
    uint64_t paced_presents = 0;  // presents before any quit, the ones the rate is measured on
    uint64_t first_present_ns = 0;
    uint64_t last_present_ns = 0;
    uint64_t worst_late_ns = 0;
    uint64_t missed = 0;  // frames shown more than a frame late
    uint64_t pushes = 0;  // pictures sent to the window
    uint64_t push_total_ns = 0;
    std::string video = "?";     // video driver and renderer
    std::string sound = "none";  // audio driver
    AudioCallbackStats audio;
    uint64_t credits_wait_start_ns = 0;
    uint64_t credits_wait_start_cpu_ns = 0;
    uint64_t credits_wait_ns = 0;
    uint64_t credits_wait_cpu_ns = 0;
    // Pauses: how long, and what still happened during them (nothing, when pausing works).
    uint64_t pauses = 0;
    uint64_t paused_ns = 0;
    uint64_t presents_while_paused = 0;
    uint64_t ticks_while_paused = 0;
    uint64_t between_runs_ns = 0;  // --loop: from one run's last frame to the next one's first

    // A present arrived at now_ns.
    void frame_presented(uint64_t now_ns);
    // The present paced to deadline_ns was shown at shown_ns.
    void frame_shown(uint64_t deadline_ns, uint64_t shown_ns);
    void picture_pushed(uint64_t spent_ns);
    // The credits wait: from the run's credits to its release.
    void credits_wait_began();
    void credits_wait_ended();
    void pause_began(uint64_t now_ns, uint64_t ticks_heard);
    void pause_ended(uint64_t now_ns, uint64_t ticks_heard);

    // One line, ending in a line end.
    std::string report(const WindowRunEnd& end) const;

private:
    uint64_t pause_start_ns_ = 0;
    uint64_t pause_start_presents_ = 0;
    uint64_t pause_start_ticks_ = 0;
};
