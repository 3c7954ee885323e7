#pragma once
// The name a slip of the keyboard was meant to be: the program's and the tools' command lines suggest it.
#include <cstddef>
#include <string>
#include <vector>

// The known name closest to a mistyped one (an option or a command), or "" when none is near enough to
// be meant.
std::string nearest_option(const std::string& typed, const std::vector<std::string>& known);
std::size_t edit_distance(const std::string& a, const std::string& b);
