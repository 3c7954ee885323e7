#pragma once
// The one line a record keeps up to date on a terminal: phase, frames, time spent and time left.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/run_phase.h"

// What a record does after the run's phases.
constexpr const char* encoding_step = "encoding";

struct ProgressSnapshot {
    const char* phase = phase_name(RunPhase::intro);  // phase_name's, or encoding_step
    uint64_t done = 0;
    uint64_t total = 0;  // an estimate; never shown below `done`
    double elapsed_seconds = 0;
    double phase_seconds = -1;  // spent in this phase, which the estimate is of; below 0: all of it
    const char* unit = "frame";
};

// "main scene  frame 1200 of 2340  0:05 spent, about 0:13 left"; the estimate, of the phase,
// appears once enough of it is done to make one.
std::string progress_text(const ProgressSnapshot& snapshot);
// m:ss, or h:mm:ss from an hour on; whole seconds, rounded down.
std::string clock_text(double seconds);

// Writes the line in place at most ten times a second (and at once when the phase changes, after
// the last update of the phase before, so that each phase is seen to reach its end), and nothing
// at all when disabled (standard error is not a terminal, or the user asked for quiet). Within a
// phase the total shown never goes down.
class ProgressLine {
public:
    ProgressLine(bool enabled, std::FILE* out);
    // Standard error, enabled only if it is a terminal and not quiet.
    static ProgressLine for_stderr(bool quiet);

    void update(const char* phase, uint64_t done, uint64_t total, const char* unit = "frame");
    // As update, with the time since the start given; true if the line was written.
    bool update_at(const char* phase, uint64_t done, uint64_t total, double elapsed_seconds,
                   const char* unit = "frame");
    // Wipes the line so that the final message starts on a clean one.
    void clear();
    double elapsed_seconds() const;
    bool enabled() const { return on; }

private:
    bool on;
    std::FILE* out;
    int64_t start_ns;
    void show(const ProgressSnapshot& snapshot);

    double last_shown = -1.0;
    double phase_start = 0;
    ProgressSnapshot last;  // the latest update given, shown or not
    bool last_was_shown = false;
    bool shown = false;
};
