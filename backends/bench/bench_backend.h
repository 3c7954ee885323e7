#pragma once
// The benchmark's backend: the demo unpaced on virtual time, with no sound and no files. Of each
// frame it keeps a hash of the screen and palette, of the chip writes and the text one hash each, so
// that runs one after another can be shown to be the same run. Times are the running thread's CPU
// time, which other work on a shared core does not inflate; the whole run is timed by the wall clock too.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/vga_adapter.h"
#include "machine/virtual_clock.h"
#include "platform/platform.h"
#include "platform/run_timing.h"

// What one run leaves behind, with the figures of its intro and main scene.
struct BenchRun {
    std::vector<uint64_t> frame_hashes;
    uint64_t chip_hash = 0;  // every write with its virtual time
    uint64_t text_hash = 0;  // the text screen at the end
    int status = 0;
    std::size_t intro_frames = 0, main_frames = 0;
    double intro_s = 0, main_s = 0, whole_s = 0;  // CPU time
    double whole_wall_s = 0;
};

// Empty when `b` is the same run as `a`; else what first differs.
std::string first_difference(const BenchRun& a, const BenchRun& b);

class BenchBackend final : public VgaAdapter, public Keyboard, public SoundChip, public Timer, public RunPhases {
public:
    explicit BenchBackend(uint32_t time_of_day_s);
    // Times `run` with the backend attached, from the call to its return.
    BenchRun run(const std::function<int()>& demo);

    uint8_t read_scan_code() override { return 0; }

    void write(uint8_t reg, uint8_t value) override;

    void install(TickHandler handler) override;
    void remove() override { clock.remove(); }
    void idle() override { clock.advance_to_next_tick(); }
    uint32_t time_of_day() override { return time_of_day_s_; }

    void phase_started(RunPhase phase) override;

private:
    void vga_changed(VgaChange change) override;

    uint32_t time_of_day_s_;
    VirtualClock clock;
    BenchRun current;
    double start_s = 0, music_start_s = 0;
    std::optional<double> credits_start_s;
};

struct BenchOptions {
    int repeat = 5;
    RunTiming timing;  // every run is seeded from the one time of day read at the start
    // Lines of other figures, measured after the runs and printed above the last line.
    std::function<std::vector<std::string>()> more_figures = nullptr;
};

// Runs the demo options.repeat times, each after `prepare` (which returns the core to its start),
// prints the figures and returns the exit status: 1 when a run differs from the first.
int run_bench(const BenchOptions& options, const std::function<void()>& prepare, const std::function<int()>& demo);
