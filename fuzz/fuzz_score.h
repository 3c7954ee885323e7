#pragma once
// The score targets' common promise: a score that should compile does, or the run ends saying why.
// Forced, since a decompiled song may hold any byte in any place.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tools/score/score.h"

inline std::vector<uint8_t> must_compile(const char* target, const std::string& text, const char* what) {
    score::Song song;
    score::ParseError error{};
    if (!score::compile(text, song, error, true))
        fuzz_fail(target, what, std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message);
    return song.bytes();
}
