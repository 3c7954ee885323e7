#pragma once
// The keyboard controller's data port: the most recent scan code, read without consuming it.
#include <cstdint>

constexpr uint8_t scan_code_escape = 0x01;
constexpr uint8_t scan_code_escape_release = 0x81;

struct Keyboard {
    virtual ~Keyboard() = default;
    virtual uint8_t read_scan_code() = 0;
};

// True while the last scan code on the port is Esc's press; each call reads the port afresh.
bool escape_pressed();
