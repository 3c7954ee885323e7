/*
 * Resets, saves and restores the four globals the sequencer plays from; none of it writes to the
 * chip.
 */
#include "music/music_state.h"

#include <cstring>

#include "music/sequencer.h"
#include "music/song.h"

void reset_music_state() {
    for (ChannelHeader& header : channel_headers) header = ChannelHeader{};
    for (auto& steps : song_steps)
        for (uint8_t& b : steps) b = 0;
    tick_divider = 0;
    song_position.store(0);
}

void capture_music_state(MusicSnapshot& s) {
    std::memcpy(s.channel_headers, channel_headers, sizeof s.channel_headers);
    std::memcpy(s.song_steps, song_steps, sizeof s.song_steps);
    // Between ticks this holds 0 to 3; saved at 3, the first tick after a restore plays the next
    // step.
    s.tick_divider = tick_divider;
    s.song_position = song_position.load();
}

void restore_music_state(const MusicSnapshot& s) {
    std::memcpy(channel_headers, s.channel_headers, sizeof channel_headers);
    std::memcpy(song_steps, s.song_steps, sizeof song_steps);
    tick_divider = s.tick_divider;
    song_position.store(s.song_position);
}
