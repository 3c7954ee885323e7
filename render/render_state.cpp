/*
 * Gives the render layer's globals their starting values and copies them to and from a
 * RenderSnapshot. Capture and restore mirror each other field by field, so a field added to one
 * has to be added to the other. Reset also clears the sine and cosine tables, which neither of the
 * other two touches, so build_trig_tables must run again before anything is projected.
 */
#include "render/render_state.h"

#include <cstddef>
#include <cstring>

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

// Chosen over the one-dimensional form for a table of rows, which it hands to that form row by
// row.
template <typename T, std::size_t n, std::size_t m>
void zero(T (&array)[n][m]) {
    for (auto& row : array) zero(row);
}

// T is deduced as the whole array, so sizes that differ do not compile.
template <typename T>
void copy(T& to, const T& from) {
    std::memcpy(&to, &from, sizeof to);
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
    morph_direction = 1;
    plasma_phase_a = plasma_phase_row = plasma_phase_b = 0;
    fade_value = 0;
}

void capture_render_state(RenderSnapshot& s) {
    copy(s.keyframes, keyframes);
    copy(s.faces, faces);
    copy(s.current_vertices, current_vertices);
    s.morph_position = morph_position;
    s.morph_keyframe = morph_keyframe;
    s.morph_direction = morph_direction;
    s.plasma_phase_a = plasma_phase_a;
    s.plasma_phase_row = plasma_phase_row;
    s.plasma_phase_b = plasma_phase_b;
    s.fade_value = fade_value;
}

void restore_render_state(const RenderSnapshot& s) {
    copy(keyframes, s.keyframes);
    copy(faces, s.faces);
    copy(current_vertices, s.current_vertices);
    morph_position = s.morph_position;
    morph_keyframe = s.morph_keyframe;
    morph_direction = s.morph_direction;
    plasma_phase_a = s.plasma_phase_a;
    plasma_phase_row = s.plasma_phase_row;
    plasma_phase_b = s.plasma_phase_b;
    fade_value = s.fade_value;
}
