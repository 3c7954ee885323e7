#pragma once
// One viewer session, the window's and the page's alike: where the run stands and what the timeline
// shows, the seeks asked for and the moments they go to, the pause, the screenshots asked for, the
// volume, the lines drawn over the picture and the link to the moment on show. The backend tells it
// what the machine does and hands it the steady clock's time, so that a test can move the clock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/viewer/viewer_clock.h"
#include "backends/viewer/volume.h"
#include "machine/keyboard_port.h"
#include "machine/moment.h"
#include "platform/run_seeker.h"
#include "platform/run_timing.h"

// Thrown from inside the core's call to the backend when a seek is asked for: the run is left where
// it stands and picked up again at the moment.
struct SeekAsked {};

// A run's phases as the timeline has them, in milliseconds from its start, and its presents.
struct ViewerTimeline {
    uint64_t main_scene_ms = 0, credits_ms = 0, release_ms = 0, end_ms = 0;
    uint64_t presents = 0;
};
ViewerTimeline timeline_of(const RunOutline& outline);

// What opens a run at a moment again: the same run (its seed, frame rate and Esc frame) at a time.
struct MomentTerms {
    uint16_t seed = 0;
    uint32_t fps = RunTiming{}.fps;
    int64_t escape_at = -1;  // none
    uint64_t at_ns = 0;
};
// The page's query, "seed=1&t=5.3", with fps and escape-at where they are not the default.
std::string moment_query(const MomentTerms& terms);
// The same for the command line: "--seed 1 --start-at 5.3".
std::string moment_options(const MomentTerms& terms);

// The timeline stays up this long after the last seek, the volume's mark after the last change.
constexpr uint64_t seek_mark_ns = 1'500'000'000;
constexpr uint64_t volume_mark_ns = 1'500'000'000;

class ViewerSession {
public:
    // moment_fps: the rate moments are counted at; a session without it (unpaced) cannot seek.
    ViewerSession(const RunTiming& timing, uint32_t moment_fps, uint16_t seed, int volume_percent);

    ViewerClock clock;
    VolumeSetting volume;

    // What the machine did.
    void seeded(uint16_t seed) { seed_ = seed; }
    void outlined(const RunOutline& outline);
    bool has_timeline() const { return timeline_.has_value(); }
    const ViewerTimeline& timeline() const { return *timeline_; }
    void run_began();
    void frame_presented();
    void mode_switched(bool text, uint64_t now_ns);
    uint64_t presents() const { return presents_; }
    // The port read at the run's present. An Esc of the viewer's own (not the timing's, nor a quit's)
    // takes the run off the timeline its seeks know, until a seek puts it back on: no link opens a
    // moment after it, and the timeline says so.
    uint8_t read_port(KeyboardPort& port);
    bool on_timeline() const { return on_timeline_; }

    // Where the run stands: the moment a seek goes to while it is asked, the moment sought until its
    // frame is out, the frame on the screen, or in the credits the clock since they came.
    uint64_t position_ms(uint64_t now_ns) const;
    // The moment on show, exactly enough that a link to it opens the same frame.
    MomentTerms moment_terms(uint64_t now_ns) const;
    std::string link(uint64_t now_ns) const { return on_timeline_ ? moment_query(moment_terms(now_ns)) : ""; }
    // The terms of this run at another moment.
    MomentTerms terms_at_ns(uint64_t ns) const { return {seed_, timing_.fps, timing_.escape_at, ns}; }

    // Frames, the blinking and the credits' clock stop together and go on where they stood. True if
    // now paused.
    bool toggle_pause(uint64_t now_ns);
    bool paused() const { return clock.paused(); }

