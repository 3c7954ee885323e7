/*
 * Turns the song's block and note bytes into text: step_cells joins the cells that cell_text
 * spells, and cell_text leaves plain notes to pitch_text.
 */
#include "views/song_notation.h"

namespace {

const char* const pitch_names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

}  // namespace

std::string pitch_text(int semitones) {
    return std::string(pitch_names[semitones % 12]) + std::to_string(semitones / 12);
}

// Block b runs from C#b (note 0) to C(b+1) (note 11).
std::string cell_text(uint8_t block, uint8_t note) {
    if (note == notation_hold_note && block == 0) return "...";
    if (note == 0 && block == notation_off_block) return "off";
    // The + 1 is there because a block's note 0 is C#, not C: block 4 note 11 gives 48 + 11 + 1 =
    // 60, "C-5".
    if (note < notation_hold_note && block <= notation_block_max) return pitch_text(12 * block + note + 1);
    return std::to_string(block) + "/" + std::to_string(note);
}

std::string step_cells(const uint8_t* blocks, const uint8_t* notes, int channels) {
    std::string out;
    for (int k = 0; k < channels; ++k) {
        std::string cell = cell_text(blocks[k], notes[k]);
        if (cell.size() < 3) cell.append(3 - cell.size(), ' ');
        out += "  " + cell;
    }
    return out;
}
