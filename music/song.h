#pragma once
#include <cstdint>

constexpr int song_channels = 7;
constexpr int song_step_count = 256;
constexpr int song_file_bytes = 35 + 14 * song_step_count;  // 3619

struct ChannelHeader {
    uint8_t sustain_level;
    uint8_t release_rate;
    uint8_t attack_rate;
    uint8_t decay_rate;
    uint8_t waveform;
};

extern ChannelHeader channel_headers[song_channels];
extern uint8_t song_steps[song_channels][2 * song_step_count];

void load_song(const char* name);
