/*
 * Runs the demo several times headless and unpaced, checks that the runs agree and prints how fast
 * they were. For each repeat run_bench calls prepare, then BenchBackend::run, which attaches the
 * backend and calls the demo. While the demo runs, the backend's callbacks fill the shared
 * `current` with frame and chip hashes and the times at which phases begin. Each result is
 * compared with the first, and figures are printed only when every run ended with status 0 and
 * matched.
 */
#include "backends/bench/bench_backend.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "formats/frame_hash.h"

namespace {

// CPU time of the calling thread alone: waiting, and work done on other threads, is not counted.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Sorts its own copy, so the caller's order stays. Needs at least one value; an even count
// averages the middle two, so 10, 20, 30, 50 gives 25.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Spread {
    double median, min, max;
};

// Frames per second of each run, from its frame count and seconds.
Spread fps_of(const std::vector<BenchRun>& runs, std::size_t BenchRun::*frames, double BenchRun::*seconds) {
    std::vector<double> fps;
    // A run with no time in the phase counts as 0 fps rather than dividing by zero.
    for (const BenchRun& r : runs) fps.push_back(r.*seconds > 0 ? static_cast<double>(r.*frames) / r.*seconds : 0);
    return {median(fps), *std::min_element(fps.begin(), fps.end()), *std::max_element(fps.begin(), fps.end())};
}

std::size_t whole_frames(const BenchRun& r) { return r.frame_hashes.size(); }

void print_figures(const std::vector<BenchRun>& runs, const std::vector<std::string>& more) {
    // The first run's total stands for all, as run_bench stops at a run with another frame count.
    const BenchRun& first = runs.front();
    std::printf(
        "brindlex --bench: %zu runs of %zu frames (intro %zu, main scene %zu), unpaced, no sound; "
        "per second of CPU time\n",
        runs.size(), whole_frames(first), first.intro_frames, first.main_frames);
    const Spread intro = fps_of(runs, &BenchRun::intro_frames, &BenchRun::intro_s);
    const Spread main_scene = fps_of(runs, &BenchRun::main_frames, &BenchRun::main_s);
    const auto whole_fps = [&](double BenchRun::*seconds) {
        std::vector<double> fps;
        for (const BenchRun& r : runs) fps.push_back(static_cast<double>(whole_frames(r)) / (r.*seconds));
        return Spread{median(fps), *std::min_element(fps.begin(), fps.end()),
                      *std::max_element(fps.begin(), fps.end())};
    };
    const Spread whole = whole_fps(&BenchRun::whole_s);
    const auto line = [](const char* name, const Spread& s) {
        std::printf("%-11s %8.0f fps median, min %.0f, max %.0f\n", name, s.median, s.min, s.max);
    };
    line(phase_name(RunPhase::intro), intro);
    line(phase_name(RunPhase::main_scene), main_scene);
    // The escapes are the UTF-8 micro sign; the "s" after them is no hex digit, so it ends the
    // escape. A median of 2000 fps prints 500.0.
    std::printf("%-11s %8.1f \xC2\xB5s per frame, median\n", phase_name(RunPhase::main_scene),
                main_scene.median > 0 ? 1e6 / main_scene.median : 0);
    line("whole run", whole);
    line("wall clock", whole_fps(&BenchRun::whole_wall_s));
    for (const std::string& text : more) std::printf("%s\n", text.c_str());
    std::printf("whole run: %.0f fps (median of %zu)\n", whole.median, runs.size());
}

}  // namespace

// Frames go first, so the earliest one that differs is named; `a` is the reference. Timings are
// left out, as they vary between equal runs.
std::string first_difference(const BenchRun& a, const BenchRun& b) {
    const std::size_t common = std::min(a.frame_hashes.size(), b.frame_hashes.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a.frame_hashes[i] != b.frame_hashes[i]) return "frame " + std::to_string(i) + " differs";
    if (a.frame_hashes.size() != b.frame_hashes.size())
        return std::to_string(b.frame_hashes.size()) + " frames instead of " + std::to_string(a.frame_hashes.size());
    if (a.chip_hash != b.chip_hash) return "the chip writes differ";
    if (a.text_hash != b.text_hash) return "the text differs";
    if (a.status != b.status) return "the exit status differs";
    return "";
}

BenchBackend::BenchBackend(uint32_t time_of_day_s) : time_of_day_s_(time_of_day_s) {}

BenchRun BenchBackend::run(const std::function<int()>& demo) {
    current = BenchRun{};
    current.frame_hashes.reserve(4096);
    // The chip hash takes in clock.now, so every run has to start from the same time.
    clock = VirtualClock{};
    // A value left from the previous run would make one that never reaches the credits skip its
    // main_frames below.
    credits_start_s.reset();
    const PlatformAttachment attachment(*this);
    const auto wall_start = std::chrono::steady_clock::now();
    start_s = music_start_s = cpu_seconds();
    current.status = demo();
    current.whole_s = cpu_seconds() - start_s;
    current.whole_wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    current.text_hash = hash64(&text.cells, sizeof text.cells, 0);
    if (!credits_start_s) current.main_frames = current.frame_hashes.size() - current.intro_frames;
    return current;
}

// Credits frames count only towards the whole run. With 600 frames hashed when the main scene
// starts and 3600 at the credits, main_frames is 3000.
void BenchBackend::phase_started(RunPhase phase) {
    if (phase == RunPhase::main_scene) {
        music_start_s = cpu_seconds();
        current.intro_s = music_start_s - start_s;
        current.intro_frames = current.frame_hashes.size();
    } else if (phase == RunPhase::credits) {
        credits_start_s = cpu_seconds();
        current.main_s = *credits_start_s - music_start_s;
        current.main_frames = current.frame_hashes.size() - current.intro_frames;
    }
}

void BenchBackend::vga_changed(VgaChange change) {
    if (change != VgaChange::frame_presented) return;
    // Hashing happens inside the timed span, so its cost is part of the figures.
    current.frame_hashes.push_back(frame_hash(vram.data(), vram.size(), dac.data(), dac.size()));
    clock.advance_frame();
}

void BenchBackend::write(uint8_t reg, uint8_t value) {
    // Register 0x20 with value 0x11 packs to 0x2011. Chaining the previous hash makes order count,
    // and the clock makes the moment count.
    const uint64_t write[2] = {clock.now, uint64_t{reg} << 8 | value};
    current.chip_hash = hash64(write, sizeof write, current.chip_hash);
}

void BenchBackend::install(TickHandler handler) { clock.install(handler); }

// Preparation stays outside the timing. options.repeat must be at least 1, since the figures read
// the first run.
int run_bench(const BenchOptions& options, const std::function<void()>& prepare, const std::function<int()>& demo) {
    BenchBackend backend(seeded_time_of_day(options.timing));
    std::vector<BenchRun> runs;
    for (int i = 0; i < options.repeat; ++i) {
        prepare();
        runs.push_back(backend.run(demo));
        if (runs.back().status != 0) {
            std::fprintf(stderr, "brindlex: --bench: run %d ended with status %d\n", i + 1, runs.back().status);
            return runs.back().status;
        }
        const std::string difference = first_difference(runs.front(), runs.back());
        if (!difference.empty()) {
            std::fprintf(stderr, "brindlex: --bench: run %d is not the same as run 1: %s\n", i + 1, difference.c_str());
            return 1;
        }
    }
    print_figures(runs, options.more_figures ? options.more_figures() : std::vector<std::string>{});
    return 0;
}
