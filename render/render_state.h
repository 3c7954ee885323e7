#pragma once
// The render layer's globals (run/core_state.h lists them) back to their values at program start.
void reset_render_state();
