#include "run/core_state.h"

#include <cstdlib>

#include "base/crt_random.h"
#include "base/data_files.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "platform/platform.h"
#include "render/mesh.h"
#include "render/morph.h"
#include "render/plasma.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "render/trig.h"
#include "run/core_snapshot.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "screen/screen.h"

namespace {

template <typename T, std::size_t n>
void zero(T (&array)[n]) {
    for (T& element : array) element = T{};
}

template <typename T, std::size_t n, std::size_t m>
void zero(T (&array)[n][m]) {
    for (auto& row : array) zero(row);
}

void reset_buffers() {
    release_buffers();
    screen = nullptr;
}

void reset_render() {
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

void reset_music() {
    zero(channel_headers);
    zero(song_steps);
    tick_divider = 0;
    song_position.store(0);
}

}  // namespace

void reset_core_state() {
    reset_buffers();
    reset_render();
    frame_counter = 0;
    reset_music();
    allocate_memory = default_allocate_memory;
    crt::srand(crt::initial_seed);
    data_directory.clear();
    run_stage = RunStage::intro;
    platform = Platform{};
}
