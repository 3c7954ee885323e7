/*
 * Keeps ticks on exact grid positions through a 128-bit product, and moves a schedule's origin
 * after a stall or a pause.
 */
#include "machine/tick_grid.h"

uint64_t mul_div_floor(uint64_t a, uint64_t b, uint64_t c) {
    __extension__ using u128 = unsigned __int128;
    return static_cast<uint64_t>(static_cast<u128>(a) * b / c);
}

bool TickSchedule::ran(uint64_t now_ns) {
    // Read before `next` moves on, since due_ns() depends on it.
    const uint64_t was_due = due_ns();
    ++next;
    if (now_ns <= was_due + stall_ns) return false;
    origin_ns = now_ns;
    next = 1;
    return true;
}

void TickSchedule::pause(uint64_t now_ns) {
    if (paused) return;
    paused = true;
    paused_at_ns = now_ns;
}

void TickSchedule::resume(uint64_t now_ns) {
    if (!paused) return;
    paused = false;
    origin_ns += now_ns - paused_at_ns;
}
