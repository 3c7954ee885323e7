#include "render/morph.h"

#include "render/arith.h"
#include "render/mesh.h"

int16_t morph_position = 0;
int16_t morph_keyframe = 0;
int16_t morph_direction = 1;

// A coordinate on which both keyframes agree keeps whatever an earlier blend left in it, even one unit
// short of the keyframe: later shapes start from there.
static void blend(int16_t& current, int16_t a, int16_t b, int32_t t) {
    if (b == a) return;
    const int32_t q = wrap16(b - a) * t / 256;
    current = wrap16(a + q);
}

void morph_step() {
    const int k = morph_keyframe;
    const int32_t t = morph_position;
    if (k >= 0 && k + 1 < keyframe_count) {
        const Vertex* lower = keyframes[k];
        const Vertex* upper = keyframes[k + 1];
        for (int n = object_first_vertex; n <= object_last_vertex; ++n) {
            blend(current_vertices[n].x, lower[n].x, upper[n].x, t);
            blend(current_vertices[n].y, lower[n].y, upper[n].y, t);
            blend(current_vertices[n].z, lower[n].z, upper[n].z, t);
        }
    } else if (k == keyframe_count - 1) {
        // Right after the turn: the last shape itself, there being nothing above it to blend towards.
        for (int n = object_first_vertex; n <= object_last_vertex; ++n) current_vertices[n] = keyframes[k][n];
    }
    // Any other keyframe number lies outside the shapes: the object keeps its last form.

    morph_position = wrap16(morph_position + morph_direction);
    if (morph_position < 0) {
        morph_position = 255;
        morph_keyframe = wrap16(morph_keyframe + morph_direction);
    }
    if (morph_position > 255) {
        morph_position = 0;
        morph_keyframe = wrap16(morph_keyframe + morph_direction);
        if (morph_keyframe == 4) morph_direction = -1;
    }
}
