#pragma once
// The music layer's globals (run/core_state.h lists them): back to their values at program start (the
// song's tables zeroed, the sequencer at step 0), and taken and put back for a snapshot of the core
// (run/core_snapshot.h). The chip's own state is the backend's (machine/chip_timeline.h).
#include <cstdint>

#include "music/song.h"

void reset_music_state();

struct MusicSnapshot {
    ChannelHeader channel_headers[song_channels];
    uint8_t song_steps[song_channels][2 * song_step_count];
    uint16_t tick_divider = 0, song_position = 0;
};
// From the main thread, with no tick running or the ticks removed.
void capture_music_state(MusicSnapshot& snapshot);
void restore_music_state(const MusicSnapshot& snapshot);
