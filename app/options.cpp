/*
 * Turns the command line into an Options, or into a message saying why it cannot be used. declare
 * is the one list of options: parse_options runs it to fill the caller's Options, and usage_text
 * runs it again on a throwaway one just to collect the help. After CLI11 has read the values,
 * leftover arguments are refused and check_modes rejects combinations that make no sense together.
 * Values are written as they are read, so after a failure the Options may be half filled and
 * should not be used. check_paths is a separate later step because it looks at the file system.
 */
#include "app/options.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/parse_number.h"
#include "base/suggest.h"
#include "machine/moment.h"

namespace {

// One entry for each declared option, in the order of declaration. The help text prints shown and
// text, while the error messages and the suggestions for misspelt options work from name and
// needs.
struct OptionHelp {
    std::string shown;  // "--seed N"
    std::string text;   // lines after the first are indented under it
    std::string name;   // the long name, as messages give it
    std::string needs;  // what a missing or bad value should have been
};

// Takes what follows the last comma, so the long name has to be declared last: "-h,--help" gives
// "--help", and a lone "--seed" comes back whole.
std::string long_name(const std::string& names) {
    const std::size_t comma = names.rfind(',');
    return comma == std::string::npos ? names : names.substr(comma + 1);
}

// Puts a space after each comma, "-h,--help" becoming "-h, --help". The step of 2 passes the comma
// and space just written; without it the same comma would be found again forever.
std::string shown_names(std::string names) {
    for (std::size_t at = 0; (at = names.find(',', at)) != std::string::npos; at += 2) names.replace(at, 1, ", ");
    return names;
}

// Declares each option on the parser and in the help text at once, so that a new option is one line.
class OptionTable {
public:
    // Only a reference to the parser is kept, so the parser must outlive the table.
    explicit OptionTable(CLI::App& app) : app_(app) {}

