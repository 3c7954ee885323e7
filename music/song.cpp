/*
 * Fills the channel headers and the step table that the sequencer plays from. load_song finds and
 * reads the file, then hands the bytes to song_from_bytes, which first lays down a silent song and
 * overwrites only the entries the bytes cover. A missing file takes the same path with size 0, so
 * the tables are fully defined either way.
 */
#include "music/song.h"

#include <cstdio>
#include <string>

#include "music/notes.h"
#include "base/data_files.h"

ChannelHeader channel_headers[song_channels];
uint8_t song_steps[song_channels][2 * song_step_count];

// What a song the file does not supply sounds like: silent voices (attack 0 never rises)
// and holds, so the position still advances and the credits wait still ends.
static void clear_song() {
    for (ChannelHeader& header : channel_headers) header = ChannelHeader{0, 0, 0, 0, 0};
    for (auto& steps : song_steps) {
        for (int s = 0; s < song_step_count; ++s) {
            steps[2 * s] = 0;
            steps[2 * s + 1] = note_hold;
        }
    }
}

void song_from_bytes(const uint8_t* bytes, std::size_t size) {
    clear_song();
    std::size_t at = 0;
    // The offset advances even past the end, so a short file never shifts later fields: each one
    // missing keeps the default from clear_song.
    auto next = [&](uint8_t& field) {
        if (at < size) field = bytes[at];
        ++at;
    };
    // The file runs field by field across the channels; memory holds one record per channel.
    for (ChannelHeader& h : channel_headers) next(h.attack_rate);
    for (ChannelHeader& h : channel_headers) next(h.decay_rate);
    for (ChannelHeader& h : channel_headers) next(h.sustain_level);
    for (ChannelHeader& h : channel_headers) next(h.release_rate);
    for (ChannelHeader& h : channel_headers) next(h.waveform);
    // Steps follow the 35 header bytes, 14 bytes a step: a block and a note for each channel in
    // turn. Step 1 of the first channel is therefore at bytes 49 (block) and 50 (note).
    for (int s = 0; s < song_step_count; ++s) {
        for (auto& steps : song_steps) {
            next(steps[2 * s]);
            next(steps[2 * s + 1]);
        }
    }
}

// Counts 13 and up; 12 is the hold itself. Defaults filled in for a short file are holds, so they
// are not counted.
int song_unplayable_notes() {
    int count = 0;
    for (const auto& steps : song_steps)
        for (int s = 0; s < song_step_count; ++s)
            if (steps[2 * s + 1] > note_hold) ++count;
    return count;
}

void load_song(const char* name) {
    const std::string path = data_file_path(name);
    uint8_t bytes[song_file_bytes];
    std::string reason;
    std::FILE* file = open_data_file(path, reason);
    if (!file) {
        // Size 0 means the uninitialised buffer is never read.
        song_from_bytes(bytes, 0);
        std::fprintf(stderr, "brindlex: cannot open song file %s (%s): 0 bytes of %d read; the music plays silence\n",
                     path.c_str(), reason.c_str(), song_file_bytes);
        return;
    }
    // Only the first song_file_bytes count; whatever follows them is not read.
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
    // A short count alone may just be the end of the file; ferror tells the two apart and has to
    // be asked before fclose.
    const bool read_failed = size < sizeof bytes && std::ferror(file);
    std::fclose(file);
    song_from_bytes(bytes, size);
    if (size < sizeof bytes) {
        if (read_failed)
            std::fprintf(stderr, "brindlex: song file %s: read error after %zu bytes of %d; ", path.c_str(), size,
                         song_file_bytes);
        else
            std::fprintf(stderr, "brindlex: song file %s holds only %zu bytes of %d; ", path.c_str(), size,
                         song_file_bytes);
        std::fputs("the missing entries are silent (instrument bytes 0, steps held)\n", stderr);
    }
    if (const int unplayable = song_unplayable_notes(); unplayable > 0)
        std::fprintf(stderr, "brindlex: song file %s has %d note %s above 12; %s as holds\n", path.c_str(), unplayable,
                     unplayable == 1 ? "byte" : "bytes", unplayable == 1 ? "it plays" : "they play");
}
