/*
 * Clears the trig tables, meshes, phases and fade, so tables and shapes must be built again before
 * drawing.
 */
#include "render/render_state.h"

#include <cstddef>

#include "render/mesh.h"
#include "render/morph.h"
#include "render/plasma.h"
#include "render/transform.h"
#include "render/trig.h"

namespace {

template <typename T, std::size_t n>
void zero(T (&array)[n]) {
    for (T& element : array) element = T{};
}

template <typename T, std::size_t n, std::size_t m>
void zero(T (&array)[n][m]) {
    // Each row is itself an array, so this picks the overload above.
    for (auto& row : array) zero(row);
}

}  // namespace

void reset_render_state() {
    zero(sin_table);
    zero(cos_table);
    zero(keyframes);
    zero(faces);
    zero(current_vertices);
    morph_position = 0;
    morph_keyframe = 0;
    // Not zero: with direction 0, morph_step would never leave position 0.
    morph_direction = 1;
    plasma_phase_a = plasma_phase_row = plasma_phase_b = 0;
    fade_value = 0;
}