    // A flag takes no value, hence the empty needs. CLI11 writes straight into target, which must
    // still exist when the parser runs.
    void flag(const char* names, bool& target, const char* text) {
        app_.add_flag(names, target);
        help_.push_back({shown_names(names), text, long_name(names), ""});
        // Splits the names at the commas so that is_flag knows the short ones too: "-h,--help"
        // stores "-h", goes on with "--help", stores that, and ends on an empty rest.
        for (std::string rest = names; !rest.empty();) {
            const std::size_t comma = rest.find(',');
            flags_.push_back(rest.substr(0, comma));
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
    }

    template <typename T>
    void number(const char* names, const char* value, T& target, T low, T high, const char* text, bool* given = nullptr,
                const char* needs = nullptr) {
        // The wording of a bad value gives the range, as in "a number from 1 to 1000" for
        // --repeat, unless the caller passes its own in needs.
        const std::string name = long_name(names);
        const std::string what = needs ? needs : "a number from " + std::to_string(low) + " to " + std::to_string(high);
        // This lambda runs during app.parse, after number has returned, so name and what are
        // copied into it. target is held by reference and given as a pointer, and both must live
        // until then.
        app_.add_option_function<std::string>(names, [&target, low, high, given, name, what](const std::string& v) {
            if (!parse_number(v, low, high, target)) throw CLI::ValidationError(bad_value(name, v, what));
            // Set only once the value has been accepted. It lets a caller tell an option given its
            // default value from one not given at all.
            if (given) *given = true;
        });
        help_.push_back({shown_names(names) + " " + value, text, name, needs ? needs : "a number"});
    }

    // Seconds with up to nine decimals, kept exactly in nanoseconds.
    void seconds(const char* names, const char* value, std::string& given, uint64_t& target_ns, const char* text) {
        // Two results are kept: the nanoseconds for arithmetic, and the text as typed so that
        // later messages repeat the user's own words. An empty text also marks the option as not
        // given.
        const std::string name = long_name(names);
        app_.add_option_function<std::string>(names, [&given, &target_ns, name](const std::string& v) {
            if (!parse_seconds_ns(v, target_ns))
                throw CLI::ValidationError(bad_value(name, v, "a time in seconds such as 20 or 12.5"));
            given = v;
        });
        help_.push_back({shown_names(names) + " " + value, text, name, "a time in seconds"});
    }

    // A moment and a folder: "--look T OUT".
    void moment_and_folder(const char* names, const char* value, std::string& given, uint64_t& target_ns,
                           std::string& folder, const char* text) {
        const std::string name = long_name(names);
        app_.add_option_function<std::vector<std::string>>(
                names,
                [&given, &target_ns, &folder, name](const std::vector<std::string>& v) {
                    // Checked before v[0] and v[1] are read. For "--look 20 views" they are "20"
                    // and "views".
                    if (v.size() != 2)
                        throw CLI::ValidationError("option " + name +
                                                   " needs a time in seconds and an output directory");
                    if (!parse_seconds_ns(v[0], target_ns))
                        throw CLI::ValidationError(bad_value(name, v[0], "a time in seconds such as 20 or 12.5"));
                    // An empty name must not get through: elsewhere an empty look_dir means that
                    // --look was not given, so the request would be silently dropped.
                    if (v[1].empty()) throw CLI::ValidationError(bad_value(name, v[1], "an output directory"));
                    given = v[0];
                    folder = v[1];
                })
            ->expected(2);
        help_.push_back({shown_names(names) + " " + value, text, name, "a time in seconds and an output directory"});
    }

    void text(const char* names, const char* value, std::string& target, const char* needs, const char* text) {
        const std::string name = long_name(names);
        // Copied into a string because the lambda keeps it until the parser runs.
        const std::string what = needs;
        app_.add_option_function<std::string>(names, [&target, name, what](const std::string& v) {
            // Refused because an empty string is how the rest of the program sees that the option
            // is absent.
            if (v.empty()) throw CLI::ValidationError(bad_value(name, v, what));
            target = v;
        });
        help_.push_back({shown_names(names) + " " + value, text, name, needs});
    }

    // WIDTHxHEIGHT, each a whole number; what sizes a video takes is the encoder's to say.
    void size(const char* names, const char* value, int& width, int& height, bool& given, const char* text) {
        const std::string name = long_name(names);
        app_.add_option_function<std::string>(names, [&width, &height, &given, name](const std::string& v) {
            // For "960x720" the x is at 3, so the width is read from "960" and the height from
            // "720". A value without a lower-case x is refused. The limits only bound the numbers;
            // main checks later whether a video can have that size.
            const std::size_t x = v.find('x');
            if (x == std::string::npos || !parse_number(v.substr(0, x), 1, 65535, width) ||
                !parse_number(v.substr(x + 1), 1, 65535, height))
                throw CLI::ValidationError(bad_value(name, v, "a size such as 960x720"));
            given = true;
        });
        help_.push_back({shown_names(names) + " " + value, text, name, "a size such as 960x720"});
    }

    void choice(const char* names, const char* value, std::string& target, std::vector<std::string> allowed,
                const char* text) {
        // The list of allowed words is also the message: for --scaling, what becomes "one of sharp
        // nearest". The match is exact, so case counts.
        const std::string name = long_name(names);
        std::string what = "one of";
        for (const std::string& a : allowed) what += " " + a;
        app_.add_option_function<std::string>(names, [&target, allowed, name, what](const std::string& v) {
            if (std::find(allowed.begin(), allowed.end(), v) == allowed.end())
                throw CLI::ValidationError(bad_value(name, v, what));
            target = v;
        });
        help_.push_back({shown_names(names) + " " + value, text, name, what});
    }

    const std::vector<OptionHelp>& help() const { return help_; }
    bool is_flag(const std::string& name) const {
        return std::find(flags_.begin(), flags_.end(), name) != flags_.end();
    }

    // Gives messages such as "option --scale: '20' is not a number from 1 to 16". Throughout, what
    // must read on from "is not".
    static std::string bad_value(const std::string& name, const std::string& value, const std::string& what) {
        return "option " + name + ": '" + value + "' is not " + what;
    }

private:
    CLI::App& app_;
    std::vector<OptionHelp> help_;
    std::vector<std::string> flags_;  // every name of every flag, "-h" and "--help" alike
};

// The order here is the order of the help text. Every target is a field of options, which must
// stay in place until parsing is over. An option that serves one way of running alone also needs a
// row in mode_options, or it would be accepted and ignored elsewhere.
void declare(OptionTable& o, Options& options) {
    o.text("--data", "DIR", options.data_dir, "a directory",
           "read brindlex.d00 and brindlex.d01 from DIR\n(default: the current directory, then the shipped data)");
    // has_seed is needed because 0 is a seed like the others and cannot stand for "none given".
    o.number<uint16_t>("--seed", "N", options.timing.seed, seed_range.low, seed_range.high,
                       "use N (0-65535) as the random seed instead of the time", &options.timing.has_seed);
    o.text(
        "--record", "OUT", options.record_dir, "an output directory",
        "run headless on virtual time; write OUT/frames/*.png, OUT/credits.txt,\nOUT/credits.png, OUT/music.wav, "
        "OUT/music.dro, OUT/README.txt, OUT/record.json\n(every file's SHA-256) and OUT/SHA256SUMS (for sha256sum -c)");
    o.text("--verify", "OUT", options.verify_dir, "a record's folder",
           "check the record in OUT: every file against OUT/record.json, then the demo\nrun again with its "
           "options on its data (or --data DIR), compared byte for byte");
    o.moment_and_folder("--look", "T OUT", options.look_at, options.look_at_ns, options.look_dir,
                        "write the views of the moment T (as --start-at counts it) into OUT:\n"
                        "palette.png, texture.png, depth.png, mesh.png, frame.png, chip.txt, tracker.txt");
    o.flag("--overwrite", options.overwrite, "replace an earlier record in OUT once the new one is whole");
    o.flag("--video", options.video, "also write OUT/brindlex.mp4 (H.264 and AAC), ready to share");
    o.size("--video-size", "WxH", options.video_width, options.video_height, options.has_video_size,
           "the video's size: even, from 320x200 to 3840x2160 (default 1600x1200);\n1920x1080 and 3840x2160 "
           "are the sizes video sites want");
    // The range starts at 1, which leaves 0 free to mean that no video rate was given; check_modes
    // relies on that.
    o.number<uint32_t>("--video-fps", "N", options.video_fps, 1, max_video_fps,
                       "the video's frames per second (1-240; default: --fps, 70), e.g.\n60, 50 or 30; each frame "
                       "shows what is on screen at its time");
    o.choice("--video-quality", "Q", options.video_quality, {"standard", "lossless"},
             "standard (default): the MP4 to share; lossless: OUT/brindlex.mkv instead,\nFFV1 and FLAC in Matroska, "
             "decoding to the frames and music.wav exactly");
    o.flag("--no-frames", options.no_frames, "leave out OUT/frames/*.png");
    o.flag("--quiet", options.quiet, "no progress line and no summary while recording");
    // 0 is a real value here, for a live run without pacing, so has_fps records whether the option
    // was used.
    o.number<uint32_t>("--fps", "N", options.timing.fps, fps_range.low, fps_range.high,
                       "frames per second (default 70; live: 0 runs unpaced)", &options.has_fps);
    // No marker is passed: elsewhere a value of 0 or more is what says that an Esc was asked for.
    o.number<int64_t>("--escape-at", "N", options.timing.escape_at, escape_at_range.low, escape_at_range.high,
                      "hold Esc down from the N-th frame on (counted from 0)", nullptr, "a frame number");
    o.seconds("--start-at", "T", options.start_at, options.timing.start_at_ns,
              "start at T seconds (decimals allowed), as the whole run stands there");
    o.seconds("--stop-at", "T", options.stop_at, options.stop_at_ns,
              "end the record at T seconds (decimals allowed); with --start-at, a clip");
    o.flag("--fullscreen", options.fullscreen, "start in fullscreen (Alt+Enter or F11 toggle it)");
    o.number<uint32_t>("--scale", "N", options.scale, 1, 16, "window of 320N x 240N pixels (default 960 x 720)");
    o.flag("--square-pixels", options.square_pixels, "show 320 x 200 unstretched instead of in 4:3");
    o.flag("--no-sound", options.no_sound, "run without an audio device");
    o.flag("--stats", options.stats, "print frame rate, audio and CPU figures when the window closes");
    o.flag("--bench", options.bench,
           "run the whole demo unpaced with no display, sound or files,\ncheck that every run gives the same "
           "frames, print frames per second");
    o.number<int>("--repeat", "N", options.repeat, 1, 1000, "runs for --bench (1-1000, default 5)",
                  &options.has_repeat);
    o.number<int>("--volume", "N", options.volume, volume_range.low, volume_range.high,
                  "start at volume N percent (default 100; + - M change it)");
    o.flag("--loop", options.loop,
           "run the demo again after the credits, with a new seed each time,\n"
           "until Esc in the credits or the window closes");
    o.text("--shots", "DIR", options.shots_dir, "a directory",
           "save screenshots (F12) in DIR (default: the current directory)");
    o.choice("--scaling", "MODE", options.scaling, {"sharp", "nearest"},
             "sharp (default): whole pixel multiples, then smoothed to the window;\nnearest: nearest neighbour only");
    o.flag("-h,--help", options.help, "show this text");
    o.flag("-v,--version", options.version, "show the version");
}

// Has to run before declare. CLI11 hands its option defaults to options as they are added, and its
// built-in help flag must be gone before "-h,--help" can be declared as an ordinary flag.
void configure(CLI::App& app) {
    app.set_help_flag();
    // Unknown arguments come back to us, for a message that can suggest the option meant.
    app.allow_extras();
    // As before: an option given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// The candidates from which unexpected picks its suggestion; short names are not among them.
std::vector<std::string> long_names(const std::vector<OptionHelp>& help) {
    std::vector<std::string> names;
    for (const OptionHelp& h : help) names.push_back(h.name);
    return names;
}

// CLI11 words a missing value its own way ("--seed: 1 required TEXT missing"); say it as for any other fault.
// Our own checks throw ValidationError with the whole message; whatever else CLI11 finds is said our way.
std::string reworded(const CLI::ParseError& e, const std::vector<OptionHelp>& help) {
    const std::string message = e.what();
    // Tested first, since these messages are already complete and must pass through unchanged.
    if (dynamic_cast<const CLI::ValidationError*>(&e)) return message;
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // CLI11 puts the option's name before the first colon. From "--seed: 1 required TEXT
        // missing" this takes "--seed", finds its entry and answers "option --seed needs a
        // number". A name that is not in the list falls through to the search below.
        const std::string name = message.substr(0, message.find(':'));
        for (const OptionHelp& h : help)
            if (h.name == name) return "option " + name + " needs " + h.needs;
    }
    for (const OptionHelp& h : help)
        if (message.find(h.name) != std::string::npos) return "option " + h.name + " cannot be read as given";
    return "the options cannot be read as given";
}

std::string unexpected(const std::string& arg, const std::vector<OptionHelp>& help) {
    // A word without a leading dash, or a dash alone, cannot be a misspelt option, so no
    // suggestion is looked for.
    if (arg.size() < 2 || arg[0] != '-') return "unexpected argument '" + arg + "'";
    // Cut at the equals sign so that the value does not disturb the comparison: "--sede=5" is
    // looked up as "--sede".
    const std::string name = arg.substr(0, arg.find('='));
    const std::string meant = nearest_option(name, long_names(help));
    return "unknown option " + name + (meant.empty() ? "" : "; did you mean " + meant + "?");
}

// One line for each way of running, as help2man reads them ("Usage:", then "   or:"): they become the
// man page's synopsis. The options follow, each saying what it is for.
std::string usage_lines() {
    const char* const ways[] = {"[OPTION]...", "--record OUT [OPTION]...", "--verify OUT [--data DIR]",
                                "--look T OUT [OPTION]...", "--bench [OPTION]..."};
    std::string text;
    for (const char* way : ways) text += std::string(text.empty() ? "Usage:" : "   or:") + " brindlex " + way + "\n";
    return text + "\n";
}

// A flag given a value ("--help=foo", "-h=3"): CLI11 would try to read it as true or false.
std::string flag_with_value(int argc, const char* const* argv, const OptionTable& table) {
    // Starts at 1 to pass over the program's name. Only names declared as flags are refused, so
    // "--seed=5" goes through to the parser.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // What follows "--" is not an option and is left for parse_options to report.
        if (arg == "--") break;
        const std::size_t equals = arg.find('=');
        if (arg.size() < 2 || arg[0] != '-' || equals == std::string::npos) continue;
        const std::string name = arg.substr(0, equals);
        if (table.is_flag(name)) return "option " + name + " takes no value";
    }
    return "";
}

// Each option belongs to one way of running, or to all: given to another it would do nothing.
enum class Mode { window, record, bench, look };

// name must be a declared long name: app.count throws for one the parser does not know, and
// check_modes runs outside the try block in parse_options.
struct OptionMode {
    const char* name;
    Mode mode;
};

// Options missing from this table either serve several ways of running, like --seed and --data, or
// have checks of their own in check_modes, like --fps and --start-at. The order decides which of
// several misplaced options is reported first.
constexpr OptionMode mode_options[] = {
    {"--volume", Mode::window},        {"--scale", Mode::window},     {"--fullscreen", Mode::window},
    {"--no-sound", Mode::window},      {"--scaling", Mode::window},   {"--loop", Mode::window},
    {"--shots", Mode::window},         {"--stats", Mode::window},     {"--square-pixels", Mode::window},
    {"--overwrite", Mode::record},     {"--video", Mode::record},     {"--video-size", Mode::record},
    {"--video-quality", Mode::record}, {"--no-frames", Mode::record}, {"--quiet", Mode::record},
    {"--repeat", Mode::bench},         {"--stop-at", Mode::record},   {"--video-fps", Mode::record},
};

// Returns the message for the first option given that belongs to another way of running, or an
// empty string. With no other way chosen the mode is window.
std::string mode_problem(const CLI::App& app, Mode mode) {
    // Used only in the message for window options, which cannot come up when the mode is window
    // itself, so the three names are enough.
    const char* chosen = mode == Mode::record ? "--record" : mode == Mode::look ? "--look" : "--bench";
    for (const OptionMode& o : mode_options) {
        if (o.mode == mode || app.count(o.name) == 0) continue;
        const std::string name = o.name;
        // The switch is on the mode the option belongs to, not the one chosen, so the message says
        // what the option would need. No row has Mode::look; its case keeps the switch complete.
        switch (o.mode) {
        case Mode::window: return "option " + name + " is for the window: it does nothing with " + chosen;
        case Mode::record: return "option " + name + " needs --record OUT";
        case Mode::bench: return "option " + name + " needs --bench";
        case Mode::look: return "option " + name + " needs --look T OUT";
        }
    }
    return "";
}

// Stops at the first problem and leaves its message in error. The order matters: later checks
// count on the earlier ones having settled the mode and ruled out clashes.
bool check_modes(const CLI::App& app, const Options& options, std::string& error) {
    // Goes through everything the parser was given instead of using mode_options, because --verify
    // shuts out even options that serve several ways of running. check_lname wants names without
    // their dashes.
    if (!options.verify_dir.empty())
        for (const CLI::Option* o : app.get_options())
            if (o->count() > 0 && !o->check_lname("verify") && !o->check_lname("data") && !o->check_lname("help") &&
                !o->check_lname("version")) {
                error = "option --verify takes only --data: " + long_name(o->get_name()) +
                        " and the other options are the record's own";
                return false;
            }
    const bool look = !options.look_dir.empty();
    if (look && (options.bench || !options.record_dir.empty())) {
        error = std::string("option --look writes the views alone: drop ") + (options.bench ? "--bench" : "--record");
        return false;
    }
    // --look beside --bench or --record has been refused above, and --bench beside --record is
    // refused just below, so past that point one mode describes the whole request.
    const Mode mode = options.bench                 ? Mode::bench
                      : look                        ? Mode::look
                      : !options.record_dir.empty() ? Mode::record
                                                    : Mode::window;
    if (options.bench && (!options.record_dir.empty() || options.has_fps || options.timing.escape_at >= 0)) {
        error = "option --bench runs unpaced without Esc and writes nothing: drop --record, --fps and --escape-at";
        return false;
    }
    // Empties error when nothing is wrong.
    error = mode_problem(app, mode);
    if (!error.empty()) return false;
    // Comes before the next check, which would otherwise answer "--video-quality lossless
    // --video-size 960x720" by asking for --video, and adding that would not help.
    if (options.video_quality == "lossless" && options.has_video_size) {
        error = "option --video-size: the lossless copy has one size, 720x400";
        return false;
    }
    if (options.has_video_size && !options.video) {
        error = "option --video-size needs --video";
        return false;
    }
    // Lossless quality makes a video without --video, so either one justifies a video rate.
    if (options.video_fps > 0 && !options.video && options.video_quality != "lossless") {
        error = "option --video-fps needs --video or --video-quality lossless";
        return false;
    }
    // This compares plain times. run_recording later compares frames, which also catches a stop
    // that is later but falls on the same frame. With no --start-at the start is 0, so "--stop-at
    // 0" is refused here.
    if (!options.stop_at.empty() && options.stop_at_ns <= options.timing.start_at_ns) {
        error = "option --stop-at: " + options.stop_at + " s is not after --start-at " +
                (options.start_at.empty() ? "0" : options.start_at) + " s";
        return false;
    }
    // --bench plays the whole demo and --look has its own T, so neither has a use for a start.
    if ((mode == Mode::bench || mode == Mode::look) && options.timing.start_at_ns > 0) {
        error = std::string("option --start-at is for a record or the window: it does nothing with ") +
                (mode == Mode::bench ? "--bench" : "--look, whose T is the moment");
        return false;
    }
    if (mode == Mode::window && options.timing.start_at_ns > 0 && options.timing.fps == 0) {
        error = "option --start-at: moments are counted at a frame rate; the window has none with --fps 0";
        return false;
    }
    // The window seeks in the run with its Esc; a record's moments are those of the run before it.
    if (mode == Mode::record && options.timing.start_at_ns > 0 && options.timing.escape_at >= 0 &&
        options.timing.fps > 0) {
        // fps is known to be above 0 from the condition above, which is needed because a record at
        // 0 frames per second is refused only further down.
        const Moment start = moment_at(options.timing.start_at_ns, 1'000'000'000, options.timing.fps);
        // The cast is sound because escape_at was found to be 0 or more. If the start falls on
        // frame 700, Esc at 699 is refused and at 700 accepted.
        if (static_cast<uint64_t>(options.timing.escape_at) < start.present) {
            error = "option --escape-at: frame " + std::to_string(options.timing.escape_at) +
                    " comes before --start-at " + options.start_at + " (frame " + std::to_string(start.present) +
                    "), where no key has been pressed";
            return false;
        }
    }
    // The parser lets 0 through for the window's sake, so the ways of running that count moments
    // in frames refuse it here.
    if ((mode == Mode::record || mode == Mode::look) && options.timing.fps == 0) {
        error = std::string("option --fps: ") + (mode == Mode::look ? "--look" : "a recording") +
                " needs at least 1 frame per second";
        return false;
    }
    // Matters only when the video follows --fps. With --video-fps given, the video has a rate of
    // its own, already limited by that option's range.
    if (options.video && options.video_fps == 0 && options.timing.fps > max_video_fps) {
        error = "option --fps: a video takes at most " + std::to_string(max_video_fps) + " frames per second";
        return false;
    }
    return true;
}

}  // namespace

// On false, error holds the message. The combinations are checked even when --help or --version
// was given, so a clash is reported ahead of either.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error) {
    CLI::App app("", "brindlex");
    configure(app);
    OptionTable table(app);
    declare(table, options);
    error = flag_with_value(argc, argv, table);
    if (!error.empty()) return false;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        error = reworded(e, table.help());
        return false;
    }
    // The program takes no plain arguments, so whatever is left over is an error apart from the
    // first "--". For "-- --video" the marker is passed over and "--video" is called an unexpected
    // argument, not an unknown option.
    bool options_ended = false;  // after "--" nothing is an option
    for (const std::string& arg : app.remaining()) {
        if (arg == "--" && !options_ended) {
            options_ended = true;
            continue;
        }
        error = options_ended ? "unexpected argument '" + arg + "'" : unexpected(arg, table.help());
        return false;
    }
    return check_modes(app, options, error);
}

