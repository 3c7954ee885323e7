// Picks a backend from the command line and runs the demo on it.
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/record/record_backend.h"
#include "run/options.h"
#include "run/run.h"
#ifdef BRINDLEX_HAVE_LIVE
#include "platform/sdl/live_backend.h"
#endif

static uint32_t seed_time(const Options& options) {
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    return options.has_seed ? ((now & 0xFFFF0000u) | options.seed) : now;
}

static int run_recording(const Options& options) {
    RecordOptions record;
    record.out_dir = options.record_dir;
    record.fps = options.fps;
    record.escape_at = options.escape_at;
    record.time_of_day = seed_time(options);
    RecordBackend backend(record);
    std::string error;
    if (!backend.open(error)) {
        std::fprintf(stderr, "brindlex: cannot record into %s\n", error.c_str());
        return 2;
    }
    backend.attach();
    const int status = run_demo();
    if (!backend.finish(error)) {
        std::fprintf(stderr, "brindlex: recording incomplete: %s\n", error.c_str());
        return 1;
    }
    return status;
}

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "brindlex: %s\n%s", error.c_str(), usage_text());
        return 2;
    }
    if (options.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("brindlex %s\n", BRINDLEX_VERSION);
        return 0;
    }
    data_directory = options.data_dir;
    if (!options.record_dir.empty()) return run_recording(options);
#ifdef BRINDLEX_HAVE_LIVE
    return run_live(options);
#else
    std::fprintf(stderr, "brindlex: this build has no display; use --record OUT\n");
    return 2;
#endif
}
