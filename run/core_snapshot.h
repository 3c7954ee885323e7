#pragma once
// The whole core as it stands at one of its calls to the platform, and where its run sequence is, so
// that a run can be put back there and go on. Only a run no key has touched is put back (the scenes
// take their angles from the count).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "music/song.h"
#include "render/mesh.h"

// Where the run sequence stands; each stage is entered once, in this order.
enum class RunStage : uint8_t { intro, main_scene, credits_wait, ended };
extern RunStage run_stage;

struct CoreSnapshot {
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    RunStage stage = RunStage::intro;
    // The buffers' bytes (the z-planes one after the other); shared with an earlier snapshot
    // where they have not changed since.
    Bytes screen, back_buffer, texture, zplanes;
    Vertex keyframes[keyframe_count][keyframe_vertices];
    Face faces[face_count];
    Vertex current_vertices[keyframe_vertices];
    int16_t morph_position = 0, morph_keyframe = 0, morph_direction = 1;
    int16_t plasma_phase_a = 0, plasma_phase_row = 0, plasma_phase_b = 0;
    uint8_t fade_value = 0;
    int32_t frame_counter = 0;
    int16_t sweep_angle = 0;
    ChannelHeader channel_headers[song_channels];
    uint8_t song_steps[song_channels][2 * song_step_count];
    uint16_t tick_divider = 0, song_position = 0;
    uint32_t random_state = 0;

    // Bytes held by this snapshot's own buffers (not those it shares with `earlier`).
    std::size_t bytes(const CoreSnapshot* earlier) const;
};

// From inside a call to the platform during a run. A buffer equal to `earlier`'s is shared with it.
void capture_core(CoreSnapshot& snapshot, const CoreSnapshot* earlier = nullptr);

// The rest of the run from where the snapshot was taken, on the platform now attached: the screen
// (or text screen) and palette made again as the run had them, the tick handler installed if the
// music plays; the chip is the backend's to have in its state. Returns the exit status, as run_demo.
int resume_demo(const CoreSnapshot& snapshot);
