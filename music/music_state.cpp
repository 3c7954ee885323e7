/*
 * Zeroes the song tables and the sequencer's counters; a zeroed note byte is a playable note, not
 * a hold.
 */
#include "music/music_state.h"

#include "music/sequencer.h"
#include "music/song.h"

void reset_music_state() {
    for (ChannelHeader& header : channel_headers) header = ChannelHeader{};
    for (auto& steps : song_steps)
        for (uint8_t& b : steps) b = 0;
    tick_divider = 0;
    song_position.store(0);
}
