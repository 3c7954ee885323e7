// songtool's decompiler on any song file: the score it writes must compile back to the file's bytes,
// a short file padded as the demo pads it and a long one cut where the demo stops reading.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_score.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    fuzz_fail("fuzz_score_decompile", what, detail);
}

void check_bytes(const uint8_t* data, std::size_t size) {
    score::Song song;
    song.from_bytes(std::vector<uint8_t>(data, data + size));
    std::vector<uint8_t> expected(data, data + std::min(size, static_cast<std::size_t>(song_file_bytes)));
    // What the demo's loader gives a short file: instrument bytes and blocks 0, notes held.
    for (std::size_t at = expected.size(); at < static_cast<std::size_t>(song_file_bytes); ++at)
        expected.push_back(at >= static_cast<std::size_t>(score::header_bytes) && (at - score::header_bytes) % 2 == 1
                               ? score::hold_note
                               : 0);
    if (song.bytes() != expected) fail("from_bytes and bytes do not give back the file");
    const auto again =
        must_compile("fuzz_score_decompile", score::decompile(song), "a decompiled song file does not compile");
    if (again != expected) fail("decompile then compile changed the bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    check_bytes(data, size);
    return 0;
}
