/*
 * Runs the demo unseen on virtual time, once in full to outline it and then again to stop at a
 * chosen moment. The first call of outline() makes the full scan, which fills the outline and the
 * list of snapshots that seek() starts from. A seek ends by an exception thrown out of the core's
 * own call to ScanBackend, and the state it left is kept for resume(), which plays on from there
 * on the backend attached by then. The core and the platform are globals, so a scan or a seek
 * replaces whatever run the core was in.
 */
#include "run/seek_engine.h"

#include <string>

#include "base/data_files.h"
#include "machine/run_sound.h"
#include "machine/vga_memory.h"
#include "machine/virtual_clock.h"
#include "platform/platform.h"
#include "run/core_snapshot.h"
#include "run/core_state.h"
#include "run/run.h"
#include "screen/screen.h"

// The virtual clock and the write count live in the backend, not in the core, so a snapshot needs
// them beside it to be run on from.
struct Point {
    CoreSnapshot core;
    SoughtMoment where;
};

struct SeekEngine::Snapshots {
    std::vector<Point> points;  // of the scenes, in order
    Point sought;
};

namespace {

// Thrown from inside the core's call to the platform where the run reaches the moment sought.
struct MomentReached {};

// The run unseen on virtual time, as a record counts it, with no key pressed but a held Esc. It is the
// seek engine's own and not under backends/: it takes its snapshots of the core from inside the core's
// calls.
struct ScanBackend final : Display, Console, Keyboard, SoundChip, Timer, RunPhases {
    VirtualClock clock;
    Vram vram{};
    uint32_t seconds = 0;
    int64_t escape_at = -1;
    std::size_t writes = 0;         // made so far
    RunOutline* outline = nullptr;  // the scan's: times and writes are noted there
    uint64_t snapshot_every = 0;
    std::vector<Point>* points = nullptr;
    const Moment* target = nullptr;  // a seek's
    RunPhase phase = RunPhase::intro;

    SoughtMoment where() const { return {clock.presents, clock.now, clock.next_tick, writes, false}; }

    // Every present before the moment made (or the scenes over) and every tick heard before its
    // first sample; the next tick falls on it or later.
    bool reached() const {
        if (!target) return false;
        // The credits present nothing, so a target beyond the last present would never be met by
        // the count alone; the phase stands in for it.
        const bool frames_done = clock.presents >= target->present || phase >= RunPhase::credits;
        return frames_done && clock.to_rate(clock.tick_time(clock.next_tick), moment_sample_rate) >= target->sample;
    }
    void stop_if_reached() const {
        if (reached()) throw MomentReached{};
    }
    // Goes tick by tick, up to and including one that falls on t, with the check before each. A
    // seek can so end between two ticks of the same frame, where a single jump to t would run past
    // the moment.
    void advance_to(uint64_t t) {
        while (clock.tick_time(clock.next_tick) <= t) {
            stop_if_reached();
            clock.advance_to(clock.tick_time(clock.next_tick));
        }
        clock.advance_to(t);
    }

    void switch_to_graphics_mode() override {}
    void switch_to_text_mode() override {}
    uint8_t* screen_memory() override { return vram.data(); }
    void screen_written() override {}
    // The count goes up first, so the first present moves time from 0 to frame_time(1). The check
    // after advance_to catches a moment reached with the frame's last tick.
    void frame_presented() override {
        ++clock.presents;
        advance_to(clock.frame_time(clock.presents));
        stop_if_reached();
        // points is tested first: a seek leaves it null and snapshot_every at 0, which must not
        // become the divisor.
        if (points && clock.presents % snapshot_every == 0) {
            Point point;
            capture_core(point.core, points->empty() ? nullptr : &points->back().core);
            point.where = where();
            points->push_back(std::move(point));
        }
    }
    void load_dac_entry(uint8_t, uint8_t, uint8_t, uint8_t) override {}

    void set_text_colour(uint8_t) override {}
    void write_text(const char*) override {}
    void hide_cursor() override {}
    void show_cursor() override {}

    uint8_t read_scan_code() override { return escape_held(escape_at, clock.presents) ? scan_code_escape : 0; }
    void write(uint8_t reg, uint8_t value) override {
        // Counted in a seek as well, where nothing is logged, so that where() can tell how many of
        // the run's writes came before the moment.
        ++writes;
        if (outline) outline->writes.push_back({sample_at(clock, clock.now), reg, value});
    }

    void install(TickHandler handler) override { clock.install(handler); }
    void remove() override { clock.remove(); }
    // No real time passes: each call jumps to the next tick, which moves a waiting loop such as
    // credits_wait along.
    void idle() override {
        stop_if_reached();
        advance_to(clock.tick_time(clock.next_tick));
    }
    uint32_t time_of_day() override { return seconds; }

    void phase_started(RunPhase started) override {
        // Set before the return below, as reached() needs the phase in a seek, which has no
        // outline.
        phase = started;
        if (!outline) return;
        if (started == RunPhase::main_scene) outline->main_scene_time = clock.now;
        if (started == RunPhase::credits) outline->credits_time = clock.now;
        if (started == RunPhase::release) outline->release_time = clock.now;
    }
};

// The seeker's own backend for as long as this lives; then whatever was attached before.
class Borrowed {
public:
    explicit Borrowed(ScanBackend& backend) : before_(platform), attachment_(backend) {}
    ~Borrowed() { platform = before_; }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

private:
    // Declared before attachment_ because members are initialised in this order: the old platform
    // must be copied before the new backend is attached.
    Platform before_;
    PlatformAttachment attachment_;
};

}  // namespace

