// Seeking in the page: where the run stands, and the demo started again from a moment (the core
// put there by the run's seeker, the chip by its timeline).
#include "backends/web/page_backend.h"
#include "backends/web/page_calls.h"

void WebBackend::send_outline() {
    if (!options.seeker) return;
    const RunOutline& o = options.seeker->outline();
    page_outline(o.seconds(o.main_scene_time) * 1000, o.seconds(o.credits_time) * 1000,
                 o.seconds(o.release_time) * 1000, static_cast<double>(end_ms()),
                 static_cast<int>(options.time_of_day & 0xFFFFu));
}

uint64_t WebBackend::end_ms() const {
    return options.seeker ? options.seeker->outline().end_sample * 1000 / opl2_sample_rate_hz : 0;
}

// The run's time of the frame on the screen, or in the credits of the clock since they came.
uint64_t WebBackend::position_ms() const {
    if (seek_to) return seek_to->millis;
    const uint64_t fps = options.moment_fps();
    if (options.virtual_time) return virtual_clock.now * 1000 / virtual_clock.units_per_second();
    if (resumed_ms) return *resumed_ms;
    if (mode == VgaMode::graphics) return presents ? (presents - 1) * 1000 / fps : 0;
    const uint64_t now = clock.paused() ? clock.paused_at_ns() : now_ns();
    return text_from_ms + (now - std::min(now, text_since_ns)) / 1'000'000;
}

void WebBackend::ask_seek(int64_t ms) {
    if (!options.seeker) return;
    const auto last = static_cast<int64_t>(end_ms()) - 1;
    seek_to = moment_at(static_cast<uint64_t>(std::clamp<int64_t>(ms, 0, last)), 1000, options.moment_fps());
    page_position(static_cast<double>(seek_to->millis));
}

void WebBackend::make_chip_timeline() {
    if (!options.seeker || !wants_chip()) return;
    const RunOutline& outline = options.seeker->outline();
    chip_timeline = std::make_unique<ChipTimeline<Opl2>>(outline.writes, outline.end_sample, seek_chip_copy_every);
}

void WebBackend::build_chip_copies(uint64_t until_ns) {
    if (!chip_timeline) return;
    // A copy is half a second of the chip, about 4 ms of work here: one between two frames, with
    // time to spare for the frame after.
    constexpr uint64_t room_ns = 8'000'000;
    while (!chip_timeline->whole() && now_ns() + room_ns < until_ns) chip_timeline->build_next();
    page_chip_copies(static_cast<double>(chip_timeline->copies()), static_cast<double>(chip_timeline->copies_in_all()));
}

bool WebBackend::chip_copies_made() const { return !chip_timeline || chip_timeline->whole(); }

std::optional<Moment> WebBackend::start_moment() const {
    if (!options.seeker || options.timing.start_at_ns == 0) return std::nullopt;
    return moment_at(options.timing.start_at_ns, 1'000'000'000, options.moment_fps());
}

std::optional<Moment> WebBackend::wait_for_seek() {
    if (!options.seeker) return std::nullopt;
    while (!seek_to) {
        service();
        emscripten_sleep(pause_poll_ms);
    }
    const Moment moment = *seek_to;
    seek_to.reset();
    return moment;
}

int WebBackend::run_with_seeks(int (*demo)(), std::optional<Moment> from) {
    for (;;) {
        try {
            return from ? seek_and_resume(*from) : demo();
        } catch (const SeekAsked&) {
        }
        from = seek_to;
        seek_to.reset();
    }
}

int WebBackend::seek_and_resume(const Moment& moment) {
    const double started_ms = emscripten_get_now();
    // No tick runs while the core is put at the moment.
    gate.remove();
    if (options.virtual_time) virtual_clock.remove();
    RunSeeker& seeker = *options.seeker;
    const SoughtMoment at = seeker.seek(moment);
    if (chip_timeline) chip_timeline->build_until(moment.sample);
    if (checked_sound) checked_sound->restart(chip_timeline->at(moment.sample, at.writes_heard), moment.sample);
    if (audio) {
        chip->chip = chip_timeline->at(moment.sample, at.writes_heard);
        audio->stream.jump_to(moment.sample);
        audio->music_started();
        // The sound of the moment comes in on the volume's ramp, without a click.
        ramp.set_target(0.0f);
        ramp.jump_to_target();
    }
    if (page_ticks) page_ticks->schedule = TickSchedule(now_ns());
    virtual_clock.now = at.now;
    virtual_clock.next_tick = at.next_tick;
    virtual_clock.presents = at.presents;
    presents = at.presents;
    resumed_ms = moment.millis;
    clock.pacer.started = false;
    page_sought(static_cast<double>(moment.millis), emscripten_get_now() - started_ms);
    return seeker.resume();
}
