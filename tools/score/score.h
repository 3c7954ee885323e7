#pragma once
// The song file as songtool sees it, and the readable score it turns into and back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "music/song.h"

namespace score {

constexpr int header_fields = 5;
constexpr int header_bytes = song_channels * header_fields;  // 35
constexpr uint8_t hold_note = 12;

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

std::string decompile(const Song& song);
// False with the place and reason of the first fault; song is then only partly filled.
bool compile(const std::string& text, Song& song, ParseError& error);

}  // namespace score
