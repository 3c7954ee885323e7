/*
 * Resolves the browser's key strings in two ways: to USB HID usages for the keyboard port, and to
 * ViewerKey values with their modifiers for the viewer's controls. Both lookups keep no state;
 * they settle some keys by prefix or exact code first and then scan a constant table. A key that
 * nothing matches gives 0 in the first and ViewerKey::other in the second.
 */
#include "backends/web/key_codes.h"

#include <cstring>

namespace {

struct NamedKey {
    const char* code;
    int usage;
};

// Holds the codes that no formula below covers. Numpad0 is one of them because its usage, 98,
// comes after Numpad9's 97 and so breaks the run of 88 + digit.
constexpr NamedKey named_keys[] = {
    {"Enter", 40},
    {"Escape", 41},
    {"Backspace", 42},
    {"Tab", 43},
    {"Space", 44},
    {"Minus", 45},
    {"Equal", 46},
    {"BracketLeft", 47},
    {"BracketRight", 48},
    {"Backslash", 49},
    {"Semicolon", 51},
    {"Quote", 52},
    {"Backquote", 53},
    {"Comma", 54},
    {"Period", 55},
    {"Slash", 56},
    {"CapsLock", 57},
    {"PrintScreen", 70},
    {"ScrollLock", 71},
    {"Pause", 72},
    {"Insert", 73},
    {"Home", 74},
    {"PageUp", 75},
    {"Delete", 76},
    {"End", 77},
    {"PageDown", 78},
    {"ArrowRight", 79},
    {"ArrowLeft", 80},
    {"ArrowDown", 81},
    {"ArrowUp", 82},
    {"NumLock", 83},
    {"NumpadDivide", 84},
    {"NumpadMultiply", 85},
    {"NumpadSubtract", 86},
    {"NumpadAdd", 87},
    {"NumpadEnter", 88},
    {"Numpad0", 98},
    {"NumpadDecimal", 99},
    {"IntlBackslash", 100},
    {"ControlLeft", 224},
    {"ShiftLeft", 225},
    {"AltLeft", 226},
    {"MetaLeft", 227},
    {"ControlRight", 228},
    {"ShiftRight", 229},
    {"AltRight", 230},
    {"MetaRight", 231},
};

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The number after a prefix, if all that follows is one or two digits, written as a number is.
int number_after(const char* code, const char* prefix) {
    // The caller must have matched the prefix already, or this could point past the string's end.
    const char* digits = code + std::strlen(prefix);
    const std::size_t n = std::strlen(digits);
    // A lone "0" passes, but "F01" does not count as F1. Every refusal returns -1, which lies
    // outside the ranges the callers accept.
    if (n == 0 || n > 2 || (n == 2 && digits[0] == '0')) return -1;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return -1;
        value = value * 10 + (digits[i] - '0');
    }
    return value;
}

}  // namespace

int hid_usage_of_key_code(const char* code) {
    if (!code) return 0;
    // The length is tested before code[3] is read. "KeyA" gives 4 and "KeyZ" 29.
    if (starts_with(code, "Key") && std::strlen(code) == 4 && code[3] >= 'A' && code[3] <= 'Z')
        return 4 + (code[3] - 'A');
    if (starts_with(code, "Digit")) {
        const int digit = number_after(code, "Digit");
        // HID puts 0 after 9: "Digit1" gives 30, "Digit9" 38 and "Digit0" 39.
        if (digit >= 1 && digit <= 9) return 29 + digit;
        if (digit == 0 && std::strlen(code) == 6) return 39;
    }
    if (starts_with(code, "Numpad")) {
        // "NumpadEnter" and the like give -1 here and go on to the table; "Numpad1" gives 89.
        const int digit = number_after(code, "Numpad");
        if (digit >= 1 && digit <= 9 && std::strlen(code) == 7) return 88 + digit;
    }
    if (starts_with(code, "F")) {
        const int n = number_after(code, "F");
        // "F1" gives 58 and "F12" 69; "F13" parses as 13, fails the range and ends as 0.
        if (n >= 1 && n <= 12) return 57 + n;
    }
    for (const NamedKey& key : named_keys)
        if (std::strcmp(code, key.code) == 0) return key.usage;
    return 0;
}

namespace {

struct ViewerKeyName {
    const char* key;
    ViewerKey viewer_key;
};

// Letters stand in both cases, since Shift or Caps Lock changes what they type. The digits here
// serve keys whose code doesn't begin with "Digit", such as the keypad's.
constexpr ViewerKeyName viewer_key_names[] = {
    {" ", ViewerKey::space},
    {"p", ViewerKey::p},
    {"P", ViewerKey::p},
    {"+", ViewerKey::plus},
    {"=", ViewerKey::equals},
    {"-", ViewerKey::minus},
    {"m", ViewerKey::m},
    {"M", ViewerKey::m},
    {"h", ViewerKey::h},
    {"H", ViewerKey::h},
    {"F1", ViewerKey::f1},
    {"F11", ViewerKey::f11},
    {"F12", ViewerKey::f12},
    {"PrintScreen", ViewerKey::print_screen},
    {"Enter", ViewerKey::enter},
    {"ArrowLeft", ViewerKey::left},
    {"ArrowRight", ViewerKey::right},
    {"Home", ViewerKey::home},
    {".", ViewerKey::period},
    {",", ViewerKey::comma},
    {"1", ViewerKey::digit_1},
    {"2", ViewerKey::digit_2},
    {"3", ViewerKey::digit_3},
    {"4", ViewerKey::digit_4},
    {"5", ViewerKey::digit_5},
    {"6", ViewerKey::digit_6},
};

}  // namespace

// The modifiers are filled in first, so even an unmatched key carries them. Either string may be
// null.
ViewerKeyPress viewer_key_of_browser_key(const char* key, const char* code, bool alt, bool ctrl_or_meta, bool shift) {
    ViewerKeyPress press{ViewerKey::other, alt, ctrl_or_meta, shift};
    // The keypad's + and - type the same characters as the main keys, so they must be caught
    // before the table names them plus and minus.
    if (code && std::strcmp(code, "NumpadAdd") == 0) {
        press.key = ViewerKey::keypad_plus;
        return press;
    }
    if (code && std::strcmp(code, "NumpadSubtract") == 0) {
        press.key = ViewerKey::keypad_minus;
        return press;
    }
    // Shift changes what . and , type (> and < on a US keyboard): with it, they are known by place.
    if (press.shift && code && std::strcmp(code, "Period") == 0) {
        press.key = ViewerKey::period;
        return press;
    }
    if (press.shift && code && std::strcmp(code, "Comma") == 0) {
        press.key = ViewerKey::comma;
        return press;
    }
    // The views' keys are known by place too: some layouts type the digits with Shift.
    if (code && starts_with(code, "Digit")) {
        const int digit = number_after(code, "Digit");
        if (digit >= 1 && digit <= 6) {
            // Relies on digit_1 to digit_6 being consecutive in ViewerKey: "Digit3" gives digit_1
            // + 2.
            press.key = static_cast<ViewerKey>(static_cast<int>(ViewerKey::digit_1) + digit - 1);
            return press;
        }
    }
    if (!key) return press;
    for (const ViewerKeyName& name : viewer_key_names)
        if (std::strcmp(key, name.key) == 0) press.key = name.viewer_key;
    return press;
}
