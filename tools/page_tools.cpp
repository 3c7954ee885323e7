// makepicture and songtool for the page: a picture or a score chosen there becomes brindlex.d00 or
// brindlex.d01 by the tools' own code, and what they would print on standard error comes back in
// their words, a line each.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/files.h"
#include "tools/common/said.h"
#include "tools/picture/picture.h"
#include "tools/score/score.h"

namespace {

// The last conversion's file, and the lines the tool would have printed, each ending in a newline.
std::vector<uint8_t> made;
std::string said;

void say(const std::string& line) { said += line + "\n"; }

}  // namespace

extern "C" {

// Whether the tool would refuse a file of `size` bytes as too large, with its line.
EMSCRIPTEN_KEEPALIVE int too_large(int song, double size, const char* name) {
    made.clear();
    said.clear();
    const std::size_t limit = song ? score::read_limit : png_picture::read_limit;
    if (size <= static_cast<double>(limit)) return 0;
    say(song ? tool_cli::said("songtool", tool_files::too_large(name, limit, score::read_what))
             : tool_cli::said("makepicture", tool_files::too_large(name, limit, png_picture::read_what)));
    return 1;
}

// makepicture NAME: true with the picture in made_bytes(); either way its lines in made_messages().
EMSCRIPTEN_KEEPALIVE int make_picture(const uint8_t* bytes, int size, const char* name) {
    made.clear();
    said.clear();
    png_picture::GreyImage image;
    std::string error;
    if (!png_picture::read_picture(bytes, static_cast<std::size_t>(size), image, error, name)) {
        say(tool_cli::said("makepicture", error));
        return 0;
    }
    made = png_picture::convert(image, false);
    return 1;
}

// A score or a song file NAME, as songtool render takes one; a score's warnings are those compile gives.
EMSCRIPTEN_KEEPALIVE int make_song(const uint8_t* bytes, int size, const char* name) {
    made.clear();
    said.clear();
    const std::string content(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    std::vector<score::Message> told;
    score::Message fault;
    const bool read = score::read_song_or_score(name, content, false, made, told, fault);
    for (const score::Message& m : told) say(tool_cli::said_where("songtool", name, m.line, m.column, m.text));
    if (!read) {
        made.clear();
        say(tool_cli::said_where("songtool", name, fault.line, fault.column, fault.text));
    }
    return read ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* made_bytes() { return made.data(); }
EMSCRIPTEN_KEEPALIVE int made_size() { return static_cast<int>(made.size()); }
EMSCRIPTEN_KEEPALIVE const char* made_messages() { return said.c_str(); }
}
