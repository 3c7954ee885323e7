#pragma once
// The text screen's cursor and blinking characters on a steady clock, as the window and the page
// show them: the phases of the picture on show, whether the screen now looks otherwise, and when it
// next can.
#include <cstdint>

#include "machine/text_grid.h"

class TextBlink {
public:
    // The text mode starts: its refreshes are counted from now on.
    void restart(uint64_t now_ns) { since_ns_ = now_ns; }
    // A picture of the screen is drawn now, in the phases this returns.
    void draw_at(uint64_t now_ns);
    bool cursor_on() const { return cursor_on_; }
    bool blink_on() const { return blink_on_; }
    // True if the grid drawn now would differ from the picture on show: only what blinks moves.
    bool outdated(const TextGrid& grid, uint64_t now_ns) const;
    // When the grid can next look otherwise; UINT64_MAX when nothing on it blinks.
    uint64_t next_change_ns(const TextGrid& grid, uint64_t now_ns) const;
    // After a pause: the blinking goes on where it stood.
    void shift(uint64_t away_ns) { since_ns_ += away_ns; }

private:
    uint64_t since_ns_ = 0;
    bool cursor_on_ = true;
    bool blink_on_ = true;
};
