#include "music/notes.h"

#include "music/opl.h"
#include "platform/opl_registers.h"

const uint16_t fnumber_table[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

void play_note(uint8_t block, uint8_t note, uint8_t channel) {
    // Anything past the table is a hold as well: there is no pitch to give it (the loader warns).
    if (note >= note_hold) return;
    const uint16_t f = fnumber_table[note];
    opl_key_off(channel);
    opl_write(static_cast<uint8_t>(opl::reg_fnumber_low + channel), static_cast<uint8_t>(f & 0xFF));
    // Added in 8 bits, not or-ed: a block above 7 carries into the key-on bit.
    opl_write(static_cast<uint8_t>(opl::reg_key_block + channel),
              static_cast<uint8_t>(opl::key_on + 4u * block + (f >> 8)));
}
