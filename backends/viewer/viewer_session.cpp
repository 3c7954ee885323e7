/*
 * Tracks where a shown run stands in time, takes requests to seek or step, and builds the text
 * lines that show both. The position comes from a waiting seek, the moment last sought, the count
 * of presents or, in text mode, the clock. A request only stores its target; run_with_seeks takes
 * it, has the seeker go there, reports the landing through sought and resumes. Frames and mode
 * switches must be reported as they happen, since the position is worked out from them.
 */
#include "backends/viewer/viewer_session.h"

#include <algorithm>
#include <cstdio>

#include "machine/tick_grid.h"
#include "platform/run_phase.h"
#include "platform/sound_chip.h"

ViewerTimeline timeline_of(const RunOutline& outline) {
    // The phase times are divided by this whole number of clock units in a millisecond, while the
    // end is converted from a count of sound samples.
    const uint64_t units_per_ms = pit_input_hz * outline.fps / 1000;
    return {outline.main_scene_time / units_per_ms, outline.credits_time / units_per_ms,
            outline.release_time / units_per_ms, outline.end_sample * 1000 / opl2_sample_rate_hz, outline.presents};
}

std::string moment_query(const MomentTerms& terms) {
    std::string query = "seed=" + std::to_string(terms.seed);
    // Terms at their defaults are left out: seed 7 with escape_at 120 at the default rate gives
    // seed=7&escape-at=120&t= and the time.
    if (terms.fps != RunTiming{}.fps) query += "&fps=" + std::to_string(terms.fps);
    if (terms.escape_at >= 0) query += "&escape-at=" + std::to_string(terms.escape_at);
    return query + "&t=" + seconds_text(terms.at_ns);
}

std::string moment_options(const MomentTerms& terms) {
    std::string options = "--seed " + std::to_string(terms.seed);
    if (terms.fps != RunTiming{}.fps) options += " --fps " + std::to_string(terms.fps);
    if (terms.escape_at >= 0) options += " --escape-at " + std::to_string(terms.escape_at);
    return options + " --start-at " + seconds_text(terms.at_ns);
}

ViewerSession::ViewerSession(const RunTiming& timing, uint32_t moment_fps, uint16_t seed, int volume_percent)
    : clock(timing.fps), timing_(timing), moment_fps_(moment_fps), seed_(seed) {
    volume.percent = volume_percent;
}

void ViewerSession::outlined(const RunOutline& outline) { timeline_ = timeline_of(outline); }

void ViewerSession::run_began() {
    // A waiting seek is not cleared here, so one asked before the run began still stands.
    presents_ = 0;
    on_timeline_ = true;
    text_ = false;
    sought_ms_.reset();
    moment_frame_due_ = false;
}

uint8_t ViewerSession::read_port(KeyboardPort& port) {
    const uint8_t code = port.read(presents_);
    // An Esc that neither quitting nor the timing's escape_at accounts for was pressed by hand,
    // and from then on the run no longer follows the outline.
    if (code == scan_code_escape && !port.quit && !escape_held(port.escape_at, presents_)) on_timeline_ = false;
    return code;
}

void ViewerSession::frame_presented() {
    ++presents_;
    sought_ms_.reset();
    moment_frame_due_ = false;
}

void ViewerSession::mode_switched(bool text, uint64_t now_ns) {
    text_ = text;
    if (!text) return;
    text_since_ns_ = now_ns;
    // With presents_ + 1 the text starts where the next frame would have been: after 700 presents
    // at 70 fps, at 10,000 ms.
    text_from_ms_ = sought_ms_ ? *sought_ms_ : frame_ms(presents_ + 1);
    sought_ms_.reset();
    moment_frame_due_ = false;
}

// The frame on the screen after `presents` is the one of its index, presents - 1.
uint64_t ViewerSession::frame_ms(uint64_t presents) const {
    // At 70 fps, 71 presents give 1000 ms. No presents or no rate gives 0, which avoids a wrap and
    // a division by zero.
    return moment_fps_ && presents ? (presents - 1) * 1000 / moment_fps_ : 0;
}

uint64_t ViewerSession::position_ms(uint64_t now_ns) const {
    // The order matters: a waiting seek counts as the position already, and a moment sought holds
    // until the next frame or switch to text.
    if (seek_to_ns_) return *seek_to_ns_ / 1'000'000;
    if (sought_ms_) return *sought_ms_;
    if (!text_) return frame_ms(presents_);
    const uint64_t at_ns = clock.paused() ? clock.paused_at_ns() : now_ns;
    // The min gives 0 instead of a wrapped difference if the time lies before the text's start.
    return text_from_ms_ + (at_ns - std::min(at_ns, text_since_ns_)) / 1'000'000;
}

