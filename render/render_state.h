#pragma once
// The render layer's globals (run/core_state.h lists them): back to their values at program start,
// and taken and put back for a snapshot of the core (run/core_snapshot.h). The trigonometry tables
// are not in the snapshot: build_trig_tables makes them the same again. The depth planes are buffers,
// which the run's snapshot holds with the others.
#include <cstdint>

#include "render/mesh.h"

void reset_render_state();

struct RenderSnapshot {
    Vertex keyframes[keyframe_count][keyframe_vertices];
    Face faces[face_count];
    Vertex current_vertices[keyframe_vertices];
    int16_t morph_position = 0, morph_keyframe = 0, morph_direction = 1;
    int16_t plasma_phase_a = 0, plasma_phase_row = 0, plasma_phase_b = 0;
    uint8_t fade_value = 0;
};
void capture_render_state(RenderSnapshot& snapshot);
void restore_render_state(const RenderSnapshot& snapshot);
