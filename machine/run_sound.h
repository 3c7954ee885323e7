#pragma once
// A run's sound on the virtual clock, as a record's music.wav has it: every write to the chip is
// heard from the first sample at or after the moment it was made, and the sound goes on after the
// last frame while the notes the stop keyed off ring out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "machine/virtual_clock.h"
#include "platform/sound_chip.h"

// The sample a write made at virtual time `time` is first heard from.
inline uint64_t sample_at(const VirtualClock& clock, uint64_t time) { return clock.to_rate(time, opl2_sample_rate_hz); }

// Where the release ends once the run's last frame is made: one second on.
inline uint64_t release_end_time(const VirtualClock& clock) { return clock.now + clock.units_per_second(); }

// The sound's length in samples: to end_time, or on to the last write if that came later.
inline uint64_t sound_end_sample(const VirtualClock& clock, uint64_t end_time,
                                 const std::vector<SampledWrite>& writes) {
    const uint64_t end = sample_at(clock, end_time);
    return writes.empty() ? end : std::max(end, writes.back().at);
}

// Samples [from, to) through the chip, writes[applied, limit) each from its own sample. With out
// null the samples are rendered and dropped (to bring a chip somewhere). Chip is any chip with
// write(reg, value) and render(out, n).
template <typename Chip>
void play_writes(Chip& chip, const std::vector<SampledWrite>& writes, std::size_t& applied, std::size_t limit,
                 uint64_t from, uint64_t to, int16_t* out) {
    int16_t scratch[1024];
    for (uint64_t at = from; at < to;) {
        while (applied < limit && writes[applied].at <= at) {
            chip.write(writes[applied].reg, writes[applied].value);
            ++applied;
        }
        uint64_t stop = applied < limit ? std::min(to, writes[applied].at) : to;
        if (!out) stop = std::min<uint64_t>(stop, at + std::size(scratch));
        chip.render(out ? out + (at - from) : scratch, static_cast<std::size_t>(stop - at));
        at = stop;
    }
}
