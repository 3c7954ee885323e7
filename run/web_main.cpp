// The browser build's entry. The page passes the hooks of its address (?seed=N&fps=N...) as
// arguments "name=value", or "name" for a hook without a value; hooks it does not know are the
// page's own business and are left alone.
#include <emscripten.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "backends/web/web_backend.h"
#include "base/data_files.h"
#include "machine/moment.h"
#include "run/core_state.h"
#include "run/options.h"
#include "run/parse_number.h"
#include "run/run.h"
#include "run/seek_engine.h"

namespace {

// One hook; false with a one-line message when its value will not do.
bool take_hook(const std::string& hook, WebOptions& web, std::string& start_text, std::string& error) {
    const std::size_t equals = hook.find('=');
    const std::string name = hook.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : hook.substr(equals + 1);
    auto number = [&](auto& target, auto low, auto high, const std::string& what) {
        if (parse_number(value, low, high, target)) return true;
        error = "?" + name + "=" + value + " is not " + what;
        return false;
    };
    auto range = [](auto low, auto high) {
        return "a number from " + std::to_string(low) + " to " + std::to_string(high);
    };
    if (name == "seed") {
        web.timing.has_seed = true;
        return number(web.timing.seed, uint16_t{0}, uint16_t{65535}, range(0, 65535));
    }
    if (name == "fps") return number(web.timing.fps, uint32_t{0}, max_fps, range(0, max_fps));
    if (name == "volume") return number(web.volume_percent, 0, 100, range(0, 100));
    if (name == "escape-at")
        return number(web.timing.escape_at, int64_t{0}, int64_t{std::numeric_limits<int32_t>::max()}, "a frame number");
    if (name == "t") {
        uint64_t numerator = 0, denominator = 1;
        if (!parse_seconds(value, numerator, denominator)) {
            error = "?t=" + value + " is not a number of seconds (such as 20 or 20.5)";
            return false;
        }
        web.timing.start_at_ns = numerator * (1'000'000'000 / denominator);
        start_text = value;
    }
    if (name == "mute") web.no_sound = true;
    if (name == "check") web.check = true;
    if (name == "virtual") web.virtual_time = web.no_sound = true;
    return true;
}

// A moment the run never reaches is refused.
bool start_reached(const WebOptions& web, const RunOutline& outline, const std::string& start_text,
                   std::string& error) {
    if (web.timing.start_at_ns == 0) return true;
    const Moment start = moment_at(web.timing.start_at_ns, 1'000'000'000, web.moment_fps());
    if (start.sample < outline.end_sample) return true;
    char end[32];
    std::snprintf(end, sizeof end, "%.3f", static_cast<double>(outline.end_sample) / opl2_sample_rate_hz);
    error = "?t=" + start_text + " is past the end of the run (" + end + " s)";
    return false;
}

int refuse(const std::string& error) {
    std::fprintf(stderr, "brindlex: %s\n", error.c_str());
    EM_ASM({ BrindlexPage.ended(2, 0, 0, 0); });
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    WebOptions web;
    std::string error, start_text;
    for (int i = 1; i < argc; ++i)
        if (!take_hook(argv[i], web, start_text, error)) return refuse(error);
    // The page has put the data files it fetched here.
    data_directory = "/data";
    web.time_of_day = seeded_time_of_day(web.timing);
    // Paced, the run needs a sliver of the core, whatever code the browser has made of it.
    if (web.timing.fps == 0) web.first_frame_not_before_ms = emscripten_get_now() + page_settle_ms;
    // The run's moments, outlined once unseen before it is shown: the timeline's phases, and seeks.
    SeekEngine seeker(web.moment_fps(), web.time_of_day, seek_snapshot_every(web.moment_fps()), web.timing.escape_at);
    const double scan_started_ms = emscripten_get_now();
    const RunOutline& outline = seeker.outline();
    std::printf("brindlex: the run outlined for seeking in %.0f ms (%zu snapshots, %.1f MB)\n",
                emscripten_get_now() - scan_started_ms, seeker.snapshot_count(),
                static_cast<double>(seeker.snapshot_bytes()) / 1e6);
    if (!start_reached(web, outline, start_text, error)) return refuse(error);
    reset_core_state();
    data_directory = "/data";
    web.seeker = &seeker;
    return run_web(web, run_demo);
}
