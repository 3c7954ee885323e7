#pragma once
// The song file as songtool sees it, and the readable score it turns into and back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "music/song.h"
#include "views/song_notation.h"

namespace score {

// Scores are a few kilobytes and a song 3619 bytes: reading stops past this.
constexpr std::size_t read_limit = std::size_t{16} << 20;
constexpr const char* read_what = "a score or a song";

constexpr int header_fields = 5;
constexpr int header_bytes = song_channels * header_fields;  // 35
constexpr uint8_t hold_note = notation_hold_note;

// In the file's order: all channels' attack rates, then their decay rates, and so on.
extern const char* const field_names[header_fields];

struct Song {
    uint8_t header[header_fields][song_channels] = {};
    uint8_t block[song_step_count][song_channels] = {};
    uint8_t note[song_step_count][song_channels] = {};

    std::vector<uint8_t> bytes() const;
    // Missing bytes are what the demo's loader puts in their place: 0, and holds for the notes.
    void from_bytes(const std::vector<uint8_t>& in);
};

struct ParseError {
    int line, column;  // both 1-based
    std::string message;
};

// The largest value each header field holds in a well-formed song (4-bit rates, 2-bit waveform).
extern const int field_max[header_fields];
constexpr int block_max = notation_block_max;  // block 8 note 0 is the key-off
constexpr int off_block = notation_off_block;

// Bytes a well-formed song cannot hold: header values wider than their field, cells that are not
// a note, a hold or the key-off. They play by the chip's 8-bit arithmetic all the same.
int values_out_of_field(const Song& song);

std::string decompile(const Song& song);

// Where compile() read each channel's waveform value, for a warning about it (line 0: not read).
struct Places {
    int waveform_line[song_channels] = {}, waveform_column[song_channels] = {};
};

// False with the place and reason of the first fault; song is then only partly filled.
// Unless forced, a value wider than its field is a fault too; forced, any byte goes in as it is.
bool compile(const std::string& text, Song& song, ParseError& error, bool force = false, Places* places = nullptr);

// What the demo will do with a song that its maker may not expect. The song file keeps every value;
// these say what is never heard. `channel` is 1-7, or 0 for the song as a whole.
struct Warning {
    int channel;
    std::string message;
};
std::vector<Warning> warnings(const Song& song);

// What a song's maker is told of a file named `name`: at a place in a score (line above 0), or of the
// file as a whole, the text then naming it.
struct Message {
    int line = 0, column = 0;
    std::string text;
};

// The warnings, placed at the waveform value that gave them where the song came from a score.
std::vector<Message> warning_messages(const std::string& name, const Song& song, const Places* places);

// A song file of another size than 3619 bytes is refused unless forced; forced, it is read as the demo
// reads it and `told` says how. `verb` is what a force does with it ("renders"), `rest` what stands
// for the bytes missing ("the rest plays").
bool check_song_size(const std::string& name, std::size_t bytes, bool force, const char* verb, const char* rest,
                     std::vector<Message>& told, Message& error);

// A file that is a score or a song file, as songtool render takes one: a score if it reads as one, else a
// song file if it has a song's size or is no text (it holds a 0 byte). False with the reason; else the
// song file's bytes as the demo reads them, and what to tell of them.
bool read_song_or_score(const std::string& name, const std::string& content, bool force, std::vector<uint8_t>& bytes,
                        std::vector<Message>& told, Message& error);

}  // namespace score
