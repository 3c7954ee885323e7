/*
 * Works out what is seen and heard at one moment by running the demo unseen on virtual time.
 * look_at attaches a LookBackend as the platform and calls run_demo; each present or idle call
 * moves the clock on, and the chip writes are logged with their sample. Once the picture is taken
 * and the sound is made, MomentReached unwinds run_demo back to look_at. That reads the song
 * tables before the core is reset, then builds the chip's state from the log. ScenePictureTaker
 * reads the core's globals directly, so it must be called while the buffers exist.
 */
#include "run/look.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/data_files.h"
#include "machine/chip_timeline.h"
#include "machine/run_sound.h"
#include "machine/vga_adapter.h"
#include "machine/virtual_clock.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "platform/platform.h"
#include "render/mesh.h"
#include "render/morph.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "run/core_snapshot.h"
#include "run/core_state.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "screen/screen.h"
#include "views/heard_song.h"

namespace {

// Thrown from inside the core's call to the platform once the run has reached the moment.
struct MomentReached {};

// The run on virtual time, as a record counts it.
struct LookBackend final : VgaAdapter, Keyboard, SoundChip, Timer, RunPhases {
    VirtualClock clock;
    Moment target;
    int64_t escape_at = -1;
    uint32_t seconds = 0;
    LookMoment* out = nullptr;
    std::vector<SampledWrite> writes;
    HeardSteps steps;
    ScenePictureTaker pictures;

    // A present that the scenes do not reach is no longer waited for once the credits phase
    // begins.
    bool frames_done() const { return out->scenes || current_phase >= RunPhase::credits; }
    // Everything heard up to the moment's sample has been made.
    void stop_before(uint64_t time) const {
        // Strictly greater: what falls on the target sample itself still runs.
        if (frames_done() && sample_at(clock, time) > target.sample) throw MomentReached{};
    }
    // Steps through each tick due by t instead of jumping there, testing for the stop before each
    // one, so a tick past the target sample does not run. With ticks due at 10 and 20 and t at 25,
    // the clock goes to 10, 20 and then 25. The song position is read after each step, to note it
    // against that tick's sample.
    void advance_to(uint64_t t) {
        while (clock.tick_time(clock.next_tick) <= t) {
            stop_before(clock.tick_time(clock.next_tick));
            clock.advance_to(clock.tick_time(clock.next_tick));
            steps.ticked(sample_at(clock, clock.now), song_position.load());
        }
        stop_before(t);
        clock.advance_to(t);
    }

    void vga_changed(VgaChange change) override {
        if (change != VgaChange::frame_presented) return;
        // Compared before the count goes up, so the picture is of the frame numbered
        // target.present. It has to be taken before pictures.presented(), which overwrites the
        // morph values noted at the frame before.
        if (clock.presents == target.present) {
            pictures.take(out->scene, clock.presents, vram, dac);
            out->scenes = true;
        }
        pictures.presented();
        ++clock.presents;
        advance_to(clock.frame_time(clock.presents));
    }

    uint8_t read_scan_code() override { return escape_held(escape_at, clock.presents) ? scan_code_escape : 0; }
    void write(uint8_t reg, uint8_t value) override { writes.push_back({sample_at(clock, clock.now), reg, value}); }
    void install(TickHandler handler) override { clock.install(handler); }
    void remove() override { clock.remove(); }
    // Waiting jumps straight to the next tick, so it costs no real time.
    void idle() override { advance_to(clock.tick_time(clock.next_tick)); }
    uint32_t time_of_day() override { return seconds; }
    void phase_started(RunPhase) override {}
};

// Lists the faces whose three corners all lie in front of the eye, the same test the drawing
// makes. The object's turn is read from scene.angle, which must be set by then.
void project_faces(ScenePicture& scene) {
    ScreenPoint p[3];
    const auto keep = [&] {
        ProjectedFace face;
        for (int i = 0; i < 3; ++i) face.corner[i] = {p[i].x, p[i].y, p[i].depth};
        scene.faces.push_back(face);
    };
    if (scene.shape == DrawnShape::pyramid)
        for (int16_t f = 0; f < 4; ++f) {
            const int8_t corners[3] = {faces[f].vertex_a, faces[f].vertex_b, faces[f].vertex_c};
            bool drawn = true;
            // After one corner fails, the && skips the others; p then holds old values, but the
            // face is not kept.
            for (int i = 0; i < 3; ++i) drawn = drawn && project_pyramid_vertex(current_vertices[corners[i]], p[i]);
            if (drawn) keep();
        }
    if (scene.shape == DrawnShape::object)
        for (int16_t f = 1; f <= 110; ++f) {
            const int8_t corners[3] = {faces[f].vertex_a, faces[f].vertex_b, faces[f].vertex_c};
            bool drawn = true;
            for (int i = 0; i < 3; ++i)
                drawn = drawn &&
                        project_object_vertex(current_vertices[corners[i]], static_cast<int16_t>(scene.angle), p[i]);
            if (drawn) keep();
        }
}

}  // namespace

