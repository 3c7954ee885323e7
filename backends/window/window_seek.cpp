// Seeking in the live window: where the run stands, the timeline of its phases, and the demo
// started again from a moment (the core put there by the run's seeker, the chip by its timeline).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/window/steady_time.h"
#include "backends/window/window_audio.h"
#include "backends/window/window_backend.h"
#include "machine/chip_timeline.h"
#include "machine/moment.h"
#include "machine/opl2.h"

// The run's time of the frame on the screen, or in the credits of the clock since they came.
uint64_t WindowBackend::position_ms() const {
    const uint64_t fps = options.timing.fps;
    if (mode == VgaMode::graphics || fps == 0) return fps && run_presents ? (run_presents - 1) * 1000 / fps : 0;
    const uint64_t now_ns = clock.paused() ? clock.paused_at_ns() : steady_now_ns();
    return text_from_ms + (now_ns - std::min(now_ns, text_since_ns)) / 1'000'000;
}

bool WindowBackend::ask_seek(int64_t step_ms, bool to_start) {
    // Moments are counted at a frame rate; unpaced there is none.
    if (!options.seeker || options.timing.fps == 0 || quitting) return false;
    // The run's outline comes once the core is free to make it, outside its calls to the window.
    const auto from = static_cast<int64_t>(seek_to_ms ? *seek_to_ms : position_ms());
    int64_t to = to_start ? 0 : std::max<int64_t>(from + step_ms, 0);
    if (outline_ready) {
        const auto end_ms = static_cast<int64_t>(options.seeker->outline().end_sample * 1000 / opl2_sample_rate_hz);
        to = std::min(to, end_ms - 1);
    }
    seek_to_ms = static_cast<uint64_t>(to);
    seek_mark_until_ns = steady_now_ns() + seek_mark_ns;
    update_overlays();
    return true;
}

// 1:05.3
static std::string clock_text(uint64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms / 100 % 10));
    return text;
}

// Where the run stands on its phases, drawn in the console font's shades: the time, then a bar.
std::vector<std::string> WindowBackend::timeline_lines() {
    const RunOutline& o = options.seeker->outline();
    const uint64_t units_per_ms = pit_input_hz * o.fps / 1000;
    const uint64_t end_ms = o.end_sample * 1000 / opl2_sample_rate_hz;
    const uint64_t at_ms = seek_to_ms ? *seek_to_ms : position_ms();
    struct Part {
        uint64_t from_ms;
        char shade;
        const char* name;
    };
    const Part parts[] = {{0, '\xB0', "intro"},
                          {o.main_scene_time / units_per_ms, '\xB1', "main scene"},
                          {o.credits_time / units_per_ms, '\xB2', "credits"},
                          {o.release_time / units_per_ms, '\xFA', "release"}};
    auto part_at = [&](uint64_t ms) {
        const Part* in = &parts[0];
        for (const Part& p : parts)
            if (ms >= p.from_ms) in = &p;
        return *in;
    };
    constexpr int columns = 48;
    std::string bar;
    for (int c = 0; c < columns; ++c) bar += part_at(end_ms * static_cast<uint64_t>(c) / columns).shade;
    bar[static_cast<std::size_t>(std::min<uint64_t>(columns - 1, at_ms * columns / std::max<uint64_t>(end_ms, 1)))] =
        '\xDB';
    return {clock_text(at_ms) + " / " + clock_text(end_ms) + "   " + part_at(at_ms).name, bar,
            "\xB0 intro  \xB1 main scene  \xB2 credits  \xFA release"};
}

// The demo from its start, and again from each moment a seek asks for, with the release tail
// after whichever part reaches the end.
int WindowBackend::run_with_seeks(int (*demo)()) {
    bool from_seek = false;
    for (;;) {
        try {
            const int status = from_seek ? seek_and_resume() : demo();
            play_release_tail();
            if (!seek_to_ms || quitting) return status;
        } catch (const SeekAsked&) {
        }
        from_seek = true;
    }
}

int WindowBackend::seek_and_resume() {
    const uint64_t asked_ms = *seek_to_ms;
    seek_to_ms.reset();
    // No tick runs while the core is put at the moment.
    gate.remove();
    RunSeeker& seeker = *options.seeker;
    seeker.use_time_of_day(time_of_day());
    const RunOutline& outline = seeker.outline();
    outline_ready = true;
    const uint64_t end_ms = outline.end_sample * 1000 / opl2_sample_rate_hz;
    const uint64_t target_ms = std::min(asked_ms, end_ms - 1);
    update_overlays();
    if (!chip_timeline) {
        chip_timeline = std::make_unique<ChipTimeline<Opl2>>(outline.writes, outline.end_sample, seek_chip_copy_every);
        chip_builder = std::thread([timeline = chip_timeline.get()] { timeline->build(); });
    }
    const Moment moment = moment_at(target_ms, 1000, options.timing.fps);
    const SoughtMoment at = seeker.seek(moment);
    if (audio) audio->jump(chip_timeline->at(moment.sample, at.writes_heard), moment.sample);
    run_presents = at.presents;
    resumed_ms = target_ms;
    // The frame of the moment is on the screen already when the run had made it before the moment's sample.
    hold_restored_frame = clock.paused() && at.presents > moment.present;
    clock.pacer.started = false;
    return seeker.resume();
}