// Nothing is run yet. An interval of 0 becomes 1, since the present count is divided by it.
SeekEngine::SeekEngine(uint64_t fps, uint32_t time_of_day, uint64_t snapshot_every, int64_t escape_at)
    : fps_(fps),
      time_of_day_(time_of_day),
      every_(snapshot_every ? snapshot_every : 1),
      escape_at_(escape_at),
      snapshots_(std::make_unique<Snapshots>()) {
    outline_.fps = fps;
}

// Defined here, where Snapshots is a complete type, as the unique_ptr needs to delete it.
SeekEngine::~SeekEngine() = default;

std::size_t SeekEngine::snapshot_count() const { return snapshots_->points.size(); }

// Another time of day seeds another run, so the outline and the snapshots are dropped and the next
// outline() scans again. The same time keeps them.
void SeekEngine::use_time_of_day(uint32_t seconds) {
    if (seconds == time_of_day_) return;
    time_of_day_ = seconds;
    scanned_ = false;
    outline_ = RunOutline{};
    outline_.fps = fps_;
    snapshots_->points.clear();
}

const RunOutline& SeekEngine::outline() {
    if (!scanned_) scan();
    return outline_;
}

void SeekEngine::scan() {
    ScanBackend backend;
    backend.clock.fps = fps_;
    backend.seconds = time_of_day_;
    backend.escape_at = escape_at_;
    backend.outline = &outline_;
    backend.snapshot_every = every_;
    backend.points = &snapshots_->points;
    {
        const Borrowed borrowed(backend);
        // The core starts afresh whatever ran before, but the platform must stay, or the backend
        // just attached would be lost.
        reset_core_keeping_platform();
        run_demo();
        release_buffers();
    }
    outline_.presents = backend.clock.presents;
    // A record's release: one second after the wait, or to the last write if that came later.
    outline_.end_time = release_end_time(backend.clock);
    outline_.end_sample = sound_end_sample(backend.clock, outline_.end_time, outline_.writes);
    scanned_ = true;
}

SoughtMoment SeekEngine::seek(const Moment& moment) {
    // Called for its effect: the snapshots must exist before one is chosen.
    outline();
    Point& sought = snapshots_->sought;
    sought = Point{};
    // The very start needs no run and no snapshot; from_start tells resume() to begin the demo
    // anew.
    if (moment.present == 0 && moment.sample == 0) {
        sought.where.from_start = true;
        return sought.where;
    }
    const Point* from = nullptr;
    // The points are in time order, so the last match is the nearest: with snapshots at 2, 4 and 6
    // s, a moment at 5 s starts from 4 s, and one at 1 s from the beginning. One exactly at the
    // moment is passed over, as a tick falling on that time has already been played in it.
    for (const Point& p : snapshots_->points)
        if (p.where.now < moment.time) from = &p;
    ScanBackend backend;
    backend.clock.fps = fps_;
    backend.seconds = time_of_day_;
    backend.escape_at = escape_at_;
    backend.target = &moment;
    const Borrowed borrowed(backend);
    // Both ways below allocate the buffers again, so those of an earlier run go first.
    release_buffers();
    if (from) {
        backend.clock.now = from->where.now;
        backend.clock.next_tick = from->where.next_tick;
        backend.clock.presents = from->where.presents;
        backend.writes = from->where.writes_heard;
    }
    try {
        if (from)
            resume_demo(from->core);
        else {
            reset_core_keeping_platform();
            run_demo();
        }
    } catch (const MomentReached&) {
    }
    // The exception unwound the core's calls, but its globals still stand as they were at the
    // moment.
    capture_core(sought.core, from ? &from->core : nullptr);
    sought.where = backend.where();
    return sought.where;
}

// Needs a seek before it. Plays to the end of the run and returns its exit status.
int SeekEngine::resume() {
    release_buffers();
    const Point& sought = snapshots_->sought;
    if (sought.where.from_start) {
        reset_core_keeping_platform();
        return run_demo();
    }
    return resume_demo(sought.core);
}

std::size_t SeekEngine::snapshot_bytes() const {
    std::size_t total = 0;
    const CoreSnapshot* earlier = nullptr;
    for (const Point& p : snapshots_->points) {
        total += p.core.bytes(earlier);
        earlier = &p.core;
    }
    return total + outline_.writes.size() * sizeof(SampledWrite);
}

uint64_t unbroken_run_end_sample(uint64_t fps, uint32_t time_of_day, int64_t escape_at) {
    // No present count reaches this interval, so the scan keeps no snapshots; only the end is
    // wanted.
    SeekEngine engine(fps, time_of_day, UINT64_MAX, escape_at);
    const uint64_t end = engine.outline().end_sample;
    // Copied by value, as the reset clears the directory.
    const std::string data = data_directory;
    reset_core_state();
    data_directory = data;
    return end;
}