// An empty folder means the option was not given and passes. stat follows symbolic links, so a
// link to a folder is accepted. The option's name goes into the message because several options
// share this check.
static bool check_folder(const char* option, const std::string& folder, std::string& error) {
    if (folder.empty()) return true;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        error = std::string("option ") + option + ": cannot use folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = std::string("option ") + option + ": " + folder + " is not a folder";
        return false;
    }
    return true;
}

// The folder OUT is to be made in: OUT itself is made, but never the path to it, so that a slip
// in a name is told rather than followed.
static std::string folder_of(std::string out) {
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    // With the trailing slashes gone, "a/b/" gives "a", "out" gives "." and "/out" gives "/". The
    // loop stops at one character so that "/" itself is not emptied.
    const std::size_t slash = out.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
}

// --data and --shots must exist themselves, while for --record and --look it is the parent that
// must. The tests for empty are needed because folder_of turns an empty name into ".", which would
// check a folder nobody asked about. The first failure ends the chain and leaves its message.
bool check_paths(const Options& options, std::string& error) {
    return check_folder("--data", options.data_dir, error) && check_folder("--shots", options.shots_dir, error) &&
           (options.record_dir.empty() || check_folder("--record", folder_of(options.record_dir), error)) &&
           (options.look_dir.empty() || check_folder("--look", folder_of(options.look_dir), error));
}

