// songtool: compiles a readable score into a song file for the demo, and decompiles any song file
// back into a score. Decompiling and compiling again gives the same bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "music/song.h"
#include "tools/score/score.h"

namespace {

using score::hold_note;
using score::ParseError;
using score::Song;

// --- files and the command line ----------------------------------------------------------------

// A stream would take a directory, or a failing disk, for an empty or short file; stdio tells.
// Scores are a few kilobytes and a song 3619 bytes: reading stops past this, so an endless
// input such as /dev/zero ends too.
constexpr std::size_t read_limit = std::size_t{16} << 20;

bool read_file(const std::string& path, std::string& content, std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    content.clear();
    char chunk[65536];
    for (std::size_t n; content.size() <= read_limit && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        content.append(chunk, n);
    if (content.size() > read_limit) {
        std::fclose(in);
        error = path + " is larger than 16 MiB, too large for a score or a song";
        return false;
    }
    const bool failed = std::ferror(in) != 0;
    const int read_error = errno;
    std::fclose(in);
    if (failed) {
        error = "cannot read " + path + ": " + std::strerror(read_error);
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const std::string& content, std::string& error) {
    if (path == "-") {
        if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() || std::fflush(stdout) != 0) {
            error = "cannot write to standard output";
            return false;
        }
        return true;
    }
    // Into a neighbour first, so a failed write never leaves half a song under the real name.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            error = "cannot write " + partial;
            std::remove(partial.c_str());
            return false;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + partial + " to " + path + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

const char* const usage =
    "usage: songtool compile [--force] SCORE SONG     compile a text score into a 3619-byte song file\n"
    "       songtool decompile [--force] SONG [SCORE]  write a song file as a score (standard output without SCORE)\n"
    "       songtool --help\n"
    "\n"
    "  --force  compile: write values wider than their field (an attack of 16, a block of 9) as they are;\n"
    "           decompile: take a file that is not 3619 bytes, as the demo reads it\n"
    "\n"
    "A score has one line per channel 1-7,\n"
    "    channel 1  attack 15  decay 5  sustain 8  release 9  waveform 0\n"
    "then the word \"steps\" and 256 lines of seven cells (an optional step number may lead each line):\n"
    "    C#4 D-4 Eb4 ... C-5   a note; block 4 holds C#4 (note 0) to C-5 (note 11), C#0 to C-8 in all\n"
    "    ...                   hold: the channel keeps sounding\n"
    "    off                   block 8 note 0: keys the channel off and strikes nothing\n"
    "    B/N                   the block and note bytes as they are, 0-255 each\n"
    "A word starting with '#' begins a comment. Decompiling a song file and compiling the score gives the same "
    "bytes.\n";

int run_compile(const std::string& score_path, const std::string& song_path, bool force) {
    std::string text, error;
    if (!read_file(score_path, text, error)) {
        std::fprintf(stderr, "songtool: %s\n", error.c_str());
        return 1;
    }
    Song song;
    ParseError parse{};
    if (!score::compile(text, song, parse, force)) {
        std::fprintf(stderr, "%s:%d:%d: %s\n", score_path.c_str(), parse.line, parse.column, parse.message.c_str());
        return 1;
    }
    int unplayable = 0;
    for (const auto& step : song.note)
        for (uint8_t n : step) unplayable += n > hold_note;
    if (unplayable > 0)
        std::fprintf(stderr, "songtool: %s: %d note bytes above 12; the demo plays them as holds\n", score_path.c_str(),
                     unplayable);
    const std::vector<uint8_t> bytes = song.bytes();
    if (!write_file(song_path, std::string(bytes.begin(), bytes.end()), error)) {
        std::fprintf(stderr, "songtool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int run_decompile(const std::string& song_path, const std::string& score_path, bool force) {
    std::string content, error;
    if (!read_file(song_path, content, error)) {
        std::fprintf(stderr, "songtool: %s\n", error.c_str());
        return 1;
    }
    if (content.size() != static_cast<std::size_t>(song_file_bytes) && !force) {
        std::fprintf(stderr,
                     "songtool: %s holds %zu bytes, not the %d of a song file; --force decompiles it as the demo "
                     "reads it\n",
                     song_path.c_str(), content.size(), song_file_bytes);
        return 1;
    }
    if (content.size() < static_cast<std::size_t>(song_file_bytes))
        std::fprintf(stderr,
                     "songtool: %s holds only %zu bytes of %d; the score gives the rest as the demo plays it "
                     "(instrument bytes 0, holds)\n",
                     song_path.c_str(), content.size(), song_file_bytes);
    else if (content.size() > static_cast<std::size_t>(song_file_bytes))
        std::fprintf(stderr, "songtool: %s holds %zu bytes; the demo reads only the first %d, and so does this\n",
                     song_path.c_str(), content.size(), song_file_bytes);
    Song song;
    song.from_bytes(std::vector<uint8_t>(content.begin(), content.end()));
    if (const int misfits = score::values_out_of_field(song); misfits > 0)
        std::fprintf(stderr,
                     "songtool: %s has %d values wider than their fields; compile the score with --force "
                     "to get the same bytes\n",
                     song_path.c_str(), misfits);
    if (!write_file(score_path, score::decompile(song), error)) {
        std::fprintf(stderr, "songtool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--force") == 0)
            force = true;
        else
            args.emplace_back(argv[i]);
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args.size() == 3 && args[0] == "compile") return run_compile(args[1], args[2], force);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "decompile")
        return run_decompile(args[1], args.size() == 3 ? args[2] : "-", force);
    if (args.empty())
        std::fputs("songtool: nothing to do\n", stderr);
    else
        std::fprintf(stderr, "songtool: cannot take \"%s\"%s\n", args[0].c_str(),
                     args[0] == "compile" || args[0] == "decompile" ? " with these arguments" : "");
    std::fputs(usage, stderr);
    return 2;
}
