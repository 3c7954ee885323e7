// Picks a backend from the command line and runs the demo on it.
#include <cstdio>
#include <string>

#include "platform/record/record_backend.h"
#include "run/options.h"
#include "platform/data_files.h"
#include "platform/time_of_day.h"
#include "run/run.h"
#ifdef BRINDLEX_HAVE_LIVE
#include "platform/sdl/live_backend.h"
#endif

// The seed goes in already turned into a time of day here, while live_options hands has_seed and
// seed on as they are.
static int run_recording(const Options& options) {
    RecordOptions record;
    record.out_dir = options.record_dir;
    record.overwrite = options.overwrite;
    record.fps = options.fps;
    record.escape_at = options.escape_at;
    record.time_of_day = seeded_time_of_day(options.has_seed, options.seed);
    return record_demo(record, run_demo);
}

#ifdef BRINDLEX_HAVE_LIVE
static LiveOptions live_options(const Options& options) {
    LiveOptions live;
    live.fps = options.fps;
    live.escape_at = options.escape_at;
    live.has_seed = options.has_seed;
    live.seed = options.seed;
    live.fullscreen = options.fullscreen;
    live.scale = options.scale;
    live.square_pixels = options.square_pixels;
    live.no_sound = options.no_sound;
    live.stats = options.stats;
    return live;
}
#endif

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "brindlex: %s\n%s", error.c_str(), usage_text());
        return 2;
    }
    // Looked at only once the whole line has parsed, so --help beside an unknown option still ends
    // with status 2. Help wins over --version when both are given.
    if (options.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("brindlex %s\n", BRINDLEX_VERSION);
        return 0;
    }
    // Must be set before the branches below, as both lead to run_demo, which reads the data files.
    data_directory = options.data_dir;
    // Recording wins over the display even where both are built in; options such as --scale and
    // --stats are then accepted but not passed on.
    if (!options.record_dir.empty()) return run_recording(options);
#ifdef BRINDLEX_HAVE_LIVE
    return run_live(live_options(options), run_demo);
#else
    std::fprintf(stderr, "brindlex: this build has no display; use --record OUT\n");
    return 2;
#endif
}
