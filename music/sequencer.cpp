#include "music/sequencer.h"

#include "music/opl.h"
#include "platform/platform.h"

uint16_t tick_divider = 0;
std::atomic<uint16_t> song_position{0};

void music_start() { platform.timer->install(timer_tick_handler); }

void music_step() {
    uint16_t p = static_cast<uint16_t>(song_position.load(std::memory_order_relaxed) + 2);
    if (p >= 512) p = static_cast<uint16_t>(p - 512);
    song_position.store(p, std::memory_order_release);
}

void timer_tick_handler() {
    if (++tick_divider == 4) {
        music_step();
        tick_divider = 0;
    }
}

void music_stop() {
    platform.timer->remove();
    for (uint8_t channel = 1; channel <= 7; ++channel) opl_key_off(channel);
}
