#include "music/notes.h"

const uint16_t fnumber_table[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

void play_note(uint8_t, uint8_t, uint8_t) {}
