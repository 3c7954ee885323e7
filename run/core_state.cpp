/*
 * Takes the whole core back to its start values, layer by layer. The second form copies the data
 * directory and the platform aside, since the full reset overwrites them, and puts them back
 * afterwards.
 */
#include "run/core_state.h"

#include <cstdlib>
#include <string>

#include "base/base_state.h"
#include "base/data_files.h"
#include "music/music_state.h"
#include "platform/platform.h"
#include "render/render_state.h"
#include "run/core_snapshot.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "screen/screen.h"

namespace {

// The screen is the display's own memory, so it is only unbound, not freed.
void reset_buffers() {
    release_buffers();
    screen = nullptr;
}

}  // namespace

void reset_core_state() {
    reset_buffers();
    reset_render_state();
    reset_scenes_state();
    reset_music_state();
    allocate_memory = default_allocate_memory;
    reset_base_state();
    current_phase = RunPhase::intro;
    platform = Platform{};
}

void reset_core_keeping_platform() {
    const std::string data = data_directory;
    const Platform devices = platform;
    reset_core_state();
    data_directory = data;
    platform = devices;
}
