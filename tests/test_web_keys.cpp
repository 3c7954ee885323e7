// The browser's key names as the scan codes the keyboard port gives the demo.
#include <gtest/gtest.h>

#include <cstdint>

#include "machine/keyboard_port.h"
#include "backends/web/key_codes.h"

namespace {

struct KeyCase {
    const char* code;  // KeyboardEvent.code
    uint8_t scan;      // set 1 make code; 0 for none
};

TEST(WebKeys, BrowserCodesGiveThePcScanCodes) {
    const KeyCase cases[] = {
        {"Escape", 0x01},
        {"KeyA", 0x1E},
        {"KeyZ", 0x2C},
        {"Digit1", 0x02},
        {"Digit9", 0x0A},
        {"Digit0", 0x0B},
        {"Enter", 0x1C},
        {"Space", 0x39},
        {"Backspace", 0x0E},
        {"F1", 0x3B},
        {"F10", 0x44},
        {"F11", 0x57},
        {"F12", 0x58},
        {"Numpad1", 0x4F},
        {"Numpad9", 0x49},
        {"Numpad0", 0x52},
        {"ArrowUp", 0x48},
        {"ArrowLeft", 0x4B},
        {"ShiftLeft", 0x2A},
        {"ControlRight", 0x1D},
        {"IntlBackslash", 0x56},
        // Not keys of a PC keyboard, or not names at all.
        {"", 0},
        {"Key", 0},
        {"KeyAA", 0},
        {"Keya", 0},
        {"Digit", 0},
        {"Digit10", 0},
        {"Digit01", 0},
        {"F0", 0},
        {"F13", 0},
        {"F1x", 0},
        {"Numpad", 0},
        {"Numpad10", 0},
        {"Fn", 0},
        {"escape", 0},
        {"Unidentified", 0},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(pc_scan_code(hid_usage_of_key_code(c.code)), c.scan) << "'" << c.code << "'";
    EXPECT_EQ(hid_usage_of_key_code(nullptr), 0);
}

}  // namespace
