#pragma once
// The music layer's globals (run/core_state.h lists them) back to their values at program start:
// the song's tables zeroed, the sequencer at step 0.
void reset_music_state();