void ScenePictureTaker::take(ScenePicture& s, uint64_t present, const Vram& shown, const Dac& dac) const {
    s = ScenePicture{};
    s.present = present;
    s.screen = shown;
    s.dac = dac;
    s.texture.assign(texture, texture + texture_bytes);
    s.depth_left.assign(zplane_left, zplane_left + zplane_cells);
    s.depth_right.assign(zplane_right, zplane_right + zplane_cells);
    const bool intro = current_phase == RunPhase::intro;
    // The intro draws the pyramid while it warps and while it shrinks (Esc: the frame it is heard in);
    // the main scene draws the object up to its count, and none once Esc moved the count on.
    if (intro && (frame_counter <= intro_shrink_until || frame_counter > intro_escape_count))
        s.shape = DrawnShape::pyramid;
    if (!intro && frame_counter <= faces_until) s.shape = DrawnShape::object;
    // Adding 360 keeps the remainder from going negative: with a step of 2, a sweep_angle of 0
    // gives 358.
    if (!intro) {
        // The scene has already set the turn its next frame takes.
        s.angle = (sweep_angle + 360 - sweep_angle_step) % 360;
        // The counter already stands at the next frame. Both ends of the pause belong to it, so a
        // frame drawn at morph_pause_from or at morph_pause_until is not morphing.
        const int32_t drawn_at = frame_counter - 1;
        s.morphing = drawn_at < morph_pause_from || drawn_at > morph_pause_until;
        s.morph_keyframe = morph_keyframe_before_;
        s.morph_position = morph_position_before_;
    }
    project_faces(s);
}

// To be called once per frame, after take: the next picture shows the morph as it stood here, not
// as it stands when that picture is taken.
void ScenePictureTaker::presented() {
    morph_keyframe_before_ = morph_keyframe;
    morph_position_before_ = morph_position;
}

LookMoment look_at(const Moment& moment, uint64_t fps, int64_t escape_at, uint32_t time_of_day) {
    LookMoment look;
    LookBackend backend;
    backend.clock.fps = fps;
    backend.target = moment;
    backend.escape_at = escape_at;
    backend.seconds = time_of_day;
    backend.out = &look;
    const Platform before = platform;
    bool ended = false;
    {
        // Attached before the reset, which keeps whichever platform is in place; the other way
        // round, the attachment would come after the core was readied.
        const PlatformAttachment attachment(backend);
        reset_core_keeping_platform();
        try {
            // A normal return means the whole run went by without reaching the moment.
            run_demo();
            ended = true;
        } catch (const MomentReached&) {
        }
        if (ended) {
            // The notes the stop keyed off ring out for a second, or to the last write.
            look.end_sample = sound_end_sample(backend.clock, release_end_time(backend.clock), backend.writes);
            // The end sample itself already counts as past the end.
            look.past_end = moment.sample >= look.end_sample;
        }
        // Before the music starts the song is not yet loaded: the tracker shows the one to come.
        if (current_phase == RunPhase::intro) load_song(song_file_name);
        // Copied out now, because the reset further down clears the core's state.
        for (int k = 0; k < song_view_channels; ++k)
            std::copy_n(song_steps[k], 2 * song_view_steps, look.song.steps[static_cast<std::size_t>(k)].begin());
        // A run stopped by the exception has not come to its own release, so its buffers are freed
        // here. After a run that did, the pointers are null and this does nothing.
        release_buffers();
    }
    // The caller's platform goes back before the reset, so that it is the one kept.
    platform = before;
    reset_core_keeping_platform();
    // Past the end only the end sample, the flag and the song's steps are filled in, along with a
    // scene if one was taken; the heard step and the chip are left at their defaults.
    if (look.past_end) return look;
    look.song.heard_step = backend.steps.heard_at(moment.sample);
    const Opl2 chip = ChipTimeline<Opl2>(backend.writes, moment.sample + 1, UINT64_MAX).heard_at(moment.sample);
    look.chip = chip_picture(chip, moment.sample);
    return look;
}
