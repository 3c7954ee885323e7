#include "tools/music_render/music_render.h"

#include <algorithm>

#include "machine/opl2.h"
#include "machine/vga_adapter.h"
#include "machine/virtual_clock.h"
#include "music/music_state.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "platform/platform.h"
#include "platform/run_timing.h"
#include "run/run.h"

namespace music_render {

namespace {

// The record's clock and nothing else: the chip's writes kept with their time, no key ever down.
struct MusicBackend final : VgaAdapter, Keyboard, SoundChip, Timer, RunPhases {
    void vga_changed(VgaChange) override {}
    uint8_t read_scan_code() override { return 0; }
    void write(uint8_t reg, uint8_t value) override { writes.push_back({sample_at(clock, clock.now), reg, value}); }
    void install(TickHandler handler) override { clock.install(handler); }
    void remove() override { clock.remove(); }
    void idle() override { tick(); }
    uint32_t time_of_day() override { return 0; }
    void phase_started(RunPhase) override {}

    // One tick of the grid, and the step it may have struck.
    void tick() {
        clock.advance_to_next_tick();
        const uint16_t position = song_position.load();
        if (position == last_position) return;
        last_position = position;
        if (steps++ == 0) first_step = sample_at(clock, clock.now);
    }

    VirtualClock clock;
    std::vector<SampledWrite> writes;
    uint16_t last_position = 0;
    uint64_t steps = 0, first_step = 0;
};

}  // namespace

DemoMusic play(const uint8_t* song, std::size_t size) {
    MusicBackend backend;
    VirtualClock& clock = backend.clock;
    clock.fps = RunTiming{}.fps;
    const RecordPlan plan = expected_record_plan(clock.fps, -1);
    DemoMusic music;
    {
        const PlatformAttachment attached(backend);
        reset_music_state();
        song_from_bytes(song, size);
        // The scenes only present frames: the clock is where their last present left it.
        clock.advance_to(clock.frame_time(plan.intro_presents));
        music_start();
        music.start = sample_at(clock, clock.now);
        const uint64_t credits = clock.frame_time(plan.intro_presents + plan.main_scene_presents);
        while (clock.tick_time(clock.next_tick) <= credits) backend.tick();
        clock.advance_to(credits);
        music.credits = sample_at(clock, clock.now);
        music.credits_step = backend.steps - 1;
        credits_wait();
        music_stop();
        music.stop = sample_at(clock, clock.now);
        music.end = sound_end_sample(clock, release_end_time(clock), backend.writes);
    }
    music.first_step = backend.first_step;
    music.steps = backend.steps;
    music.writes = std::move(backend.writes);
    return music;
}

void render(const DemoMusic& music, uint64_t from, uint64_t to, int16_t* out,
            const std::function<void(uint64_t)>& progress) {
    to = std::min(to, music.end);
    from = std::min(from, to);
    // From the run's first sample, as the record's first segment is: the chip then stands where the
    // record's did.
    Opl2 chip;
    std::size_t applied = 0;
    play_writes(chip, music.writes, applied, music.writes.size(), 0, from, nullptr);
    constexpr uint64_t piece = Opl2::sample_rate / 10;
    for (uint64_t at = from; at < to;) {
        const uint64_t next = std::min(to, at + piece);
        play_writes(chip, music.writes, applied, music.writes.size(), at, next, out + (at - from));
        at = next;
        if (progress) progress(at - from);
    }
}

}  // namespace music_render
