#pragma once
// The command line. With no arguments the demo runs as it always did; options only add.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/run_timing.h"

struct Options {
    std::string data_dir;    // --data DIR
    RunTiming timing;        // --seed N, --fps N, --escape-at N
    std::string record_dir;  // --record OUT: headless, virtual time
    std::string verify_dir;  // --verify OUT: the record in OUT checked and made again
    bool overwrite = false;  // --overwrite: an earlier record under OUT is replaced when the new one is whole
    bool has_fps = false;
    bool video = false;  // --video: OUT/brindlex.mp4
    bool has_video_size = false;
    int video_width = 1600;  // --video-size WxH
    int video_height = 1200;
    std::string video_quality = "standard";  // --video-quality standard|lossless (OUT/brindlex.mkv)
    bool no_frames = false;                  // --no-frames: no OUT/frames/*.png
    bool quiet = false;                      // --quiet: no progress line, no summary
    std::string start_at;                    // --start-at T as given; timing.start_at_ns holds it
    std::string stop_at;                     // --stop-at T as given
    uint64_t stop_at_ns = 0;
    uint32_t video_fps = 0;   // --video-fps N; 0: the run's own
    std::string look_at;                     // --look T OUT: T as given, look_at_ns exactly
    uint64_t look_at_ns = 0;
    std::string look_dir;     // ... and OUT
    bool fullscreen = false;  // live only
    uint32_t scale = 0;       // --scale N: window of 320N x 240N (0: the default 960 x 720)
    bool square_pixels = false;
    bool no_sound = false;
    bool stats = false;  // live: frame rate, audio and CPU figures on exit
    bool bench = false;  // --bench: whole runs unpaced and headless, timed
    bool has_repeat = false;
    int repeat = 5;                 // --repeat N: runs in one --bench
    int volume = 100;               // --volume 0..100 (live)
    bool loop = false;              // --loop: the demo again after the credits
    std::string shots_dir;          // --shots DIR: where screenshots go (live)
    std::string scaling = "sharp";  // --scaling nearest|sharp
    bool help = false;
    bool version = false;
};

// The fastest run asked for; a record needs at least 1 frame per second.
constexpr uint32_t max_fps = 10000;
// Players and sites take up to this; beyond it a video is of no use.
constexpr uint32_t max_video_fps = 240;

// What the command line and the page's address both take.
template <typename T>
struct OptionRange {
    T low, high;
};
constexpr OptionRange<uint16_t> seed_range{0, 65535};
constexpr OptionRange<uint32_t> fps_range{0, max_fps};
constexpr OptionRange<int> volume_range{0, 100};
constexpr OptionRange<int64_t> escape_at_range{0, std::numeric_limits<int32_t>::max()};

// True when a start at start_at_ns, on the clock of `fps`, is at or after end_sample, the run's end
// (unbroken_run_end_sample): the run never gets there. end_seconds then says where the end is, "%.3f".
bool start_past_end(uint64_t start_at_ns, uint64_t fps, uint64_t end_sample, std::string& end_seconds);
// What a moment past the end is told, for every option that names one.
std::string past_the_end(const char* option, const std::string& given, uint64_t end_sample, uint64_t fps);

// False with a one-line message (naming the option) for anything it cannot take.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);
// What the parse cannot see: the folders the options name. False with a one-line message.
bool check_paths(const Options& options, std::string& error);
std::string usage_text();
// The hint printed under a command-line error.
const char* help_hint();
