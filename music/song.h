#pragma once
#include <cstddef>
#include <cstdint>

constexpr int song_channels = 7;
constexpr int song_step_count = 256;
constexpr int song_file_bytes = 35 + 14 * song_step_count;  // 3619
constexpr const char* song_file_name = "brindlex.d01";

struct ChannelHeader {
    uint8_t sustain_level;
    uint8_t release_rate;
    uint8_t attack_rate;
    uint8_t decay_rate;
    uint8_t waveform;
};

extern ChannelHeader channel_headers[song_channels];
extern uint8_t song_steps[song_channels][2 * song_step_count];

// Reads the song from data_file_path(name). A file that cannot be opened or is short leaves the
// entries it did not supply silent (header bytes 0, block 0, note hold), with one line on stderr.
void load_song(const char* name);

// The tables from the first size bytes of a song file, with the same defaults for the rest.
void song_from_bytes(const uint8_t* bytes, std::size_t size);
// Note bytes above the hold value in the loaded tables; they play as holds.
int song_unplayable_notes();
