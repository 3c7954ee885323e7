/*
 * Turns seconds held as an exact fraction into present, sample, clock and millisecond counts, and
 * decimal text into such a fraction or nanoseconds and back, all in integers.
 */
#include "machine/moment.h"

#include "machine/tick_grid.h"

namespace {

uint64_t ceil_mul_div(uint64_t a, uint64_t b, uint64_t c) {
    __extension__ using u128 = unsigned __int128;
    // The product can pass 64 bits, so it is held in 128. Adding c - 1 rounds the quotient up; c
    // must not be 0.
    const u128 product = static_cast<u128>(a) * b;
    return static_cast<uint64_t>((product + c - 1) / c);
}

}  // namespace

Moment moment_at(uint64_t numerator, uint64_t denominator, uint64_t fps) {
    Moment m;
    // Rounded up, to the first present or sample not before T: 0.1 s is 4971.6 samples and gives
    // sample 4972.
    m.present = ceil_mul_div(numerator, fps, denominator);
    m.sample = ceil_mul_div(numerator, moment_sample_rate, denominator);
    m.time = ceil_mul_div(numerator, pit_input_hz * fps, denominator);
    m.millis = mul_div_floor(numerator, 1000, denominator);
    return m;
}

Moment moment_at_sample(uint64_t sample, uint64_t fps) { return moment_at(sample, moment_sample_rate, fps); }

bool parse_seconds(const std::string& text, uint64_t& numerator, uint64_t& denominator) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // At most 10 + 9 digits keep the numerator below 10^19, which 64 bits hold.
    if ((whole.empty() && fraction.empty()) || whole.size() > 10 || fraction.size() > 9) return false;
    if (point != std::string::npos && fraction.empty()) return false;
    numerator = 0;
    denominator = 1;
    for (const char c : whole + fraction) {
        if (c < '0' || c > '9') return false;
        numerator = numerator * 10 + static_cast<uint64_t>(c - '0');
    }
    for (std::size_t i = 0; i < fraction.size(); ++i) denominator *= 10;
    return numerator / denominator <= 1'000'000'000;
}

bool parse_seconds_ns(const std::string& text, uint64_t& ns) {
    uint64_t numerator = 0, denominator = 1;
    if (!parse_seconds(text, numerator, denominator)) return false;
    // The denominator is a power of ten up to 10^9, so this division is exact: "20.25" is 2025 /
    // 100 and gives 2025 * 10^7.
    ns = numerator * (1'000'000'000 / denominator);
    return true;
}

std::string seconds_text(uint64_t ns) {
    std::string text = std::to_string(ns / 1'000'000'000);
    // The added 10^9 keeps the leading zeros: 1 becomes 1000000001, then "000000001".
    std::string fraction = std::to_string(1'000'000'000 + ns % 1'000'000'000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}
