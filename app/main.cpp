// Picks a backend from the command line and runs the demo on it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/look_files.h"
#include "app/options.h"
#include "app/verify.h"
#include "backends/bench/bench_backend.h"
#include "backends/record/record_backend.h"
#include "base/data_files.h"
#include "base/standard_streams.h"
#include "machine/chip_timeline.h"
#include "machine/opl2.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "run/core_state.h"
#include "run/core_views.h"
#include "run/look.h"
#include "run/run.h"
#include "run/seek_engine.h"
#ifdef BRINDLEX_HAVE_LIVE
#include "backends/window/window_run.h"
#endif

// A moment --start-at names that the run never reaches is refused.
static bool start_moment(const Options& options, uint32_t time_of_day, std::string& error) {
    // A start of zero needs no check, which also spares the work of finding the run's end.
    if (options.timing.start_at_ns == 0) return true;
    // Only a run tells where it ends: one unseen, with no key pressed but its Esc.
    const uint64_t end_sample = unbroken_run_end_sample(options.timing.fps, time_of_day, options.timing.escape_at);
    std::string end;
    // start_past_end counts a start on end_sample itself as past, so the latest start allowed is
    // the sample before it.
    if (!start_past_end(options.timing.start_at_ns, options.timing.fps, end_sample, end)) return true;
    error = past_the_end("--start-at", options.start_at, end_sample, options.timing.fps);
    return false;
}

