/*
 * Saves the core's buffers, globals, song tables and random state in a CoreSnapshot, and runs the
 * rest of the demo from one. Capture only reads the core and may share unchanged buffers with an
 * earlier snapshot. Resuming puts the globals back first, then allocates the buffers and fills
 * them, and enters the run sequence at the stage the snapshot names. The globals listed in
 * restore_globals and capture_core must stay the same set.
 */
#include "run/core_snapshot.h"

#include <cstring>

#include "base/crt_random.h"
#include "music/sequencer.h"
#include "platform/platform.h"
#include "render/morph.h"
#include "render/plasma.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "render/trig.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "screen/palette.h"
#include "screen/screen.h"

RunStage run_stage = RunStage::intro;

namespace {

constexpr std::size_t zplane_bytes = zplane_cells * sizeof(uint16_t);

// Hands back the earlier block itself when size and bytes match, so both snapshots own one copy;
// otherwise, or with no earlier block, it makes a new one. The blocks are const, so sharing cannot
// let one snapshot change another.
CoreSnapshot::Bytes keep(const CoreSnapshot::Bytes& earlier, const void* data, std::size_t size) {
    if (earlier && earlier->size() == size && std::memcmp(earlier->data(), data, size) == 0) return earlier;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
}

template <typename T>
void copy(T& to, const T& from) {
    std::memcpy(&to, &from, sizeof to);
}

// Needs the buffers allocated and a snapshot taken while they existed, as the block pointers are
// followed unchecked. The left plane's 65536 bytes come first in zplanes, the right plane's after
// them. The display is told only once its memory holds the new bytes.
void restore_buffers(const CoreSnapshot& s) {
    std::memcpy(back_buffer, s.back_buffer->data(), back_buffer_bytes);
    std::memcpy(texture, s.texture->data(), texture_bytes);
    std::memcpy(zplane_left, s.zplanes->data(), zplane_bytes);
    std::memcpy(zplane_right, s.zplanes->data() + zplane_bytes, zplane_bytes);
    std::memcpy(screen, s.screen->data(), screen_bytes);
    platform.display->screen_written();
}

void restore_globals(const CoreSnapshot& s) {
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
    frame_counter = s.frame_counter;
    sweep_angle = s.sweep_angle;
    copy(channel_headers, s.channel_headers);
    copy(song_steps, s.song_steps);
    tick_divider = s.tick_divider;
    song_position.store(s.song_position);
    crt::srand(s.random_state);
    run_stage = s.stage;
}

}  // namespace

// Compares the pointers, not the contents: a buffer counts as shared only if keep returned the
// earlier block. Without an earlier snapshot each buffer present is counted, and an empty pointer
// adds nothing.
std::size_t CoreSnapshot::bytes(const CoreSnapshot* earlier) const {
    std::size_t total = sizeof *this;
    auto own = [&](const Bytes& mine, const Bytes& theirs) {
        if (mine && (!earlier || mine != theirs)) total += mine->size();
    };
    own(screen, earlier ? earlier->screen : nullptr);
    own(back_buffer, earlier ? earlier->back_buffer : nullptr);
    own(texture, earlier ? earlier->texture : nullptr);
    own(zplanes, earlier ? earlier->zplanes : nullptr);
    return total;
}

void capture_core(CoreSnapshot& s, const CoreSnapshot* earlier) {
    s.stage = run_stage;
    // There are no buffers before allocate_buffers or after release_buffers; the snapshot's four
    // pointers are then left as they were, empty in a fresh one.
    if (back_buffer) {
        s.screen = keep(earlier ? earlier->screen : nullptr, screen, screen_bytes);
        s.back_buffer = keep(earlier ? earlier->back_buffer : nullptr, back_buffer, back_buffer_bytes);
        s.texture = keep(earlier ? earlier->texture : nullptr, texture, texture_bytes);
        // The two planes are joined first so that keep can compare and share them as one block of
        // 131072 bytes.
        std::vector<uint8_t> planes(2 * zplane_bytes);
        std::memcpy(planes.data(), zplane_left, zplane_bytes);
        std::memcpy(planes.data() + zplane_bytes, zplane_right, zplane_bytes);
        s.zplanes = keep(earlier ? earlier->zplanes : nullptr, planes.data(), planes.size());
    }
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
    s.frame_counter = frame_counter;
    s.sweep_angle = sweep_angle;
    copy(s.channel_headers, channel_headers);
    copy(s.song_steps, song_steps);
    s.tick_divider = tick_divider;
    s.song_position = song_position.load();
    s.random_state = crt::state();
}

// Each stage continues its own scene or wait and then calls the rest of the sequence, whose exit
// status it returns.
int resume_demo(const CoreSnapshot& s) {
    restore_globals(s);
    if (s.stage == RunStage::ended) {
        // Over but for the release: the text screen as the run left it.
        platform.phases->phase_started(RunPhase::release);
        set_text_mode();
        print_credits();
        platform.console->hide_cursor();
        platform.console->show_cursor();
        return 0;
    }
    // Not in the snapshot, so the tables are built anew. The allocation clears the screen and the
    // back buffer, so restore_buffers has to come after it.
    build_trig_tables();
    allocate_buffers();
    switch (s.stage) {
    case RunStage::intro:
        platform.phases->phase_started(RunPhase::intro);
        set_graphics_mode();
        restore_buffers(s);
        load_blue_palette();
        continue_intro_scene();
        return run_from_music_start();
    case RunStage::main_scene:
        set_graphics_mode();
        restore_buffers(s);
        // The fire palette leaves the blue one's last entry in place.
        load_blue_palette();
        load_fire_palette();
        music_resume();
        platform.phases->phase_started(RunPhase::main_scene);
        continue_main_scene();
        return run_from_credits();
    // An ended run has already returned above and is named only so that the switch covers each
    // stage; the wait for the credits goes on below.
    case RunStage::credits_wait:
    case RunStage::ended: break;
    }
    set_text_mode();
    print_credits();
    platform.console->hide_cursor();
    restore_buffers(s);
    music_resume();
    return run_credits_wait();
}
