#pragma once
// A song alone, as the demo plays it: the core's sequencer and credits wait on the record's virtual
// clock, and the record's chip and sound loop, so that every sample is the one a record's music.wav
// holds there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/run_sound.h"

namespace music_render {

// The music of a whole run at the default frame rate, without Esc. Places are samples of the
// record's music.wav, which starts with the run.
struct DemoMusic {
    std::vector<SampledWrite> writes;  // every chip write of the run, at the sample that first hears it
    uint64_t start = 0;                // the main scene begins: the instruments are set on the chip
    uint64_t first_step = 0;           // step 0 sounds
    uint64_t credits = 0;              // the credits appear and their wait for the song begins
    uint64_t credits_step = 0;         // the step sounding then
    uint64_t stop = 0;                 // the wait is over: every channel keyed off
    uint64_t steps = 0;                // steps struck, the one the stop comes with included
    uint64_t end = 0;                  // the notes have rung out for a second: music.wav ends
};

// The song file's first `size` bytes, read as the demo reads them.
DemoMusic play(const uint8_t* song, std::size_t size);

// Samples [from, to) of music.wav into out, to at most music.end; progress(samples done) as it goes.
void render(const DemoMusic& music, uint64_t from, uint64_t to, int16_t* out,
            const std::function<void(uint64_t)>& progress = {});

}  // namespace music_render