// A moment --stop-at names must leave a frame after the start, and lie within the run.
static bool stop_moment(const Options& options, uint32_t time_of_day, std::string& error) {
    // The text as typed, not the nanoseconds, tells whether the option was given.
    if (options.stop_at.empty()) return true;
    const uint32_t fps = options.timing.fps;
    const Moment stop = moment_at(options.stop_at_ns, 1'000'000'000, fps);
    const Moment start = moment_at(options.timing.start_at_ns, 1'000'000'000, fps);
    // Frames are compared, not times: two times a millisecond apart can fall on the same frame,
    // and a clip between them would hold nothing.
    if (stop.present <= start.present) {
        error = "option --stop-at: " + options.stop_at + " s leaves no frame after the start (frame " +
                std::to_string(start.present) + " at " + std::to_string(fps) + " fps)";
        return false;
    }
    const uint64_t end_sample = unbroken_run_end_sample(fps, time_of_day);
    // A stop exactly on end_sample is allowed, since the clip then runs to the very end; a start
    // there is refused because nothing would follow it.
    if (stop.sample <= end_sample) return true;
    error = past_the_end("--stop-at", options.stop_at, end_sample, fps);
    return false;
}

// Copies the options into a RecordOptions, refuses moments the run does not reach, and works out
// how many frames each phase should give before handing over to record_demo. Status 2 is returned
// here before any recording begins; later results are record_demo's own.
static int run_recording(const Options& options) {
    RecordOptions record;
    record.out_dir = options.record_dir;
    record.overwrite = options.overwrite;
    record.timing = options.timing;
    std::string error;
    const uint32_t time_of_day = seeded_time_of_day(options.timing);
    if (!start_moment(options, time_of_day, error) || !stop_moment(options, time_of_day, error)) {
        std::fprintf(stderr, "brindlex: %s\n", printable(error).c_str());
        return 2;
    }
    record.frames = !options.no_frames;
    // Lossless quality asks for a video by itself, so --video need not be given with it.
    record.video = options.video || options.video_quality == "lossless";
    record.video_lossless = options.video_quality == "lossless";
    // The lossless size is fixed, and parse_options has already refused --video-size beside it.
    record.video_width = record.video_lossless ? lossless_width : options.video_width;
    record.video_height = record.video_lossless ? lossless_height : options.video_height;
    record.video_fps = options.video_fps;
    record.stop_at_ns = options.stop_at_ns;
    record.quiet = options.quiet;
    RecordPlan plan = expected_record_plan(options.timing.fps, options.timing.escape_at);
    if (!options.stop_at.empty()) {
        // A clip's phases end at its stop.
        const uint64_t stop = moment_at(options.stop_at_ns, 1'000'000'000, options.timing.fps).present;
        // Taken before intro_presents is cut, because the next two lines need the uncut end of the
        // main scenes. With an intro of 100, main scenes of 300 and a stop at 250, scenes is 400,
        // the intro stays 100, the main scenes become 250 - 100 = 150 and the credits 0. With a
        // stop at 60 the intro becomes 60 and the main scenes 0.
        const uint64_t scenes = plan.intro_presents + plan.main_scene_presents;
        plan.intro_presents = std::min(plan.intro_presents, stop);
        plan.main_scene_presents = std::min(scenes, stop) - plan.intro_presents;
        // The test comes before the subtraction because these are unsigned: a stop ahead of the
        // credits would wrap to a huge count.
        plan.credits_frames = stop > scenes ? std::min(plan.credits_frames, stop - scenes) : 0;
        plan.frames = std::min(plan.frames, stop);
    }
    record.expected_frames = plan.frames;
    record.expected_intro_presents = plan.intro_presents;
    record.expected_main_scene_presents = plan.main_scene_presents;
    record.expected_credits_frames = plan.credits_frames;
    record.program_version = BRINDLEX_VERSION;
    record.program_commit = BRINDLEX_SOURCE_COMMIT;
    for (const DataFileUse& file : data_files_read())
        record.data_files.push_back({file.name, data_file_path(file.name), file.bytes});
    return record_demo(record, run_demo);
}

// Seeks to the run's last sample, each from afresh: the core to the moment and the chip made there.
static std::vector<std::string> seek_figures(const Options& options, uint32_t time_of_day) {
    using clock = std::chrono::steady_clock;
    const auto ms_since = [](clock::time_point start) {
        return std::chrono::duration<double, std::milli>(clock::now() - start).count();
    };
    reset_core_state();
    // Set after the reset, which does not keep the program's choice of data folder.
    data_directory = options.data_dir;
    SeekEngine engine(options.timing.fps, time_of_day, seek_snapshot_every(options.timing.fps));
    auto start = clock::now();
    const RunOutline& outline = engine.outline();
    const double scan_ms = ms_since(start);
    ChipTimeline<Opl2> chip(outline.writes, outline.end_sample, seek_chip_copy_every);
    // The clock is restarted here so that the scan above is not counted in the chip's figure.
    start = clock::now();
    chip.build();
    const double chip_ms = ms_since(start);
    // end_sample is the first sample past the run, so the farthest one inside it is one less.
    const Moment farthest = moment_at_sample(outline.end_sample - 1, options.timing.fps);
    std::vector<double> seek_ms;
    for (int i = 0; i < options.repeat; ++i) {
        start = clock::now();
        // The core is sought first because the chip needs its count of writes heard to be rebuilt
        // at the same point.
        const SoughtMoment at = engine.seek(farthest);
        const Opl2 there = chip.at(farthest.sample, at.writes_heard);
        static_cast<void>(there);
        seek_ms.push_back(ms_since(start));
    }
    std::sort(seek_ms.begin(), seek_ms.end());
    const std::size_t n = seek_ms.size();
    // An odd count takes the middle figure and an even one the mean of the middle two: 5 runs give
    // seek_ms[2], 4 runs give the mean of seek_ms[1] and seek_ms[2]. This needs at least one run,
    // which the lower limit of --repeat ensures.
    const double median = n % 2 ? seek_ms[n / 2] : (seek_ms[n / 2 - 1] + seek_ms[n / 2]) / 2;
    const double megabytes = static_cast<double>(engine.snapshot_bytes() + chip.copies() * Opl2::bytes()) / 1e6;
    char index[160], seek[96];
    std::snprintf(index, sizeof index, "seek index: %.0f ms to scan the run, %.0f ms for the chip's copies, %.1f MB",
                  scan_ms, chip_ms, megabytes);
    std::snprintf(seek, sizeof seek, "seek: %.1f ms to the farthest point (median of %zu)", median, n);
    release_buffers();
    reset_core_state();
    return {index, seek};
}

// Both lambdas refer to options instead of copying it, so they may be called only while this
// function is running, as they are inside run_bench. The seek figures are a callback so that
// run_bench chooses when to pay for them.
static int run_benchmark(const Options& options) {
    BenchOptions bench;
    bench.repeat = options.repeat;
    bench.timing = options.timing;
    bench.more_figures = [&] { return seek_figures(options, seeded_time_of_day(options.timing)); };
    const auto prepare = [&] {
        reset_core_state();
        data_directory = options.data_dir;
    };
    return run_bench(bench, prepare, run_demo);
}

#ifdef BRINDLEX_HAVE_LIVE
// Copies over what the command line decides; main adds the seeker and the views afterwards, since
// those are objects it owns.
static WindowRunOptions window_run_options(const Options& options) {
    WindowRunOptions window;
    window.timing = options.timing;
    window.window = {.scale = options.scale,
                     .square_pixels = options.square_pixels,
                     .fullscreen = options.fullscreen,
                     .sharp = options.scaling == "sharp"};
    window.no_sound = options.no_sound;
    window.stats = options.stats;
    window.volume_percent = options.volume;
    window.loop = options.loop;
    window.shots_dir = options.shots_dir;
    return window;
}
#endif

#ifdef BRINDLEX_HAVE_LIVE
// Between two runs of --loop: the core back to its start state, with the program's own choices
// (where the data is, which backend) kept.
static void prepare_another_run() {
    // Real copies, not references: the reset overwrites the globals themselves.
    const std::string data = data_directory;
    const Platform devices = platform;
    reset_core_state();
    data_directory = data;
    platform = devices;
}
#endif

// The help and the version go to standard output, which may be a full disk or a closed pipe.
static int print_or_fail(const std::string& text, const char* what) {
    // fputs may only fill the buffer, so a full disk can first show at the flush; both results are
    // needed to know the text was written.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "brindlex: cannot write the %s: %s\n", what, std::strerror(errno));
        return 1;
    }
    return 0;
}

// Checks run from cheap to costly, then the first way of running that was asked for takes over:
// verify, look, bench, record, and otherwise the window. Status 2 stands for a request that cannot
// be carried out, 1 for output that failed.
int main(int argc, char** argv) {
    if (!hold_standard_streams()) return 1;
    // A reader that went away is told as a failed write, with a message and status 1, not a
    // silent death by signal after a record that is whole.
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "brindlex: %s\n%s\n", printable(error).c_str(), help_hint());
        return 2;
    }
    // Answered before any path is looked at, so that help and version work even beside a --data
    // folder that is missing.
    if (options.help) return print_or_fail(usage_text(), "help text");
    if (options.version) return print_or_fail(std::string("brindlex ") + BRINDLEX_VERSION + "\n", "version");
    if (!check_paths(options, error)) {
        std::fprintf(stderr, "brindlex: %s\n", printable(error).c_str());
        return 2;
    }
    // The parser takes any two whole numbers up to 65535; whether a video can have that size is
    // settled here. The lossless copy skips this, as its size is fixed.
    if (options.video) {
        const std::string size = video_size_problem(options.video_width, options.video_height);
        if (!size.empty()) {
            std::fprintf(stderr, "brindlex: option --video-size: %s\n%s\n", size.c_str(), help_hint());
            return 2;
        }
    }
    data_directory = options.data_dir;
    if (!options.verify_dir.empty()) return verify_record(options, run_demo);
    if (!options.look_dir.empty()) return write_look(options);
    if (options.bench) return run_benchmark(options);
    if (!options.record_dir.empty()) return run_recording(options);
#ifdef BRINDLEX_HAVE_LIVE
    // A record makes this same check in run_recording; here it is made for the window.
    if (!start_moment(options, seeded_time_of_day(options.timing), error)) {
        std::fprintf(stderr, "brindlex: %s\n", printable(error).c_str());
        return 2;
    }
    // start_moment may have played the run unseen to find its end, so the folder is set again
    // before the window's own run.
    data_directory = options.data_dir;
    // The moments of the run, for seeking in the window and its start: made from the core on the
    // first seek.
    SeekEngine seeker(options.timing.fps, 0, seek_snapshot_every(options.timing.fps), options.timing.escape_at);
    CoreViews views;
    WindowRunOptions window = window_run_options(options);
    // The window gets plain pointers to the seeker and the views; both are locals of main and
    // outlive the call to run_window.
    window.seeker = &seeker;
    window.views = &views;
    return run_window(window, run_demo, prepare_another_run);
#else
    std::fprintf(stderr, "brindlex: this build has no display; use --record OUT\n");
    return 2;
#endif
}
