#pragma once
// A whole decimal number within [low, high], or nothing: no sign where T has none, no trailing text.
#include <charconv>
#include <string>
#include <system_error>

template <typename T>
bool parse_number(const std::string& text, T low, T high, T& out) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) return false;
    out = value;
    return true;
}
