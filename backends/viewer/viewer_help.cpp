/*
 * Holds the table of keys and lays it out as lines of text, measuring the widest key first so that
 * the descriptions line up.
 */
#include "backends/viewer/viewer_help.h"

#include <algorithm>

namespace {

// Between the widest keys and what they do, as between columns of a table.
constexpr std::size_t help_key_gap = 3;

}  // namespace

const std::vector<ViewerHelpEntry>& viewer_help_entries() {
    // Built at the first call and kept, so the reference returned stays valid while the program
    // runs.
    static const std::vector<ViewerHelpEntry> entries = {
        {"Space, P", "pause and resume"},
        {"+ / -", "volume up and down"},
        {"M", "mute and unmute"},
        {"F12, PrtSc", "screenshot (brindlex-NNNN.png)"},
        {"F11, Alt+Enter", "fullscreen"},
        {"Left, Right", "5 s back, 5 s on"},
        {"Home", "back to the start"},
        {". / ,", "next / previous frame; Shift: 10"},
        {"1 - 6", "palette texture depth mesh chip tracker"},
        {"F1, H", "this help"},
        {"Esc", "skip a scene; in the credits, end"},
    };
    return entries;
}

std::vector<std::string> viewer_help_lines() {
    std::size_t key_column = 0;
    for (const ViewerHelpEntry& entry : viewer_help_entries())
        key_column = std::max(key_column, std::string(entry.keys).size());
    // The widest keys, "F11, Alt+Enter", take 14 characters, so the descriptions start after 17.
    key_column += help_key_gap;
    std::vector<std::string> lines = {"brindlex - keys", ""};
    for (const ViewerHelpEntry& entry : viewer_help_entries()) {
        std::string line = entry.keys;
        // Only ever pads, since key_column exceeds the length of each key text.
        line.resize(key_column, ' ');
        lines.push_back(line + entry.does);
    }
    return lines;
}