std::string usage_text() {
    CLI::App app("", "brindlex");
    configure(app);
    OptionTable table(app);
    // declare needs somewhere to bind its targets, but nothing is parsed here, so this is never
    // filled in.
    Options unused;
    declare(table, unused);
    // The column is 16 or more, widened to the longest option plus two. "--video-quality Q" has 17
    // characters, so the column is at least 19 and every text starts after 2 + column characters.
    std::size_t column = 16;
    // Two spaces at least between an option and its text, where help2man looks for them.
    for (const OptionHelp& h : table.help()) column = std::max(column, h.shown.size() + 2);
    std::string text = usage_lines();
    for (const OptionHelp& h : table.help()) {
        std::string first = "  " + h.shown;
        first.resize(2 + column, ' ');
        std::string body = h.text;
        // Indents the later lines of a text under its first. With a column of 19, 21 spaces go in
        // after each line break and the search moves on by 22, past the break and the spaces, to
        // the start of the next line.
        for (std::size_t at = 0; (at = body.find('\n', at)) != std::string::npos; at += 3 + column)
            body.insert(at + 1, std::string(2 + column, ' '));
        text += first + body + "\n";
    }
    return text;
}

const char* help_hint() { return "Try 'brindlex --help' for the options."; }

namespace {

// Sample counts become seconds with three decimals, so that a message can be compared with the
// times a user types.
std::string end_seconds_of(uint64_t end_sample) {
    char end[32];
    std::snprintf(end, sizeof end, "%.3f", static_cast<double>(end_sample) / opl2_sample_rate_hz);
    return end;
}

}  // namespace

// end_seconds is written only when the answer is true. A start exactly on end_sample counts as
// past the end, because the samples of the run stop one before it.
bool start_past_end(uint64_t start_at_ns, uint64_t fps, uint64_t end_sample, std::string& end_seconds) {
    const Moment start = moment_at(start_at_ns, 1'000'000'000, fps);
    if (start.sample < end_sample) return false;
    end_seconds = end_seconds_of(end_sample);
    return true;
}

// Repeats the time as it was typed, not a rounded one, and names the frame rate beside the end.
// Callers add the program's name in front.
std::string past_the_end(const char* option, const std::string& given, uint64_t end_sample, uint64_t fps) {
    return std::string("option ") + option + ": " + given + " s is past the end of the run (" +
           end_seconds_of(end_sample) + " s at " + std::to_string(fps) + " fps)";
}
