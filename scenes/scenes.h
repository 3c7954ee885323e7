#pragma once
#include <cstddef>
#include <cstdint>

// Frames drawn in the running scene; each scene resets it.
extern int32_t frame_counter;
// The angle the main scene's next frame turns the object to, 0 between two sweeps: a run picked up
// part way goes on in the sweep it was in, which the count no longer tells once Esc has reset it.
extern int16_t sweep_angle;
// The scenes' globals (run/core_state.h lists them): back to their values at program start, and
// taken and put back for a snapshot of the core (run/core_snapshot.h).
void reset_scenes_state();
struct ScenesSnapshot {
    int32_t frame_counter = 0;
    int16_t sweep_angle = 0;
};
void capture_scenes_state(ScenesSnapshot& snapshot);
void restore_scenes_state(const ScenesSnapshot& snapshot);

// The intro's timeline, in frame_counter values: the warped picture, the shrinking pyramid on fire,
// then the fire alone. Esc jumps the count past every phase's bound.
constexpr int32_t intro_warp_until = 100;
constexpr int32_t intro_shrink_after = 99;
constexpr int32_t intro_shrink_until = 220;
constexpr int32_t intro_melt_after = 219;
constexpr int32_t intro_melt_until = 315;
constexpr int32_t intro_escape_count = 1000;

// The main scene's timeline. A sweep of 180 frames, once begun, always runs to its end.
constexpr int32_t plasma_until = 1140;       // the texture stops moving
constexpr int32_t trails_from = 1165;        // the back buffer is no longer cleared
constexpr int32_t morph_pause_from = 1030;   // the shape holds from here ...
constexpr int32_t morph_pause_until = 1240;  // ... to here
constexpr int32_t faces_until = 2220;        // then only the blur runs
constexpr int32_t main_scene_until = 2230;
constexpr int32_t main_escape_count = 3000;
constexpr int16_t sweep_angle_step = 2;

// The intro, with the picture from the data folder.
void run_intro_scene();
// The same with a picture file's bytes given instead (the picture tool's preview).
void run_intro_scene(const uint8_t* picture, std::size_t size);
void run_main_scene();
// Each scene in two halves: its set-up, and its frames from where frame_counter stands, so that a run
// restored part way through a scene can go on from there.
void begin_intro_scene();
void continue_intro_scene();
void begin_main_scene();
void continue_main_scene();
