// songtool: compiles a readable score into a song file for the demo, and decompiles any song file
// back into a score. Decompiling and compiling again gives the same bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "music/song.h"
#include "tools/common/command_line.h"
#include "tools/common/files.h"
#include "tools/score/score.h"

namespace {

using score::hold_note;
using score::ParseError;
using score::Song;

// --- files and the command line ----------------------------------------------------------------

constexpr const char* tool = "songtool";

// Scores are a few kilobytes and a song 3619 bytes: reading stops past this.
constexpr std::size_t read_limit = std::size_t{16} << 20;

// Fills id along with content; the id is later handed to write_output, so that the output can be
// told from the input.
bool read_input(const std::string& path, std::string& content, tool_files::FileId& id, std::string& error) {
    return tool_files::read_regular_file(path, read_limit, "a score or a song", content, id, error);
}

// "-" is standard output; anything else is replaced whole, never over the input.
bool write_output(const std::string& path, const std::string& content, const tool_files::FileId& input,
                  std::string& error) {
    if (path != "-") return tool_files::replace_file(path, content, &input, error);
    // fwrite may leave data in the buffer, so a full disk can show up only at the flush. Without
    // both checks a cut-off output would pass for success.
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
    "  or:  songtool --help | --version\n"
    "Compiles a text score into a brindlex song file of 3619 bytes, and writes any song file back as a\n"
    "score (to standard output without SCORE). Decompiling a song file and compiling the score gives the\n"
    "same bytes. An output is replaced only once it is whole, and never the input.\n"
    "\n"
    "  --force       compile: write values wider than their field (an attack of 16, a block of 9) as\n"
    "                they are; decompile: take a file that is not 3619 bytes, as the demo reads it\n"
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
    "A word starting with '#' begins a comment.\n";

// Nothing is written until the whole score has compiled, so a faulty score leaves an existing song
// file as it was.
int run_compile(const std::string& score_path, const std::string& song_path, bool force) {
    std::string text, error;
    tool_files::FileId input;
    if (!read_input(score_path, text, input, error)) return tool_cli::failure(tool, error);
    Song song;
    ParseError parse{};
    if (!score::compile(text, song, parse, force))
        return tool_cli::failure_at(score_path, parse.line, parse.column, parse.message);
    // Only a forced run can count anything here, since compile otherwise refuses a note above 12.
    // Wide blocks and header values are not counted.
    int unplayable = 0;
    for (const auto& step : song.note)
        for (uint8_t n : step) unplayable += n > hold_note;
    // The result of this call is not used: it is a notice, and the song is still written.
    if (unplayable > 0)
        tool_cli::failure(tool, score_path + ": " + std::to_string(unplayable) +
                                    " note bytes above 12; the demo plays them as holds");
    const std::vector<uint8_t> bytes = song.bytes();
    // Building the string from a range keeps zero bytes in it, and its size is the number of song
    // bytes.
    if (!write_output(song_path, std::string(bytes.begin(), bytes.end()), input, error))
        return tool_cli::failure(tool, error);
    if (song_path == "-") return 0;
    return tool_cli::report(
        tool, "wrote " + song_path + ", a song of " + std::to_string(bytes.size()) + " bytes, from " + score_path);
}

// A wrong file size stops the run unless forced, but odd values inside the file do not, because
// the score can spell any byte.
int run_decompile(const std::string& song_path, const std::string& score_path, bool force) {
    std::string content, error;
    tool_files::FileId input;
    if (!read_input(song_path, content, input, error)) return tool_cli::failure(tool, error);
    const std::string size = std::to_string(content.size()), full = std::to_string(song_file_bytes);
    if (content.size() != static_cast<std::size_t>(song_file_bytes) && !force)
        return tool_cli::failure(tool, song_path + " holds " + size + " bytes, not the " + full +
                                           " of a song file; --force decompiles it as the demo reads it");
    // A wrong size gets this far only with --force. Both messages are notices, and from_bytes then
    // does what they say. A file of 3618 bytes, for example, lacks just the note of channel 7 in
    // step 255, which becomes a hold.
    if (content.size() < static_cast<std::size_t>(song_file_bytes))
        tool_cli::failure(tool, song_path + " holds only " + size + " bytes of " + full +
                                    "; the score gives the rest as the demo plays it (instrument bytes 0, holds)");
    else if (content.size() > static_cast<std::size_t>(song_file_bytes))
        tool_cli::failure(tool, song_path + " holds " + size + " bytes; the demo reads only the first " + full +
                                    ", and so does this");
    Song song;
    song.from_bytes(std::vector<uint8_t>(content.begin(), content.end()));
    // An attack of 16 or a cell 9/0 is counted here. The score shows them as just that, and
    // compile refuses them unless forced, so the user is told now.
    if (const int misfits = score::values_out_of_field(song); misfits > 0)
        tool_cli::failure(tool, song_path + " has " + std::to_string(misfits) +
                                    " values wider than their fields; compile the score with --force to get the "
                                    "same bytes");
    if (!write_output(score_path, score::decompile(song), input, error)) return tool_cli::failure(tool, error);
    // With the score on standard output there is no file to name, so no report follows.
    if (score_path == "-") return 0;
    return tool_cli::report(tool, "wrote " + score_path + ", the score of " + song_path);
}

// Ends a usage message with what was given: no names give "found none", one gives "found only a",
// three give "found a b c".
std::string found(const std::vector<std::string>& names) {
    if (names.empty()) return "found none";
    std::string text = names.size() == 1 ? "found only" : "found";
    for (const std::string& name : names) text += " " + name;
    return text;
}

}  // namespace

// Parsing only collects flags and file names. The checks after it run in a fixed order: stray
// arguments, then --help and --version, then the command and its number of files. So --help works
// beside a command whose files are missing, but not beside a mistyped option.
int main(int argc, char** argv) {
    CLI::App app("", tool);
    tool_cli::configure(app);
    bool help = false, version = false, force = false;
    tool_cli::flag(app, "-h,--help", help);
    tool_cli::flag(app, "--version", version);
    tool_cli::flag(app, "--force", force);
    // The options added below refer to these vectors and parse fills them, so they must live at
    // least until parse returns.
    std::vector<std::string> compile_files, decompile_files;
    CLI::App* compile = app.add_subcommand("compile");
    CLI::App* decompile = app.add_subcommand("decompile");
    for (auto [command, files] : {std::pair{compile, &compile_files}, std::pair{decompile, &decompile_files}}) {
        command->allow_extras();
        // --force, --help and a mistyped option go up to the whole command line's parser.
        command->fallthrough();
        // An option bound to a vector takes any number of names, so the count is checked after
        // parsing, where the message can list what was found.
        command->add_option("files", *files);
    }
    // No command at all must be accepted here, or --help and --version could not stand alone.
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI::ParseError is the parser's exception and has nothing to do with score::ParseError,
        // which this file also uses under its short name.
        return tool_cli::usage_error(tool, tool_cli::reworded(e));
    }
    // Words that neither an option nor a command took are found here. A bare -- is passed over, as
    // it only marks the end of the options.
    for (const std::string& arg : app.remaining())
        if (arg != "--")
            return tool_cli::usage_error(
                tool, tool_cli::unexpected(arg, {"--force", "--help", "--version"}, {"compile", "decompile"}));
    if (help) return tool_cli::print_text(tool, usage);
    if (version) return tool_cli::print_text(tool, std::string(tool) + " " + BRINDLEX_VERSION + "\n");
    if (compile->parsed()) {
        if (compile_files.size() != 2)
            return tool_cli::usage_error(tool, "compile: expected a score and a song file, " + found(compile_files));
        return run_compile(compile_files[0], compile_files[1], force);
    }
    if (decompile->parsed()) {
        if (decompile_files.empty() || decompile_files.size() > 2)
            return tool_cli::usage_error(
                tool, "decompile: expected a song file and an optional score file, " + found(decompile_files));
        // Without a second name the score goes to standard output, by way of the same "-" that a
        // user may type.
        return run_decompile(decompile_files[0], decompile_files.size() == 2 ? decompile_files[1] : "-", force);
    }
    // Reached when no command was given and neither --help nor --version was asked for.
    return tool_cli::usage_error(tool, "expected a command, compile or decompile");
}
