#pragma once
// The list of keys, as the window's help and the page's show it and the README's table has it.
#include <string>
#include <vector>

struct ViewerHelpEntry {
    const char* keys;
    const char* does;
};

const std::vector<ViewerHelpEntry>& viewer_help_entries();

// A title, a blank line, then the keys in one column and what they do in the next.
std::vector<std::string> viewer_help_lines();