MomentTerms ViewerSession::moment_terms(uint64_t now_ns) const {
    MomentTerms terms{seed_, timing_.fps, timing_.escape_at, position_ms(now_ns) * 1'000'000};
    // A frame's time in whole milliseconds opens that frame up to 1000 frames a second; above, two
    // frames may share a millisecond, and the frame's own moment is taken to the nanosecond.
    if (moment_fps_ <= 1000) return terms;
    // At 2000 fps, frames 0 and 1 both fall in millisecond 0, but frame 1 is at 500,000 ns.
    if (seek_to_ns_)
        terms.at_ns = *seek_to_ns_;
    else if (!sought_ms_ && !text_ && presents_)
        terms.at_ns = (presents_ - 1) * 1'000'000'000 / moment_fps_;
    return terms;
}

bool ViewerSession::toggle_pause(uint64_t now_ns) {
    // The text's start moves by the time away, so the position does not jump on resuming; on
    // pausing the shift is 0.
    text_since_ns_ += clock.toggle_pause(now_ns);
    return clock.paused();
}

bool ViewerSession::ask_seek_to(int64_t ms, uint64_t now_ns) {
    if (!seekable()) return false;
    int64_t to = std::max<int64_t>(ms, 0);
    // The last millisecond before the end is the furthest target: an end of 60,000 allows 59,999.
    // An end of 0 gives -1, which the next line raises to 0.
    if (timeline_) to = std::min(to, static_cast<int64_t>(timeline_->end_ms) - 1);
    seek_to_ns_ = static_cast<uint64_t>(std::max<int64_t>(to, 0)) * 1'000'000;
    seek_mark_until_ns_ = now_ns + seek_mark_ns;
    return true;
}

int64_t ViewerSession::present_shown() const {
    uint64_t present = 0;
    if (seek_to_ns_)
        present = moment_of_ns(*seek_to_ns_).present;
    else if (sought_ms_)
        present = sought_present_;
    else if (text_)
        present = presents_;
    else if (presents_)
        present = presents_ - 1;
    else
        return -1;
    // A moment in the credits or the release shows the credits.
    if (timeline_) present = std::min(present, timeline_->presents);
    return static_cast<int64_t>(present);
}

bool ViewerSession::ask_step(int64_t by, uint64_t now_ns) {
    if (!seekable()) return false;
    const int64_t from = present_shown();
    int64_t to = std::max<int64_t>(from + by, 0);
    if (timeline_) to = std::min(to, static_cast<int64_t>(timeline_->presents));
    seek_mark_until_ns_ = now_ns + seek_mark_ns;
    // Already at the bound: the timeline is still shown, but no seek is started.
    if (to == from) return true;
    // Floored, the moment's present is still the one asked for: the error is under a present.
    seek_to_ns_ = static_cast<uint64_t>(to) * 1'000'000'000 / moment_fps_;
    return true;
}

bool ViewerSession::ask_seek_by(int64_t step_ms, uint64_t now_ns) {
    // Starts from a waiting target if there is one, so presses add up: two steps of 5000 from
    // 10,000 ask for 20,000.
    return ask_seek_to(static_cast<int64_t>(position_ms(now_ns)) + step_ms, now_ns);
}

Moment ViewerSession::take_seek() {
    // With nothing waiting, this is the start of the run.
    uint64_t ns = seek_to_ns_.value_or(0);
    seek_to_ns_.reset();
    // Asked before the run's end was known.
    if (timeline_ && timeline_->end_ms) ns = std::min(ns, (timeline_->end_ms - 1) * 1'000'000);
    return moment_of_ns(ns);
}

void ViewerSession::sought(const Moment& moment, uint64_t presents) {
    presents_ = presents;
    on_timeline_ = true;
    sought_ms_ = moment.millis;
    sought_present_ = moment.present;
    text_ = false;
    // The screen shows the frame of index presents - 1.
    moment_frame_due_ = presents <= moment.present;
}

bool ViewerSession::ask_screenshot(bool screen_still) {
    shot_requested_ = true;
    // True if the picture on show can be used now. A pause is not enough while the sought frame is
    // due, as the screen still shows an earlier one.
    return screen_still || (clock.paused() && !moment_frame_due_);
}

