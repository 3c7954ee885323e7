#include "run/core_views.h"

#include <algorithm>
#include <cstring>

#include "music/sequencer.h"
#include "music/song.h"
#include "run/run.h"

void CoreViews::take_scene(ScenePicture& picture, uint64_t present, const Vram& shown, const Dac& dac) {
    shown_.take(picture, present, shown, dac);
}

void CoreViews::take_song_steps(SongPicture& song) {
    if (!steps_) {
        steps_.emplace();
        // Before the music the song is not loaded yet: the one to come is read, and the core's tables
        // put back as they stood, for the run to load it itself when its time comes.
        const bool before_music = current_phase == RunPhase::intro;
        uint8_t kept_steps[song_channels][2 * song_step_count];
        ChannelHeader kept_headers[song_channels];
        if (before_music) {
            std::memcpy(kept_steps, song_steps, sizeof kept_steps);
            std::memcpy(kept_headers, channel_headers, sizeof kept_headers);
            load_song(song_file_name);
        }
        for (int k = 0; k < song_view_channels; ++k)
            std::copy_n(song_steps[k], 2 * song_view_steps, (*steps_)[static_cast<std::size_t>(k)].begin());
        if (before_music) {
            std::memcpy(song_steps, kept_steps, sizeof kept_steps);
            std::memcpy(channel_headers, kept_headers, sizeof kept_headers);
        }
    }
    song.steps = *steps_;
}

uint16_t CoreViews::song_position() const { return ::song_position.load(std::memory_order_relaxed); }