    // Seeking: false where there is nothing to seek in. A seek asked while one waits goes on from its
    // moment; the moment is kept in [0, end) once the run's end is known.
    bool seekable() const { return moment_fps_ != 0; }
    bool ask_seek_to(int64_t ms, uint64_t now_ns);
    bool ask_seek_by(int64_t step_ms, uint64_t now_ns);
    // Stepping: a seek to the moment of the present `by` presents from the one on show, which is the
    // record's frame of that number; the credits stand after the last present, and nothing before
    // the first.
    bool ask_step(int64_t by, uint64_t now_ns);
    // The present on show (or a seek's, while it goes there); the run's count of presents in the
    // credits, -1 before the first.
    int64_t present_shown() const;
    bool seek_pending() const { return seek_to_ns_.has_value(); }
    void seek_if_asked() const {
        if (seek_to_ns_) throw SeekAsked{};
    }
    // The moment asked for, which it forgets; clamped to the timeline.
    Moment take_seek();
    Moment moment_of_ns(uint64_t ns) const { return moment_at(ns, 1'000'000'000, moment_fps_); }
    // The core stands at the moment, `presents` made.
    void sought(const Moment& moment, uint64_t presents);

    // Screenshots: true when one can be taken at once, the screen standing still (paused, or the text
    // screen); otherwise it is due at the next whole frame. Paused right after a seek, before the
    // moment's own frame is out, the screen still holds the one before it: the shot waits for it too.
    bool ask_screenshot(bool screen_still);
    bool screenshot_due() const { return shot_requested_; }
    // The screenshot taken: the number to name it by, which the window's folder may move on.
    int& screenshot_taken() {
        shot_requested_ = false;
        return next_shot_;
    }

    // The marks over the picture: "paused", the volume's label for a while after a change, the
    // timeline for a while after a seek; and the help.
    void volume_changed(uint64_t now_ns) { volume_mark_until_ns_ = now_ns + volume_mark_ns; }
    void toggle_help() { help_shown_ = !help_shown_; }
    bool help_shown() const { return help_shown_; }
    std::vector<std::string> mark_lines(uint64_t now_ns, bool has_sound) const;
    std::vector<std::string> timeline_lines(uint64_t now_ns) const;
    // The marks' timers that have run out are let go; true if one was.
    bool expire_marks(uint64_t now_ns);
    // The earliest a mark goes away, or `limit_ns`.
    uint64_t next_mark_change_ns(uint64_t limit_ns) const;

private:
    uint64_t frame_ms(uint64_t presents) const;

    RunTiming timing_;
    uint32_t moment_fps_;
    uint16_t seed_;
    std::optional<ViewerTimeline> timeline_;
    uint64_t presents_ = 0;  // of the run from its start, across seeks
    bool on_timeline_ = true;
    bool text_ = false;
    uint64_t text_from_ms_ = 0;   // the run's time when the text screen came
    uint64_t text_since_ns_ = 0;  // and the steady clock's then, moved on by pauses
    std::optional<uint64_t> seek_to_ns_;
    std::optional<uint64_t> sought_ms_;  // until the moment's frame is out
    uint64_t sought_present_ = 0;        // and its present
    bool moment_frame_due_ = false;      // the screen still holds the frame before the moment's
    bool shot_requested_ = false;
    int next_shot_ = 1;
    bool help_shown_ = false;
    uint64_t volume_mark_until_ns_ = 0;
    uint64_t seek_mark_until_ns_ = 0;
};

// A seek's steps that differ between the window and the page.
class SeekSteps {
public:
    virtual ~SeekSteps() = default;
    // The demo from its start; the exit status.
    virtual int run_demo() = 0;
    // No tick runs while the core is put at a moment; the run's outline is made if it is not yet.
    virtual void before_seek() = 0;
    // The core is at the moment: the chip, the sound and the clocks go there too.
    virtual void at_moment(const Moment& moment, const SoughtMoment& at) = 0;
    // A run has reached its end: true to go on to a seek asked for since (the release tail's wait).
    virtual bool seek_after_end() = 0;
};

// The demo from its start (or `from`), and again from each moment a seek asks for; without a
// seeker, the demo alone.
int run_with_seeks(ViewerSession& session, RunSeeker* seeker, SeekSteps& steps, std::optional<Moment> from);
