#pragma once
// The keyboard controller's data port: the most recent scan code, read without consuming it.
#include <cstdint>

constexpr uint8_t scan_code_escape = 0x01;
constexpr uint8_t scan_code_escape_release = 0x81;

// --escape-at: Esc held from present `escape_from` on (counted from 0); negative means never.
constexpr bool escape_held(int64_t escape_from, uint64_t presents) {
    return escape_from >= 0 && presents >= static_cast<uint64_t>(escape_from);
}

struct Keyboard {
    virtual ~Keyboard() = default;
    virtual uint8_t read_scan_code() = 0;
};
