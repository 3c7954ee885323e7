#pragma once
// The whole core as it stands at one of its calls to the platform, and where its run sequence is, so
// that a run can be put back there and go on. Only a run no key has touched is put back (the scenes
// take their angles from the count). Each layer takes and puts back its own globals beside its reset
// (base/base_state.h, render/render_state.h, music/music_state.h, scenes/scenes.h); this adds the
// buffers and the run sequence's phase.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/base_state.h"
#include "music/music_state.h"
#include "platform/run_phase.h"
#include "render/render_state.h"
#include "scenes/scenes.h"

struct CoreSnapshot {
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    RunPhase stage = RunPhase::intro;
    // The buffers' bytes (the z-planes one after the other); shared with an earlier snapshot
    // where they have not changed since.
    Bytes screen, back_buffer, texture, zplanes;
    BaseSnapshot base;
    RenderSnapshot render;
    MusicSnapshot music;
    ScenesSnapshot scenes;

    // Bytes held by this snapshot's own buffers (not those it shares with `earlier`).
    std::size_t bytes(const CoreSnapshot* earlier) const;
};

// From inside a call to the platform during a run. A buffer equal to `earlier`'s is shared with it.
void capture_core(CoreSnapshot& snapshot, const CoreSnapshot* earlier = nullptr);

// The buffers and the screen as the snapshot holds them.
void restore_buffers(const CoreSnapshot& snapshot);

// The rest of the run from where the snapshot was taken, on the platform now attached: the screen
// (or text screen) and palette made again as the run had them, the tick handler installed if the
// music plays; the chip is the backend's to have in its state. Returns the exit status, as run_demo.
int resume_demo(const CoreSnapshot& snapshot);
