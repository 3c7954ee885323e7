#include "music/song.h"

ChannelHeader channel_headers[song_channels];
uint8_t song_steps[song_channels][2 * song_step_count];

void load_song(const char*) {}
