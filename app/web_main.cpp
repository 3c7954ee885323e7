// The browser build's entry. The page passes the hooks of its address (?seed=N&fps=N...) as
// arguments "name=value", or "name" for a hook without a value; hooks it does not know are the
// page's own business and are left alone.
#include <emscripten.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/options.h"
#include "app/parse_number.h"
#include "backends/web/page_calls.h"
#include "backends/web/program_calls.h"
#include "backends/web/web_backend.h"
#include "base/data_files.h"
#include "machine/moment.h"
#include "run/core_state.h"
#include "run/core_views.h"
#include "run/run.h"
#include "run/seek_engine.h"

namespace {

// One hook; false with a one-line message when its value will not do.
bool take_hook(const std::string& hook, WebOptions& web, std::string& start_text, std::string& error) {
    const std::size_t equals = hook.find('=');
    const std::string name = hook.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : hook.substr(equals + 1);
    auto number = [&](auto& target, auto range, const char* what = nullptr) {
        if (parse_number(value, range.low, range.high, target)) return true;
        error = "?" + name + "=" + value + " is not " +
                (what ? what : "a number from " + std::to_string(range.low) + " to " + std::to_string(range.high));
        return false;
    };
    if (name == "seed") {
        web.timing.has_seed = true;
        return number(web.timing.seed, seed_range);
    }
    if (name == "fps") return number(web.timing.fps, fps_range);
    if (name == "volume") return number(web.volume_percent, volume_range);
    if (name == "escape-at") return number(web.timing.escape_at, escape_at_range, "a frame number");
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
    std::string end;
    if (!start_past_end(web.timing.start_at_ns, web.moment_fps(), outline.end_sample, end)) return true;
    error = "?t=" + start_text + " is past the end of the run (" + end + " s)";
    return false;
}

int refuse(const std::string& error) {
    std::fprintf(stderr, "brindlex: %s\n", error.c_str());
    page_run_ended(2, 0, 0, 0);
    return 2;
}

}  // namespace

// The page fetches the files before it calls main, and reads no more of each than the run does.
const char* web_data_files() {
    static const std::string lines = [] {
        std::string text;
        for (const DataFileUse& file : data_files_read())
            text += std::string(file.name) + " " + std::to_string(file.bytes) + "\n";
        return text;
    }();
    return lines.c_str();
}

int main(int argc, char** argv) {
    WebOptions web;
    std::string error, start_text;
    for (int i = 1; i < argc; ++i)
        if (!take_hook(argv[i], web, start_text, error)) return refuse(error);
    // The page has put the data files it fetched here.
    data_directory = "/data";
    web.time_of_day = seeded_time_of_day(web.timing);
    // Paced, the run needs a sliver of the core, whatever code the browser has made of it; a viewer's
    // click is answered at once.
    if (web.timing.fps == 0 && web.no_sound) web.first_frame_not_before_ms = emscripten_get_now() + page_settle_ms;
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
    CoreViews views;
    web.views = &views;
    return run_web(web, run_demo);
}
