#include <algorithm>
#include <cmath>

#include "base/escape.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "platform/platform.h"
#include "render/trig.h"
#include "run/core_snapshot.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "screen/palette.h"
#include "screen/picture.h"
#include "screen/screen.h"

struct CreditsLine {
    uint8_t colour;  // 0 keeps the colour in force
    const char* text;
};

static constexpr uint8_t keep_colour = 0;
static constexpr uint8_t red = 4;
static constexpr uint8_t white = 15;

RunPhase current_phase = RunPhase::intro;

static constexpr CreditsLine credits[] = {
    {red, "This demo is based on realtime calculations. "},
    {white, "EVERYTHING "},
    {red, "in this demo is"},
    {keep_colour, "\n\rcoded by"},
    {white, " MIRT"},
    {red, " &"},
    {white, " QEN"},
    {red, ". "},
    {keep_colour, "\n\n\rGreets to every one we know, you know who you are... "},
    {keep_colour, "\n\n"},
};

void print_credits() {
    for (const CreditsLine& line : credits) {
        if (line.colour != keep_colour) platform.console->set_text_colour(line.colour);
        platform.console->write_text(line.text);
    }
}

void credits_wait() {
    // Each comparison reads the position afresh, as a tick may land between them.
    while (!(escape_pressed() || song_position.load() == song_position_after_step(0) ||
             song_position.load() == song_position_after_step(song_step_count / 2)))
        platform.timer->idle();
}

namespace {

void enter(RunPhase phase) {
    current_phase = phase;
    platform.phases->phase_started(phase);
}

void prepare_buffers() {
    build_trig_tables();
    allocate_buffers();
}

void start_graphics() {
    prepare_buffers();
    set_graphics_mode();
}

void show_credits() {
    set_text_mode();
    print_credits();
    platform.console->hide_cursor();
}

// The screen, the buffers and the palette as the snapshot had them.
void put_back_graphics(const CoreSnapshot& resumed) {
    start_graphics();
    restore_buffers(resumed);
    load_blue_palette();
}

}  // namespace

int run_from_phase(RunPhase from, const CoreSnapshot* resumed) {
    switch (from) {
    case RunPhase::intro:
        enter(RunPhase::intro);
        if (resumed) {
            put_back_graphics(*resumed);
            continue_intro_scene();
        } else {
            start_graphics();
            run_intro_scene();
        }
        resumed = nullptr;
        [[fallthrough]];
    case RunPhase::main_scene:
        if (resumed) {
            put_back_graphics(*resumed);
            // The fire palette leaves the blue one's last entry in place.
            load_fire_palette();
            music_resume();
            enter(RunPhase::main_scene);
            continue_main_scene();
        } else {
            load_song(song_file_name);
            music_start();
            enter(RunPhase::main_scene);
            run_main_scene();
        }
        resumed = nullptr;
        [[fallthrough]];
    case RunPhase::credits:
        if (resumed) prepare_buffers();
        show_credits();
        if (resumed) {
            restore_buffers(*resumed);
            music_resume();
        }
        enter(RunPhase::credits);
        credits_wait();
        music_stop();
        resumed = nullptr;
        [[fallthrough]];
    case RunPhase::release:
        enter(RunPhase::release);
        // Over but for the release: the text screen as the run left it.
        if (resumed) show_credits();
        release_buffers();
        platform.console->show_cursor();
        return 0;
    }
    return 0;
}

int run_demo() { return run_from_phase(RunPhase::intro, nullptr); }

void run_intro_preview(const uint8_t* picture, std::size_t size) {
    start_graphics();
    run_intro_scene(picture, size);
    release_buffers();
}

RecordPlan expected_record_plan(uint64_t fps, int64_t escape_at) {
    // The scenes count presents; Esc is heard in the intro's first phase and between sweeps.
    const uint64_t sweep = 360 / sweep_angle_step;
    uint64_t intro = intro_melt_until;
    uint64_t main = (main_scene_until + sweep - 1) / sweep * sweep;
    if (escape_at >= 0) {
        const auto at = static_cast<uint64_t>(escape_at);
        if (at < static_cast<uint64_t>(intro_warp_until)) intro = at + 1;
        // Esc from the intro is heard by the end of the first sweep; a later one ends the sweep it
        // falls in. With sweeps of 90, Esc 100 presents into the scene gives (100 / 90 + 1) * 90 =
        // 180.
        main = at < intro ? sweep : std::min(main, ((at - intro) / sweep + 1) * sweep);
    }
    const double frame_s = 1.0 / static_cast<double>(fps);
    const double music_start_s = static_cast<double>(intro) * frame_s;
    const double credits_s = static_cast<double>(intro + main) * frame_s;
    double wait_end_s = credits_s;
    if (escape_at < 0) {
        // Ticks on their grid from time 0; a step on every fourth one heard from the music's start.
        // The wait ends as step 0 or 128 of the song sounds, or at once if one just has.
        const double tick_s = static_cast<double>(pit_divisor) / static_cast<double>(pit_input_hz);
        const auto first_tick = static_cast<uint64_t>(music_start_s / tick_s) + 1;
        auto step_s = [&](uint64_t k) { return static_cast<double>(first_tick + 4 * k + 3) * tick_s; };
        const auto half = static_cast<uint64_t>(song_step_count / 2);
        uint64_t done = 0;
        while (step_s(done) <= credits_s) ++done;
        // The last step heard is done - 1. With half = 128, done = 129 means step 128 has just
        // sounded and there is no wait; done = 130 rounds up to step 256, where the song begins a
        // half again.
        if (done == 0 || (done - 1) % half != 0) wait_end_s = step_s((done + half - 1) / half * half);
    }
    RecordPlan plan;
    plan.intro_presents = intro;
    plan.main_scene_presents = main;
    const auto wait_end = static_cast<uint64_t>(std::ceil(wait_end_s * static_cast<double>(fps)));
    // Guarded because the subtraction is unsigned and would wrap if the wait ended by the last
    // present.
    plan.credits_frames = wait_end > intro + main ? wait_end - intro - main : 0;
    // Then one second of release.
    plan.frames = static_cast<uint64_t>(std::ceil((wait_end_s + 1.0) * static_cast<double>(fps)));
    return plan;
}

uint64_t expected_record_frames(uint64_t fps, int64_t escape_at) { return expected_record_plan(fps, escape_at).frames; }

std::array<DataFileUse, 2> data_files_read() {
    return {{{picture_file_name, screen_bytes}, {song_file_name, static_cast<uint64_t>(song_file_bytes)}}};
}
