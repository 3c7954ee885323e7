#pragma once
// The two edges of a triangle section, walked column by column. At column f of n, every value of an
// edge is the 16-bit edge interpolation wrap16(start + wrap16(delta * f) / n), the division toward zero.
// n is fixed for the section, so the division is set up once and each column costs one multiply-high
// and one shift per value, eight values side by side where the machine has 16-bit lanes.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A point on an edge: the row and the values carried down the column.
struct EdgePoint {
    int16_t y, u, v, z;
};

// |p| / n for |p| <= 32768 and 2 <= n <= 65536, as (|p| m) >> (16 + s) with 2^s < n <= 2^(s+1) and
// m = ceil(2^(16+s) / n), which lies in 2^15 .. 2^16 - 1. Writing m n = 2^(16+s) + r with 0 <= r < n,
// |p| m / 2^(16+s) = |p| / n + |p| r / (n 2^(16+s)); the fraction of |p| / n is at most 1 - 1/n and the
// excess stays below 1/n because |p| r < 2^15 2^(s+1). So the floor is the quotient, exactly.
struct ColumnDivisor {
    explicit ColumnDivisor(int32_t n) {
        if (n == 1) return;  // the quotient is the dividend
        while ((int32_t{2} << shift) < n) ++shift;
        const uint32_t scale = uint32_t{1} << (16 + shift);
        magic = static_cast<uint16_t>((scale + static_cast<uint32_t>(n) - 1) / static_cast<uint32_t>(n));
    }
    uint32_t quotient(uint32_t size) const { return magic == 0 ? size : ((size * magic) >> 16) >> shift; }

    uint16_t magic = 0;  // 0: n is 1
    int shift = 0;
};

class EdgePair {
public:
    EdgePair(const EdgePoint& start_a, const EdgePoint& end_a, const EdgePoint& start_b, const EdgePoint& end_b,
             int32_t n)
        : columns(n) {
        const EdgePoint* const ends[2][2] = {{&start_a, &end_a}, {&start_b, &end_b}};
        for (int e = 0; e < 2; ++e) {
            const int16_t from[4] = {ends[e][0]->y, ends[e][0]->u, ends[e][0]->v, ends[e][0]->z};
            const int16_t to[4] = {ends[e][1]->y, ends[e][1]->u, ends[e][1]->v, ends[e][1]->z};
            for (int i = 0; i < 4; ++i) {
                start[4 * e + i] = from[i];
                delta[4 * e + i] = static_cast<int16_t>(static_cast<uint16_t>(to[i] - from[i]));
            }
        }
    }

    // One value at a time, as plainly as the interpolation reads.
    void at_one_by_one(int32_t f, EdgePoint& a, EdgePoint& b) const {
        int16_t values[8];
        for (int i = 0; i < 8; ++i) {
            const auto p = static_cast<int16_t>(static_cast<uint16_t>(delta[i] * f));
            const auto size = static_cast<uint32_t>(p < 0 ? -p : p);
            const auto q = static_cast<int32_t>(columns.quotient(size));
            values[i] = static_cast<int16_t>(static_cast<uint16_t>(start[i] + (p < 0 ? -q : q)));
        }
        a = EdgePoint{values[0], values[1], values[2], values[3]};
        b = EdgePoint{values[4], values[5], values[6], values[7]};
    }

#if defined(__SSE2__)
    // All eight in 16-bit lanes. |p| = 32768 stays right as an unsigned lane and the quotient 32768
    // (n = 1) comes back as -32768, the only value that has it.
    void at(int32_t f, EdgePoint (&ab)[2]) const {
        const __m128i p = _mm_mullo_epi16(load(delta), _mm_set1_epi16(static_cast<int16_t>(f)));
        const __m128i sign = _mm_srai_epi16(p, 15);
        const __m128i size = _mm_sub_epi16(_mm_xor_si128(p, sign), sign);
        const __m128i q = columns.magic == 0
                              ? size
                              : shift_right(_mm_mulhi_epu16(size, _mm_set1_epi16(static_cast<int16_t>(columns.magic))),
                                            columns.shift);
        const __m128i values = _mm_add_epi16(load(start), _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ab), values);
    }
    void at(int32_t f, EdgePoint& a, EdgePoint& b) const {
        EdgePoint ab[2];
        at(f, ab);
        a = ab[0];
        b = ab[1];
    }
#else
    void at(int32_t f, EdgePoint& a, EdgePoint& b) const { at_one_by_one(f, a, b); }
    void at(int32_t f, EdgePoint (&ab)[2]) const { at(f, ab[0], ab[1]); }
#endif

private:
#if defined(__SSE2__)
    static __m128i load(const int16_t* lanes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes)); }
    // Every lane by the same 0..15 bits. For WebAssembly this compiler makes a shift by a count known
    // only at run time into eight shifts lane by lane; a multiply-high by 2^(16 - bits) is the same.
    static __m128i shift_right(__m128i lanes, int bits) {
#if defined(__wasm_simd128__)
        const auto factor = static_cast<int16_t>(static_cast<uint16_t>(uint32_t{1} << (16 - bits)));
        return bits == 0 ? lanes : _mm_mulhi_epu16(lanes, _mm_set1_epi16(factor));
#else
        return _mm_srl_epi16(lanes, _mm_cvtsi32_si128(bits));
#endif
    }
#endif

    alignas(16) int16_t start[8];
    alignas(16) int16_t delta[8];
    ColumnDivisor columns;
};
