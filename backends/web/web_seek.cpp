// Seeking in the page: the demo started again from a moment (the core put there by the run's
// seeker, the chip by its timeline), on the viewer session the window has too.
#include "backends/web/page_backend.h"
#include "backends/web/page_calls.h"

void WebBackend::send_outline() {
    if (!options.seeker) return;
    const RunOutline& o = options.seeker->outline();
    session.outlined(o);
    page_outline(o.seconds(o.main_scene_time) * 1000, o.seconds(o.credits_time) * 1000,
                 o.seconds(o.release_time) * 1000, static_cast<double>(session.timeline().end_ms));
}

// In virtual time the run's clock is the virtual one.
uint64_t WebBackend::position_ms() const {
    if (options.virtual_time && !session.seek_pending())
        return virtual_clock.now * 1000 / virtual_clock.units_per_second();
    return session.position_ms(now_ns());
}

void WebBackend::send_position() { page_position(static_cast<double>(position_ms()), session.link(now_ns()).c_str()); }

void WebBackend::ask_seek(int64_t ms) {
    if (!options.seeker || !session.ask_seek_to(ms, now_ns())) return;
    send_position();
}

// A step pauses first: the sound stays silent while stepping, and the run goes on from the frame shown.
void WebBackend::ask_step(int64_t presents) {
    if (!options.seeker) return;
    if (!clock.paused()) toggle_pause();
    if (session.ask_step(presents, now_ns())) send_position();
}

void WebBackend::make_chip_timeline() {
    if (!options.seeker || !wants_chip()) return;
    const RunOutline& outline = options.seeker->outline();
    chip_timeline = std::make_unique<ChipTimeline<Opl2>>(outline.writes, outline.end_sample, seek_chip_copy_every);
}

// A copy is half a second of the chip, 10 to 30 ms of work here: made a twelfth at a time, a wait
// can stop within a few milliseconds of its deadline.
constexpr uint64_t chip_slice_samples = 2048;

void WebBackend::make_chip_copies(uint64_t until_ns, std::size_t needed) {
    while (!chip_timeline->whole() && chip_timeline->copies() < needed && now_ns() < until_ns) {
        const double started_ms = emscripten_get_now();
        chip_timeline->build_slice(chip_slice_samples);
        chip_render_ms += emscripten_get_now() - started_ms;
    }
}

void WebBackend::send_chip_copies(std::size_t needed) const {
    page_chip_copies(static_cast<double>(chip_timeline->copies()), static_cast<double>(chip_timeline->copies_in_all()),
                     static_cast<double>(needed), chip_render_ms);
}

void WebBackend::build_chip_copies(uint64_t until_ns) {
    if (!chip_timeline) return;
    // Time to spare for the slice under way and the frame after.
    constexpr uint64_t room_ns = 4'000'000;
    const std::size_t made = chip_timeline->copies();
    if (until_ns > room_ns) make_chip_copies(until_ns - room_ns, chip_timeline->copies_in_all());
    if (chip_timeline->copies() != made) send_chip_copies(0);
}

// A seek past the copies made so far waits for those up to its moment, no more: the page told how far
// it has to go and given its turn four times a second (each turn costs the chip the page's repaint on
// one core, bench/README.md), and a seek asked meanwhile goes there instead.
void WebBackend::wait_for_chip_copies(uint64_t sample) {
    const std::size_t needed = chip_timeline->copies_through(sample);
    constexpr uint64_t slice_ns = 250'000'000;
    while (chip_timeline->copies() < needed) {
        send_chip_copies(needed);
        make_chip_copies(now_ns() + slice_ns, needed);
        copies_awaited = true;
        yield_now();
        copies_awaited = false;
        seek_if_asked();
    }
    send_chip_copies(0);
}

std::optional<Moment> WebBackend::start_moment() const {
    if (!options.seeker || options.timing.start_at_ns == 0) return std::nullopt;
    return session.moment_of_ns(options.timing.start_at_ns);
}

std::optional<Moment> WebBackend::wait_for_seek() {
    if (!options.seeker) return std::nullopt;
    while (!session.seek_pending()) {
        service();
        emscripten_sleep(pause_poll_ms);
    }
    return session.take_seek();
}

int WebBackend::run_with_seeks(int (*demo)(), std::optional<Moment> from) {
    demo_ = demo;
    return ::run_with_seeks(session, options.seeker, *this, from);
}

void WebBackend::before_seek() {
    seek_started_ms = emscripten_get_now();
    // No tick runs while the core is put at the moment.
    gate.remove();
    if (options.virtual_time) virtual_clock.remove();
}

void WebBackend::at_moment(const Moment& moment, const SoughtMoment& at) {
    if (chip_timeline) wait_for_chip_copies(moment.sample);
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
    views_sought(moment.sample);
    page_sought(static_cast<double>(moment.millis), emscripten_get_now() - seek_started_ms);
    send_position();
}
