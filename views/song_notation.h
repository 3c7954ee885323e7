#pragma once
// The song's cells as a tracker spells them, three characters each: a note (C#4 is block 4 note 0,
// C-5 its note 11), ... for a hold, off for the key-off (block 8 note 0), else block/note as bytes.
// The score and the tracker view both write them so.
#include <cstdint>
#include <string>

constexpr uint8_t notation_hold_note = 12;
constexpr uint8_t notation_off_block = 8;
constexpr int notation_block_max = 7;  // the chip's 3-bit block

std::string cell_text(uint8_t block, uint8_t note);
// A pitch in semitones above C0 ("C-0" is 0, "C#4" is 49), as cell_text names it.
std::string pitch_text(int semitones);
// One step's cells in channel order, each after two spaces and padded to three characters.
std::string step_cells(const uint8_t* blocks, const uint8_t* notes, int channels);
