/*
 * Turns the command line into an Options and holds the text that explains it. parse_options walks
 * the arguments from left to right and writes each value straight into the caller's Options, so
 * what is not named keeps its default and the last of a repeated option wins. Numbers go through
 * parse_number, which takes the whole text within a range or nothing. The first bad argument ends
 * the walk with false and a message for the caller to print. A rule that spans two options waits
 * until the walk is over, so their order does not matter.
 */
#include "run/options.h"

#include <charconv>
#include <cstring>
#include <limits>

// The ranges and defaults are written out by hand, so a change to a limit in parse_options or to a
// default in Options needs one here too.
const char* usage_text() {
    return "usage: brindlex [--data DIR] [--seed N] [--record OUT [--overwrite]] [--fps N] [--escape-at N]\n"
           "                [--fullscreen] [--scale N] [--square-pixels] [--no-sound] [--stats]\n"
           "                [--help] [--version]\n"
           "  --data DIR      read brindlex.d00 and brindlex.d01 from DIR\n"
           "                  (default: the current directory, then the shipped data)\n"
           "  --seed N        use N (0-65535) as the random seed instead of the time\n"
           "  --record OUT    run headless on virtual time; write OUT/frames/*.png,\n"
           "                  OUT/credits.txt, OUT/music.wav and OUT/music.dro\n"
           "  --overwrite     replace an earlier record in OUT once the new one is whole\n"
           "  --fps N         frames per second (default 70; live: 0 runs unpaced)\n"
           "  --escape-at N   hold Esc down from the N-th frame on (counted from 0)\n"
           "  --fullscreen    start in fullscreen (Alt+Enter or F11 toggle it)\n"
           "  --scale N       window of 320N x 240N pixels (default 960 x 720)\n"
           "  --square-pixels show 320 x 200 unstretched instead of in 4:3\n"
           "  --no-sound      run without an audio device\n"
           "  --stats         print frame rate, audio and CPU figures when the window closes\n"
           "  --help          show this text\n"
           "  --version       show the version\n";
}

// Text that from_chars leaves partly unread, such as "70x", is refused, and so is a number too big
// for T: 70000 for a 16-bit seed fails in ec before the range is looked at. out is written only on
// success.
template <typename T>
static bool parse_number(const char* text, T low, T high, T& out) {
    if (!text || !*text) return false;
    T value{};
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) return false;
    out = value;
    return true;
}

// On false, options may already hold the values of the arguments before the bad one.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when arg is the last one. The next argument counts as the value even if it begins
        // with dashes.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need_value = [&](const char* what) {
            if (value) return true;
            error = "option " + arg + " needs " + what;
            return false;
        };
        // Returns false so that the caller can return the call itself. It reads value, so
        // need_value must have passed first.
        auto bad_value = [&](const char* what) {
            error = "option " + arg + ": '" + value + "' is not " + what;
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--square-pixels") {
            options.square_pixels = true;
        } else if (arg == "--no-sound") {
            options.no_sound = true;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--overwrite") {
            options.overwrite = true;
        } else if (arg == "--data") {
            if (!need_value("a directory")) return false;
            if (!*value) return bad_value("a directory");
            options.data_dir = value;
            // Steps over the value, or the loop would take it for an option.
            ++i;
        } else if (arg == "--record") {
            if (!need_value("an output directory")) return false;
            // main takes an empty record_dir to mean that no recording was asked for, so an empty
            // name must not get through.
            if (!*value) return bad_value("a directory");
            options.record_dir = value;
            ++i;
        } else if (arg == "--seed") {
            if (!need_value("a number")) return false;
            if (!parse_number<uint16_t>(value, 0, 65535, options.seed)) return bad_value("a number from 0 to 65535");
            // 0 is a valid seed, so a flag of its own tells whether one was given.
            options.has_seed = true;
            ++i;
        } else if (arg == "--fps") {
            if (!need_value("a number")) return false;
            // 0 passes here, as a live run takes it as unpaced; the check after the loop refuses
            // it for a recording.
            if (!parse_number<uint32_t>(value, 0, 10000, options.fps)) return bad_value("a number from 0 to 10000");
            options.has_fps = true;
            ++i;
        } else if (arg == "--escape-at") {
            if (!need_value("a frame number")) return false;
            if (!parse_number<int64_t>(value, 0, std::numeric_limits<int32_t>::max(), options.escape_at))
                return bad_value("a frame number");
            ++i;
        } else if (arg == "--scale") {
            if (!need_value("a number")) return false;
            if (!parse_number<uint32_t>(value, 1, 16, options.scale)) return bad_value("a number from 1 to 16");
            ++i;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // Checked last because --fps may come before or after --record.
    if (!options.record_dir.empty() && options.fps == 0) {
        error = "option --fps: a recording needs at least 1 frame per second";
        return false;
    }
    return true;
}
