#pragma once
// Where the run stands. The run sequence says when each part begins, so that a backend that counts,
// times or shows the parts never has to tell them from what the other devices are asked to do.
#include <cstdint>

// In the order the run enters them, each once.
enum class RunPhase : uint8_t {
    intro,       // before the first mode switch
    main_scene,  // the music playing, before the scene's first frame
    credits,     // the credits written, the cursor hidden: the wait for the song begins
    release,     // the music stopped: its notes ring out
};
constexpr int run_phase_count = 4;

// As a person reads it ("main scene"), and as a file keys it ("main_scene").
constexpr const char* phase_name(RunPhase phase) {
    constexpr const char* names[run_phase_count] = {"intro", "main scene", "credits", "release"};
    return names[static_cast<int>(phase)];
}
constexpr const char* phase_key(RunPhase phase) {
    constexpr const char* keys[run_phase_count] = {"intro", "main_scene", "credits", "release"};
    return keys[static_cast<int>(phase)];
}

struct RunPhases {
    virtual ~RunPhases() = default;
    // Changes nothing the run shows or plays.
    virtual void phase_started(RunPhase phase) = 0;
};
