/*
 * Notes at which sample the song moved to each step and finds the step heard at a given sample by
 * binary search, which needs the ticks to arrive in sample order.
 */
#include "views/heard_song.h"

#include <algorithm>

void HeardSteps::restart(uint16_t position, int step) {
    steps_.clear();
    position_ = position;
    first_ = step;
}

void HeardSteps::ticked(uint64_t sample, uint16_t position) {
    if (position == position_) return;
    position_ = position;
    // Dropped in halves, so that a long run moves the list seldom.
    if (keep_ != 0 && steps_.size() >= 2 * keep_) {
        // The newest step about to be dropped becomes the answer for samples before those kept, so
        // it must be read before the erase.
        first_ = steps_[steps_.size() - keep_ - 1].step;
        steps_.erase(steps_.begin(), steps_.end() - static_cast<std::ptrdiff_t>(keep_));
    }
    steps_.push_back({sample, step_of_song_position(position)});
}

int HeardSteps::heard_at(uint64_t sample) const {
    const auto after = std::upper_bound(steps_.begin(), steps_.end(), sample,
                                        [](uint64_t s, const Step& step) { return s < step.sample; });
    return after == steps_.begin() ? first_ : std::prev(after)->step;
}
