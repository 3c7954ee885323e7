#pragma once
// Which step of the song a sample belongs to. The sequencer moves on at ticks, each at its sample;
// the step heard is the last one moved to at or before the sample heard, which on a live device lags
// the one the core has rendered ahead. --look's run and the window's sound both note the ticks here.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "views/core_picture.h"

// The step the sequencer has last sounded when it stands at `position` (two bytes a step).
constexpr int step_of_song_position(uint16_t position) {
    return (position / 2 + song_view_steps - 1) % song_view_steps;
}

class HeardSteps {
public:
    // keep: the newest steps remembered, 0 for all of them.
    explicit HeardSteps(std::size_t keep = 0) : keep_(keep) {}
    // From here on the sequencer stands at `position`, having sounded `step` (-1: none yet).
    void restart(uint16_t position, int step);
    // A tick at `sample` left the sequencer at `position`; noted if it moved on.
    void ticked(uint64_t sample, uint16_t position);
    // The step heard at `sample`: the last moved to at or before it, else the one restarted from.
    int heard_at(uint64_t sample) const;

private:
    struct Step {
        uint64_t sample;
        int step;
    };
    std::size_t keep_;
    std::vector<Step> steps_;  // in the order of their samples
    uint16_t position_ = 0;
    int first_ = -1;
};
