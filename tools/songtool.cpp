// songtool: compiles a readable score into a song file for the demo, and decompiles any song file
// back into a score. Decompiling and compiling again gives the same bytes.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formats/wav.h"
#include "machine/moment.h"
#include "music/song.h"
#include "platform/sound_chip.h"
#include "tools/common/command_line.h"
#include "tools/common/files.h"
#include "tools/music_render/music_render.h"
#include "tools/score/score.h"

namespace {

using score::ParseError;
using score::Song;

// --- files and the command line ----------------------------------------------------------------

constexpr const char* tool = "songtool";

// Both commands' inputs come through here under one size limit. id identifies the file that was
// read; the caller must keep it for write_output, which passes it on so that an output naming the
// input is not replaced.
bool read_input(const std::string& path, std::string& content, tool_files::FileId& id, std::string& error) {
    return tool_files::read_regular_file(path, score::read_limit, score::read_what, content, id, error);
}

// "-" is standard output; anything else is replaced whole, never over the input.
bool write_output(const std::string& path, const std::string& content, const tool_files::FileId& input,
                  std::string& error) {
    // The input's id matters only for a named file. Standard output cannot be replaced whole, so a
    // write that fails there may already have sent part of the content.
    if (path != "-") return tool_files::replace_file(path, content, &input, error);
    // fwrite may leave the bytes in stdio's buffer, so a full disk can first show at the flush;
    // without it the command would return 0 and lose that error. After a short fwrite the flush is
    // skipped, which leaves errno as the write set it.
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() || std::fflush(stdout) != 0) {
        error = std::string("cannot write to standard output: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Laid out as GNU programs' help is, which help2man turns into the man page.
const char* const usage =
    "Usage: songtool compile [--force] SCORE SONG\n"
    "  or:  songtool decompile [--force] SONG [SCORE]\n"
    "  or:  songtool render [--force] [--seconds S] SONG OUT.wav\n"
    "  or:  songtool --help | --version\n"
    "Compiles a text score into a brindlex song file of 3619 bytes, and writes any song file back as a\n"
    "score (to standard output without SCORE). Decompiling a song file and compiling the score gives the\n"
    "same bytes. An output is replaced only once it is whole, and never the input.\n"
    "\n"
    "render plays a song alone (a song file or a score) through the demo's own sequencer and chip, from\n"
    "the start of the music to its end, as a 16-bit mono WAV at the chip's 49716 Hz (OUT.wav '-' is\n"
    "standard output): sample for sample what a record's music.wav holds from 4.500 s on.\n"
    "\n"
    "  --force       compile, render: take values wider than their field (an attack of 16, a block\n"
    "                of 9) as they are; decompile, render: take a file that is not 3619 bytes, as the\n"
    "                demo reads it\n"
    "  --seconds S   render: only the first S seconds (decimals allowed), at most the 57.412 s the\n"
    "                demo plays\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "\n"
    "A score has one line per channel 1-7, such as\n"
    "    channel 1  attack 15  decay 5  sustain 8  release 9  waveform 0\n"
    "then the word 'steps' and 256 lines of seven cells, each line led by an optional step number.\n"
    "A cell is one of\n"
    "    C#4 D-4 Eb4 ... C-5   a note; block 4 holds C#4 (note 0) to C-5 (note 11), C#0 to C-8 in all\n"
    "    ...                   hold: the channel keeps sounding\n"
    "    off                   block 8 note 0: keys the channel off and strikes nothing\n"
    "    B/N                   the block and note bytes as they are, 0-255 each\n"
    "A word starting with '#' begins a comment.\n"
    "\n"
    "Every channel sounds the sine: the demo never sets the chip's waveform-select enable bit\n"
    "(register 0x01 bit 5), so a waveform of 1-3 is kept in the song file but never heard, and compile\n"
    "warns about it.\n"
    "\n"
    "When the demo plays the song (at its default 70 frames a second): the music starts with the main\n"
    "scene, 4.500 s into the run, where the instruments are set; step 0 sounds at 4.669 s, and a step\n"
    "every 219.7 ms after it (four ticks of the PC timer), so the 256 steps take 56.244 s. The credits\n"
    "come at 37.929 s, during step 151, and the music plays on behind them until the song next starts\n"
    "one of its halves, step 128 or step 0: in a whole run that is step 0 again, at 60.912 s, after all\n"
    "256 steps. The channels are keyed off as it is struck, so it is not heard, and what sounds rings\n"
    "out for one second: the run ends at 61.912 s. Esc ends the music sooner: the main scene ends with\n"
    "its sweep, and the credits wait not at all.\n";

// Each on a line of its own; a warning leaves the file written all the same.
int tell(const std::string& name, const score::Message& m) {
    // Returns 1, an exit status for failure, so that a caller can print a fatal message and return
    // in one statement.
    std::fprintf(stderr, "%s\n", tool_cli::said_where(tool, name, m.line, m.column, m.text).c_str());
    return 1;
}

// Prints the messages in their order and drops each 1, since a warning does not change the exit
// status.
void tell(const std::string& name, const std::vector<score::Message>& told) {
    for (const score::Message& m : told) tell(name, m);
}

// Returns the process's exit status. The output is opened only after the whole score has compiled,
// so a score with an error leaves an existing song file as it was.
int run_compile(const std::string& score_path, const std::string& song_path, bool force) {
    std::string text, error;
    tool_files::FileId input;
    if (!read_input(score_path, text, input, error)) return tool_cli::failure(tool, error);
    Song song;
    ParseError parse{};
    score::Places places;
    // compile fills places along with the song; warning_messages takes both, so a warning about a
    // value in the finished song can still name its line and column in the score.
    if (!score::compile(text, song, parse, force, &places))
        return tool_cli::failure_at(score_path, parse.line, parse.column, parse.message);
    // Warnings go to standard error, so with "-" as the song they do not mix with the song's
    // bytes.
    tell(score_path, score::warning_messages(score_path, song, &places));
    const std::vector<uint8_t> bytes = song.bytes();
    // The string serves as a byte buffer here: it is built from a range, so zero bytes in the song
    // neither end it nor get lost.
    if (!write_output(song_path, std::string(bytes.begin(), bytes.end()), input, error))
        return tool_cli::failure(tool, error);
    // With "-" the output is the song itself, so success is silent.
    if (song_path == "-") return 0;
    return tool_cli::report(
        tool, "wrote " + song_path + ", a song of " + std::to_string(bytes.size()) + " bytes, from " + score_path);
}

// The way back from run_compile. main passes "-" for score_path when the command line has no
// SCORE.
int run_decompile(const std::string& song_path, const std::string& score_path, bool force) {
    std::string content, error;
    tool_files::FileId input;
    if (!read_input(song_path, content, input, error)) return tool_cli::failure(tool, error);
    std::vector<score::Message> told;
    score::Message size_error;
    // What lands in told is printed whatever the result; size_error is used only when the check
    // returns false, and then it ends the run before a Song is made.
    const bool size_ok = score::check_song_size(song_path, content.size(), force, "decompiles",
                                                "the score gives the rest", told, size_error);
    tell(song_path, told);
    if (!size_ok) return tell(song_path, size_error);
    Song song;
    // The conversion to uint8_t matters where char is signed: a char of -1 becomes the byte 255.
    song.from_bytes(std::vector<uint8_t>(content.begin(), content.end()));
    // Not fatal: failure() is called for its message and its status is dropped, so the score is
    // still written and the command can still return 0.
    if (const int misfits = score::values_out_of_field(song); misfits > 0)
        tool_cli::failure(tool, song_path + " has " + std::to_string(misfits) +
                                    " values wider than their fields; compile the score with --force to get the "
                                    "same bytes");
    if (!write_output(score_path, score::decompile(song), input, error)) return tool_cli::failure(tool, error);
    if (score_path == "-") return 0;
    return tool_cli::report(tool, "wrote " + score_path + ", the score of " + song_path);
}

// Seconds to three decimals at the chip's rate: 74574 samples / 49716 give "1.500 s". The cast
// keeps the division from being done in integers.
std::string seconds_text(uint64_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / opl2_sample_rate_hz);
    return text;
}

// The one line a render keeps up to date on a terminal, at most ten times a second.
class RenderProgress {
public:
    // Asked once, at the start: when standard error is a file or a pipe, update() returns at once,
    // shown stays false and no control codes are written.
    explicit RenderProgress(uint64_t samples) : total(samples), on(isatty(STDERR_FILENO) == 1) {}
    void update(uint64_t done) {
        if (!on) return;
        const auto now = std::chrono::steady_clock::now();
        // The first call draws because shown is still false, and the call with done equal to total
        // draws however soon it comes, so the line ends at the full length. last is read only once
        // shown is set, so it needs no starting value.
        if (shown && done < total && now - last < std::chrono::milliseconds(100)) return;
        last = now;
        shown = true;
        // \r goes back to the start of the line, and \x1b[K erases what a longer earlier text
        // would leave behind the new one.
        std::fprintf(stderr, "\rrendering %s of %s\x1b[K", seconds_text(done).c_str(), seconds_text(total).c_str());
        std::fflush(stderr);
    }
    // The final message starts on a clean line.
    ~RenderProgress() {
        if (shown) std::fputs("\r\x1b[K", stderr);
    }

private:
    const uint64_t total;
    const bool on;
    bool shown = false;
    std::chrono::steady_clock::time_point last;
};

// The form of --seconds is checked before any file is read; its range has to wait until the song
// has been played through, since the limit is the length of the music.
int run_render(const std::string& song_path, const std::string& wav_path, bool force, const std::string& seconds) {
    // The seconds stay a fraction until moment_at turns them into a sample number, so a decimal
    // such as 2.3 is not first rounded to a double.
    uint64_t numerator = 0, denominator = 1;
    if (!seconds.empty() && !parse_seconds(seconds, numerator, denominator))
        return tool_cli::usage_error(tool, "option --seconds takes seconds such as 10 or 2.5, not " + seconds);
    std::string content, error;
    tool_files::FileId input;
    if (!read_input(song_path, content, input, error)) return tool_cli::failure(tool, error);
    std::vector<uint8_t> bytes;
    std::vector<score::Message> told;
    score::Message fault;
    const bool read = score::read_song_or_score(song_path, content, force, bytes, told, fault);
    tell(song_path, told);
    if (!read) return tell(song_path, fault);
    // The moments in music are sample numbers of the whole run, in which the music does not start
    // at 0; lengths and reported times therefore subtract music.start.
    const music_render::DemoMusic music = music_render::play(bytes.data(), bytes.size());
    const uint64_t whole = music.end - music.start;
    // Empty means that the option was not given: main turns down an explicit empty value before it
    // gets here.
    const uint64_t length = seconds.empty() ? whole : moment_at(numerator, denominator, 1).sample;
    // Must come before the buffer is sized from length, so that an overlong --seconds ends in a
    // usage error and not in a huge allocation. Asking for exactly the whole is allowed.
    if (length == 0 || length > whole)
        return tool_cli::usage_error(tool, "option --seconds " + seconds + ": the demo plays the music for " +
                                               seconds_text(whole) + "; ask for more than 0 and at most that");
    std::vector<int16_t> samples(static_cast<std::size_t>(length));
    {
        // The inner block ends progress's life here, so its destructor erases the line before a
        // write error or the report is printed.
        RenderProgress progress(length);
        // The range spans length samples, just what the buffer holds; changing one means changing
        // the other.
        music_render::render(music, music.start, music.start + length, samples.data(),
                             [&](uint64_t done) { progress.update(done); });
    }
    const std::vector<uint8_t> wav = wav_file(samples.data(), samples.size(), opl2_sample_rate_hz);
    if (!write_output(wav_path, std::string(wav.begin(), wav.end()), input, error))
        return tool_cli::failure(tool, error);
    if (wav_path == "-") return 0;
    // The times reported are those of the whole music, even when --seconds cuts the WAV short: a
    // WAV of 10 s is still reported with the end at 57.412 s.
    auto at = [&](uint64_t sample) { return seconds_text(sample - music.start); };
    return tool_cli::report(tool, "wrote " + wav_path + ", " + seconds_text(length) + " at 49716 Hz of " + song_path +
                                      " as the demo plays it from the main scene's start: step 0 at " +
                                      at(music.first_step) + ", the credits at " + at(music.credits) +
                                      ", the stop at " + at(music.stop) + ", the end at " + at(music.end));
}

// Ends a usage error with the files that were given: none gives "found none", one gives "found
// only a", three give "found a b c".
std::string found(const std::vector<std::string>& names) {
    if (names.empty()) return "found none";
    std::string text = names.size() == 1 ? "found only" : "found";
    for (const std::string& name : names) text += " " + name;
    return text;
}

}  // namespace

// Parses first, then checks in a fixed order: leftover words, help and version, where --seconds
// belongs, and last the command with its number of files. What the run_ function returns is the
// exit status.
int main(int argc, char** argv) {
    CLI::App app("", tool);
    tool_cli::configure(app);
    bool help = false, version = false, force = false;
    std::string seconds;
    tool_cli::flag(app, "-h,--help", help);
    tool_cli::flag(app, "--version", version);
    tool_cli::flag(app, "--force", force);
    app.add_option("--seconds", seconds);
    // CLI11 keeps references to the variables bound to options and fills them during parse, so
    // they have to live at least until then.
    std::vector<std::string> compile_files, decompile_files, render_files;
    CLI::App* compile = app.add_subcommand("compile");
    CLI::App* decompile = app.add_subcommand("decompile");
    CLI::App* render = app.add_subcommand("render");
    for (auto [command, files] : {std::pair{compile, &compile_files}, std::pair{decompile, &decompile_files},
                                  std::pair{render, &render_files}}) {
        // Unknown words are kept instead of making the parser throw, so that the check of
        // app.remaining() can word the error.
        command->allow_extras();
        // --force, --help and a mistyped option go up to the whole command line's parser.
        command->fallthrough();
        // A name without dashes makes a positional option, and a vector gathers however many words
        // come; the counts are checked after parsing, where the error can list what was found.
        command->add_option("files", *files);
    }
    // No command at all has to pass the parser, or --help and --version could not stand alone; the
    // last line of main catches a missing one.
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return tool_cli::usage_error(tool, tool_cli::reworded(e));
    }
    // Runs before help, so a mistyped option is reported even beside --help. A "--" left in the
    // list only marks the end of the options.
    for (const std::string& arg : app.remaining())
        if (arg != "--")
            return tool_cli::usage_error(tool,
                                         tool_cli::unexpected(arg, {"--force", "--seconds", "--help", "--version"},
                                                              {"compile", "decompile", "render"}));
    // Comes before the checks of files, so "songtool compile --help" prints the usage without any
    // files named.
    if (help) return tool_cli::print_text(tool, usage);
    if (version) return tool_cli::print_text(tool, std::string(tool) + " " + BRINDLEX_VERSION + "\n");
    // The option is declared on the whole app, so the parser takes it beside any command. count()
    // tells that it was given even when its value is empty.
    if (app.count("--seconds") && !render->parsed())
        return tool_cli::usage_error(tool, "option --seconds is for render");
    // run_render reads an empty string as no option and would render the whole music, so an
    // explicit empty value has to stop here.
    if (app.count("--seconds") && seconds.empty()) return tool_cli::usage_error(tool, "option --seconds needs seconds");
    if (compile->parsed()) {
        if (compile_files.size() != 2)
            return tool_cli::usage_error(tool, "compile: expected a score and a song file, " + found(compile_files));
        return run_compile(compile_files[0], compile_files[1], force);
    }
    if (decompile->parsed()) {
        if (decompile_files.empty() || decompile_files.size() > 2)
            return tool_cli::usage_error(
                tool, "decompile: expected a song file and an optional score file, " + found(decompile_files));
        return run_decompile(decompile_files[0], decompile_files.size() == 2 ? decompile_files[1] : "-", force);
    }
    if (render->parsed()) {
        if (render_files.size() != 2)
            return tool_cli::usage_error(tool,
                                         "render: expected a song or a score and a WAV file, " + found(render_files));
        return run_render(render_files[0], render_files[1], force, seconds);
    }
    return tool_cli::usage_error(tool, "expected a command, compile, decompile or render");
}