namespace {

// 1:05.3
std::string clock_text(uint64_t ms) {
    char text[32];
    // Tenths are cut, not rounded: 65,399 ms reads 1:05.3.
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms / 100 % 10));
    return text;
}

}  // namespace

// Where the run stands on its phases, in the console font's shades: the time, then a bar.
std::vector<std::string> ViewerSession::timeline_lines(uint64_t now_ns) const {
    if (!timeline_) return {};
    const ViewerTimeline& t = *timeline_;
    const uint64_t at_ms = position_ms(now_ns);
    struct Part {
        uint64_t from_ms;
        char shade;
        const char* name;
    };
    const Part parts[] = {{0, '\xB0', phase_name(RunPhase::intro)},
                          {t.main_scene_ms, '\xB1', phase_name(RunPhase::main_scene)},
                          {t.credits_ms, '\xB2', phase_name(RunPhase::credits)},
                          {t.release_ms, '\xFA', phase_name(RunPhase::release)}};
    auto part_at = [&](uint64_t ms) {
        // The last part already begun wins, so the parts must stay in order of time; the intro
        // starts at 0 and covers the rest.
        const Part* in = &parts[0];
        for (const Part& p : parts)
            if (ms >= p.from_ms) in = &p;
        return *in;
    };
    constexpr int columns = 48;
    std::string bar;
    for (int c = 0; c < columns; ++c) bar += part_at(t.end_ms * static_cast<uint64_t>(c) / columns).shade;
    // With an end of 96,000 ms, 48,000 falls in column 24 of 48. The bounds keep a position at or
    // past the end in the last column and an end of 0 from dividing.
    bar[static_cast<std::size_t>(std::min<uint64_t>(columns - 1, at_ms * columns / std::max<uint64_t>(t.end_ms, 1)))] =
        '\xDB';
    const char* part = on_timeline_ ? part_at(at_ms).name : "after a key's Esc";
    return {clock_text(at_ms) + " / " + clock_text(t.end_ms) + "   " + part, bar,
            "\xB0 intro  \xB1 main scene  \xB2 credits  \xFA release"};
}

std::vector<std::string> ViewerSession::mark_lines(uint64_t now_ns, bool has_sound) const {
    std::vector<std::string> lines;
    if (clock.paused()) lines.push_back("paused");
    if (volume_mark_until_ns_) lines.push_back(has_sound ? volume.label() : volume.label() + " (no sound)");
    if (seek_mark_until_ns_)
        for (const std::string& line : timeline_lines(now_ns)) lines.push_back(line);
    return lines;
}

bool ViewerSession::expire_marks(uint64_t now_ns) {
    bool expired = false;
    for (uint64_t* until : {&volume_mark_until_ns_, &seek_mark_until_ns_})
        if (*until && now_ns >= *until) {
            *until = 0;
            expired = true;
        }
    return expired;
}

uint64_t ViewerSession::next_mark_change_ns(uint64_t limit_ns) const {
    for (const uint64_t until : {volume_mark_until_ns_, seek_mark_until_ns_})
        if (until) limit_ns = std::min(limit_ns, until);
    return limit_ns;
}

// The run left by a seek is left for good: the core goes to the moment, and on from there.
int run_with_seeks(ViewerSession& session, RunSeeker* seeker, SeekSteps& steps, std::optional<Moment> from) {
    // Without a seeker the demo runs once, and its status is the result.
    if (!seeker) return steps.run_demo();
    bool seeking = from.has_value();
    for (;;) {
        try {
            int status = 0;
            if (!seeking) {
                status = steps.run_demo();
            } else {
                steps.before_seek();
                // The starting moment is used once; later rounds take what the session was asked
                // for.
                const Moment moment = from ? *from : session.take_seek();
                from.reset();
                const SoughtMoment at = seeker->seek(moment);
                session.sought(moment, at.presents);
                steps.at_moment(moment, at);
                // The next present sets a new origin, so the time spent seeking does not count as
                // lag.
                session.clock.pacer.started = false;
                status = seeker->resume();
            }
            // seek_after_end is called first, so a seek asked during that call is still seen.
            // Otherwise the run's status is returned.
            if (!steps.seek_after_end() || !session.seek_pending()) return status;
        } catch (const SeekAsked&) {
        }
        // Reached by a seek after the end or by SeekAsked, which unwinds the run under way.
        seeking = true;
    }
}
