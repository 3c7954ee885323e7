#pragma once
// The chip of one whole run at any of its samples: the run's writes, each at the first sample that
// hears it, and copies of the chip taken every so many samples as one chip renders the run from the
// start. A chip wanted at a sample is the latest copy before it, rendered on from there. The copies
// are made by build(), on a thread of its own if wanted; until it has gone far enough, at() renders
// from the last copy there is. Chip is any copyable chip with write(reg, value) and render(out, n).
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "machine/run_sound.h"
#include "platform/sound_chip.h"

// Measured (bench/README.md): a copy every half second keeps what a seek renders short.
constexpr uint64_t seek_chip_copy_every = opl2_sample_rate_hz / 2;

template <typename Chip>
class ChipTimeline {
public:
    ChipTimeline(std::vector<SampledWrite> writes, uint64_t end_sample, uint64_t every_samples)
        : writes_(std::move(writes)), end_(end_sample), every_(std::max<uint64_t>(1, every_samples)) {
        copies_.push_back({0, 0, std::make_shared<const Chip>()});
    }

    // Renders the whole run once, keeping a copy every every_samples.
    void build() { build_until(end_); }

    // The same, in pieces: on from the last copy until one stands at `sample` or after it (or at the
    // end's last).
    void build_until(uint64_t sample) {
        while (last_copy().sample < sample && !whole() && !stopping_.load()) build_slice(every_);
    }

    // One copy more, unless the timeline is whole.
    void build_next() { build_until(last_copy().sample + 1); }

    // At most `samples` more of the chip toward the next copy, which is kept once it is reached: a
    // copy's work cut as finely as a caller with a deadline needs. The chip goes on from where the
    // last slice left it, so the copies are those build() makes.
    void build_slice(uint64_t samples) {
        if (whole()) return;
        if (!working_) {
            const Step last = last_copy();
            working_.emplace(Working{*last.chip, last.sample, last.applied});
        }
        Working& w = *working_;
        const uint64_t next = (w.at / every_ + 1) * every_;
        const uint64_t to = std::min(next, w.at + std::max<uint64_t>(1, samples));
        play_writes(w.chip, writes_, w.applied, writes_.size(), w.at, to, nullptr);
        w.at = to;
        if (to < next) return;
        const Step step{next, w.applied, std::make_shared<const Chip>(w.chip)};
        const std::lock_guard lock(mutex_);
        copies_.push_back(step);
    }
    // How many copies build() makes in all: one at 0 and one at each later multiple before the end.
    std::size_t copies_in_all() const { return static_cast<std::size_t>(end_ == 0 ? 1 : 1 + (end_ - 1) / every_); }
    bool whole() const { return copies() >= copies_in_all(); }
    // How many copies there are once the latest one at or before `sample` is made.
    std::size_t copies_through(uint64_t sample) const {
        return std::min(copies_in_all(), static_cast<std::size_t>(sample / every_ + 1));
    }

    // build() ends soon after this, wherever it stands.
    void stop() { stopping_.store(true); }

    // The chip before sample `sample`, having heard writes [0, writes_heard) and no other.
    Chip at(uint64_t sample, std::size_t writes_heard) const {
        const Step step = latest_before(sample, writes_heard);
        Chip chip = *step.chip;
        std::size_t applied = step.applied;
        play_writes(chip, writes_, applied, writes_heard, step.sample, sample, nullptr);
        // What was written at the sample itself is heard from it on.
        for (; applied < writes_heard; ++applied) chip.write(writes_[applied].reg, writes_[applied].value);
        return chip;
    }

    // The chip as a record has it at `sample`: every write up to the sample and at it heard.
    Chip heard_at(uint64_t sample) const {
        const auto through = std::upper_bound(writes_.begin(), writes_.end(), sample,
                                              [](uint64_t at, const SampledWrite& w) { return at < w.at; });
        return at(sample, static_cast<std::size_t>(through - writes_.begin()));
    }
    const std::vector<SampledWrite>& writes() const { return writes_; }
    uint64_t end_sample() const { return end_; }
    // Copies made so far.
    std::size_t copies() const {
        const std::lock_guard lock(mutex_);
        return copies_.size();
    }

private:
    struct Step {
        uint64_t sample;
        std::size_t applied;  // writes heard before it
        std::shared_ptr<const Chip> chip;
    };

    // The chip between the last copy and the next, as the last slice left it.
    struct Working {
        Chip chip;
        uint64_t at;
        std::size_t applied;
    };

    Step last_copy() const {
        const std::lock_guard lock(mutex_);
        return copies_.back();
    }

    Step latest_before(uint64_t sample, std::size_t writes_heard = static_cast<std::size_t>(-1)) const {
        const std::lock_guard lock(mutex_);
        Step best = copies_.front();
        for (const Step& s : copies_)
            if (s.sample <= sample && s.applied <= writes_heard) best = s;
        return best;
    }

    std::vector<SampledWrite> writes_;
    uint64_t end_;
    uint64_t every_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Step> copies_;
    std::optional<Working> working_;  // the builder's alone
};
