/*
 * Works out the cursor's and the characters' phases from the refreshes counted since since_ns_,
 * and compares them with those of the last picture drawn.
 */
#include "backends/viewer/text_blink.h"

#include <limits>

#include "machine/text_screen.h"

void TextBlink::draw_at(uint64_t now_ns) {
    const uint64_t refresh = text_refreshes_at(since_ns_, now_ns);
    cursor_on_ = cursor_phase_on(refresh);
    blink_on_ = blink_phase_on(refresh);
}

bool TextBlink::outdated(const TextGrid& grid, uint64_t now_ns) const {
    const uint64_t refresh = text_refreshes_at(since_ns_, now_ns);
    if (grid.cursor_visible && cursor_phase_on(refresh) != cursor_on_) return true;
    // A flipped phase matters only if something on the grid blinks.
    return blink_phase_on(refresh) != blink_on_ && text_grid_blinks(grid);
}

uint64_t TextBlink::next_change_ns(const TextGrid& grid, uint64_t now_ns) const {
    if (!grid.cursor_visible && !text_grid_blinks(grid)) return std::numeric_limits<uint64_t>::max();
    return next_blink_change_ns(since_ns_, now_ns);
}
