#pragma once
// The 16-bit arithmetic the pictures are made of. Every wrap and truncation here is visible on screen.
#include <cstdint>

// Reduce to a signed 16-bit value, two's complement.
constexpr int16_t wrap16(int32_t n) { return static_cast<int16_t>(static_cast<uint16_t>(n)); }

// Division toward zero by a divisor known ahead, as one multiply: exact for |dividend| <= 2^23 and a
// divisor of 1..65536, the ranges the rasterizer divides in. With m = ceil(2^40 / d), m d = 2^40 + r,
// 0 <= r < d, so a m / 2^40 = a / d + a r / (d 2^40). The fraction of a / d is at most 1 - 1/d, and the
// excess a r / (d 2^40) stays below 1/d since a r < 2^23 2^16 < 2^40: the floor does not move.
struct ExactDivisor {
    uint64_t magic = 0;

    static constexpr ExactDivisor of(int32_t divisor) {
        const auto d = static_cast<uint64_t>(divisor);
        return ExactDivisor{((uint64_t{1} << 40) + d - 1) / d};
    }
    // Without a branch on the sign, which is as likely one way as the other.
    constexpr int32_t divide(int32_t dividend) const {
        const int32_t sign = dividend >> 31;  // 0 or -1
        const auto size = static_cast<uint32_t>((dividend ^ sign) - sign);
        const auto q = static_cast<int32_t>((size * magic) >> 40);
        return (q ^ sign) - sign;
    }
};

// Edge interpolation: the product is cut to 16 bits before the division.
constexpr int16_t lerp16(int16_t base, int16_t delta, int32_t f, int32_t n) {
    return wrap16(base + wrap16(delta * f) / n);
}
constexpr int16_t lerp16(int16_t base, int16_t delta, int32_t f, ExactDivisor n) {
    return wrap16(base + n.divide(wrap16(delta * f)));
}

// A real value toward zero, as a 16-bit integer. r must lie within the 32-bit range, as every product and
// sum of a table value and 16-bit coordinates does.
constexpr int16_t trunc16(double r) { return wrap16(static_cast<int32_t>(r)); }
