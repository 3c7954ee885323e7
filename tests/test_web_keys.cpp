// The browser's key names as the scan codes the keyboard port gives the demo.
#include <gtest/gtest.h>

#include <cstdint>

#include "backends/web/key_codes.h"
#include "machine/keyboard_port.h"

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

// The viewer's keys by what they type, so that a layout with + elsewhere still finds it; the keypad's
// by their place. The rest are the demo's.
TEST(WebKeys, BrowserKeysGiveTheViewersKeys) {
    struct Case {
        const char* key;   // KeyboardEvent.key
        const char* code;  // KeyboardEvent.code
        ViewerKey viewer_key;
        bool shift = false;
    };
    const Case cases[] = {
        {" ", "Space", ViewerKey::space},
        {"p", "KeyP", ViewerKey::p},
        {"P", "KeyP", ViewerKey::p},  // with Shift or Caps Lock
        {"p", "KeyR", ViewerKey::p},  // a layout with P where a US keyboard has R
        {"+", "Equal", ViewerKey::plus},
        {"=", "Equal", ViewerKey::equals},
        {"+", "BracketRight", ViewerKey::plus},  // + unshifted on a German keyboard
        {"-", "Minus", ViewerKey::minus},
        {"+", "NumpadAdd", ViewerKey::keypad_plus},
        {"-", "NumpadSubtract", ViewerKey::keypad_minus},
        {"m", "Semicolon", ViewerKey::m},  // French
        {"M", "KeyM", ViewerKey::m},
        {"h", "KeyH", ViewerKey::h},
        {"F1", "F1", ViewerKey::f1},
        {"F11", "F11", ViewerKey::f11},
        {"F12", "F12", ViewerKey::f12},
        {"PrintScreen", "PrintScreen", ViewerKey::print_screen},
        {"Enter", "Enter", ViewerKey::enter},
        {"ArrowLeft", "ArrowLeft", ViewerKey::left},
        {"ArrowRight", "ArrowRight", ViewerKey::right},
        {"Home", "Home", ViewerKey::home},
        {".", "Period", ViewerKey::period},
        {",", "Comma", ViewerKey::comma},
        {".", "Slash", ViewerKey::period},  // a layout with . where a US keyboard has /
        {">", "Period", ViewerKey::period, true},
        {"<", "Comma", ViewerKey::comma, true},
        {":", "Period", ViewerKey::period, true},  // Shift+. on a German keyboard
        {";", "Comma", ViewerKey::comma, true},
        {"<", "IntlBackslash", ViewerKey::other},  // its own key on a German keyboard
        {">", "IntlBackslash", ViewerKey::other, true},
        {"1", "Digit1", ViewerKey::digit_1},
        {"6", "Digit6", ViewerKey::digit_6},
        {"7", "Digit7", ViewerKey::other},
        {"0", "Digit0", ViewerKey::other},
        {"&", "Digit1", ViewerKey::digit_1},  // French: the digits take Shift
        {"(", "Digit5", ViewerKey::digit_5},
        {"3", "Numpad3", ViewerKey::digit_3},
        {"7", "Numpad7", ViewerKey::other},
        {"Escape", "Escape", ViewerKey::other},
        {"a", "KeyA", ViewerKey::other},
        {"", "", ViewerKey::other},
        {"Unidentified", "", ViewerKey::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer_key_of_browser_key(c.key, c.code, false, false, c.shift).key, c.viewer_key)
            << c.key << " " << c.code;
    const ViewerKeyPress alt_enter = viewer_key_of_browser_key("Enter", "Enter", true, false, false);
    EXPECT_EQ(viewer_action(alt_enter), ViewerAction::fullscreen);
    EXPECT_EQ(viewer_action(viewer_key_of_browser_key("p", "KeyP", false, true, false)), ViewerAction::none);
    EXPECT_EQ(viewer_action(viewer_key_of_browser_key(">", "Period", false, false, true)),
              ViewerAction::step_forward_far);
    EXPECT_EQ(viewer_key_of_browser_key(nullptr, nullptr, false, false, false).key, ViewerKey::other);
}

}  // namespace
