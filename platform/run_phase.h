#pragma once
// Where the run stands. The run sequence says when each part begins, so that a backend that counts,
// times or shows the parts never has to tell them from what the other devices are asked to do.
#include <cstdint>

enum class RunPhase : uint8_t {
    intro,       // before the first mode switch
    main_scene,  // the music playing, before the scene's first frame
    credits,     // the credits written, the cursor hidden: the wait for the song begins
    release,     // the music stopped: its notes ring out
};

struct RunPhases {
    virtual ~RunPhases() = default;
    // Changes nothing the run shows or plays.
    virtual void phase_started(RunPhase phase) = 0;
};
