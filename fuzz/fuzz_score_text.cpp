// songtool's score reader on any text: a score that compiles must come back to the same bytes
// through decompile and compile, and a rejected one must be blamed on a place that exists.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_score.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) { fuzz_fail("fuzz_score_text", what, detail); }

// Lines as std::getline sees them: a last line without its newline still counts.
std::vector<std::size_t> line_lengths(const std::string& text) {
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lengths.push_back(end - start);
        start = end + 1;
    }
    return lengths;
}

void check_text(const std::string& text) {
    score::Song song;
    score::ParseError error{};
    if (score::compile(text, song, error)) {
        const std::vector<uint8_t> bytes = song.bytes();
        if (bytes.size() != static_cast<std::size_t>(song_file_bytes)) fail("a compiled song has the wrong size");
        const std::vector<uint8_t> again =
            must_compile("fuzz_score_text", score::decompile(song), "the decompiled score does not compile");
        if (again != bytes) fail("compile, decompile, compile changed the bytes");
        return;
    }
    if (error.message.empty()) fail("a rejected score has no message");
    const std::vector<std::size_t> lengths = line_lengths(text);
    // The end of the text is the line after the last one, column 1.
    if (error.line < 1 || static_cast<std::size_t>(error.line) > lengths.size() + 1) fail("the error is on no line");
    const std::size_t line_size =
        static_cast<std::size_t>(error.line) <= lengths.size() ? lengths[static_cast<std::size_t>(error.line) - 1] : 0;
    if (error.column < 1 || static_cast<std::size_t>(error.column) > line_size + 1)
        fail("the error points outside its line", std::to_string(error.line) + ":" + std::to_string(error.column));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    check_text(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
