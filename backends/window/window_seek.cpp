// Seeking in the window: the demo started again from a moment (the core put there by the run's
// seeker, the chip by its timeline, the sound device at the moment's sample).
#include <algorithm>
#include <memory>
#include <thread>

#include "backends/window/steady_time.h"
#include "backends/window/window_audio.h"
#include "backends/window/window_backend.h"
#include "machine/chip_timeline.h"
#include "machine/opl2.h"

bool WindowBackend::ask_seek(int64_t step_ms, bool to_start) {
    if (!options.seeker || quitting) return false;
    const uint64_t now_ns = steady_now_ns();
    if (!(to_start ? session.ask_seek_to(0, now_ns) : session.ask_seek_by(step_ms, now_ns))) return false;
    update_overlays();
    return true;
}

// A step pauses first: the sound stays silent while stepping, and the run goes on from the frame shown.
bool WindowBackend::ask_step(int64_t presents) {
    if (!options.seeker || quitting) return false;
    if (!clock.paused()) toggle_pause();
    session.ask_step(presents, steady_now_ns());
    update_overlays();
    return true;
}

// The run's outline comes once the core is free to make it, outside its calls to the window.
void WindowBackend::before_seek() {
    gate.remove();
    RunSeeker& seeker = *options.seeker;
    seeker.use_time_of_day(time_of_day());
    const RunOutline& outline = seeker.outline();
    session.outlined(outline);
    if (!chip_timeline) {
        chip_timeline = std::make_unique<ChipTimeline<Opl2>>(outline.writes, outline.end_sample, seek_chip_copy_every);
        chip_builder = std::thread([timeline = chip_timeline.get()] { timeline->build(); });
    }
}

void WindowBackend::at_moment(const Moment& moment, const SoughtMoment& at) {
    if (audio) audio->jump(chip_timeline->at(moment.sample, at.writes_heard), moment.sample);
    // The frame of the moment is on the screen already when the run had made it before the moment's sample.
    hold_restored_frame = clock.paused() && at.presents > moment.present;
    views.sought();
    update_view();
    update_overlays();
}

bool WindowBackend::seek_after_end() {
    play_release_tail();
    return !quitting;
}
