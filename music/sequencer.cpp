#include "music/sequencer.h"

#include "music/notes.h"
#include "music/opl.h"
#include "music/song.h"
#include "platform/platform.h"

uint16_t tick_divider = 0;
std::atomic<uint16_t> song_position{0};

void music_start() {
    // Every set-up write is done before the first tick can run.
    for (int k = 0; k < song_channels; ++k) {
        const auto channel = static_cast<uint8_t>(k + 1);
        const ChannelHeader& h = channel_headers[k];
        opl_init_voice(h.waveform, h.waveform, channel);
        opl_set_attack_decay(h.attack_rate, h.decay_rate, channel);
        opl_set_sustain_release(h.sustain_level, h.release_rate, channel);
    }
    music_resume();
}

void music_resume() { platform.timer->install(timer_tick_handler); }

void music_step() {
    const uint16_t p = song_position.load(std::memory_order_relaxed);
    uint8_t blocks[song_channels];
    uint8_t notes[song_channels];
    for (int k = 0; k < song_channels; ++k) blocks[k] = song_steps[k][p];
    for (int k = 0; k < song_channels; ++k) notes[k] = song_steps[k][p + 1];
    for (int k = 0; k < song_channels; ++k) play_note(blocks[k], notes[k], static_cast<uint8_t>(k + 1));
    // One store, after the step has sounded: a reader sees only the even positions between steps.
    const auto next = static_cast<uint16_t>(p + 2 >= 2 * song_step_count ? p + 2 - 2 * song_step_count : p + 2);
    song_position.store(next, std::memory_order_release);
}

void timer_tick_handler() {
    if (++tick_divider == 4) {
        music_step();
        tick_divider = 0;
    }
}

void music_stop() {
    // remove() returns only when no tick is running, so the key-offs cannot meet a step's writes.
    platform.timer->remove();
    for (uint8_t channel = 1; channel <= song_channels; ++channel) opl_key_off(channel);
}
