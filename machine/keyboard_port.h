#pragma once
// The keyboard controller's data port as the live window feeds it: it holds the last scan code
// sent, the make code on a press (and on each typematic repeat), the break code on a release.
// The demo only polls the port, once a frame; a press is kept until one read has seen it, so a tap
// that is over before the next poll still counts.
#include <cstdint>

#include "platform/keyboard.h"

struct KeyboardPort {
    uint8_t last_code = 0;   // nothing typed yet
    int64_t escape_at = -1;  // Esc held from this present on (-1: never)
    bool quit = false;       // the run was asked to end: Esc held from now on

    uint8_t unread_press = 0;  // the newest make code no read has seen yet (0: none)

    void key_down(uint8_t make_code) {
        last_code = make_code;
        unread_press = make_code;
    }
    void key_up(uint8_t make_code) { last_code = static_cast<uint8_t>(make_code | 0x80); }

    uint8_t read(uint64_t presents) {
        if (quit || escape_held(escape_at, presents)) return scan_code_escape;
        const uint8_t code = unread_press ? unread_press : last_code;
        unread_press = 0;
        return code;
    }
};

// Set 1 make code of a key given by its USB HID usage (the numbering SDL's scancodes use).
// Keys sent with an E0 prefix give their last byte, the one a read of the port finds.
// 0 for keys the PC keyboard did not have.
uint8_t pc_scan_code(int hid_usage);
