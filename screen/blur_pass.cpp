#include "screen/blur_pass.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BRINDLEX_X86_AVX2 1
#include <immintrin.h>
#endif
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

// With c the byte just written above n and X_i = b[n-i-1] + b[n-i+319] + b[n-i+320], the pass writes
// b[n] = (c + X_0) >> 2, then b[n-1] = (b[n] + X_1) >> 2 and so on. For integers a >= 0 and x,
// floor((floor(a / 4) + x) / 4) = floor((a + 4x) / 16): write a = 4q + r with 0 <= r < 4; then
// a + 4x = 4(q + x) + r and r cannot carry past a multiple of 16 from a multiple of 4. Applied j times,
//     b[n-j] = (c + X_0 + 4 X_1 + ... + 4^j X_j) >> (2j + 2),
// so a block of bytes needs only the carry c, and the sums of its X terms do not wait on it: they read
// bytes below the block, not yet rewritten, and bytes at least 319 above, already final, as long as the
// block is at most 319 bytes long. For eight bytes the sum stays below 255 + 765 * 21845 < 2^24.

namespace blur_pass {

namespace {

inline unsigned upper_terms(const uint8_t* b, int n) { return b[n - 1] + b[n + 319] + b[n + 320]; }

// The one-byte chain from the carry c down to `first`.
void carry_down(uint8_t* b, int first, int n, unsigned c) {
    for (; n >= first; --n) {
        c = (c + upper_terms(b, n)) >> 2;
        b[n] = static_cast<uint8_t>(c);
    }
}

}  // namespace

void carried(uint8_t* b, int first, int last) { carry_down(b, first, last, b[last + 1]); }

void blocked(uint8_t* b, int first, int last) {
    unsigned c = b[last + 1];
    int n = last;
    for (; n - 3 >= first; n -= 4) {
        const unsigned x0 = upper_terms(b, n);
        const unsigned s1 = x0 + 4 * upper_terms(b, n - 1);
        const unsigned s2 = s1 + 16 * upper_terms(b, n - 2);
        const unsigned s3 = s2 + 64 * upper_terms(b, n - 3);
        b[n] = static_cast<uint8_t>((c + x0) >> 2);
        b[n - 1] = static_cast<uint8_t>((c + s1) >> 4);
        b[n - 2] = static_cast<uint8_t>((c + s2) >> 6);
        c = (c + s3) >> 8;
        b[n - 3] = static_cast<uint8_t>(c);
    }
    carry_down(b, first, n, c);
}

#if defined(BRINDLEX_X86_AVX2) || defined(__SSE4_1__)

// x86 chooses at run time; WebAssembly's SIMD has it all.
#if defined(BRINDLEX_X86_AVX2)
#define BRINDLEX_SSE41 __attribute__((target("sse4.1")))
#else
#define BRINDLEX_SSE41
#endif

namespace {

BRINDLEX_SSE41 inline __m128i widen8(const uint8_t* p) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Factors that the compiler does not know. WebAssembly has no shift by lane, and a multiply by powers
// of two known at compile time is made into one, which it then does lane by lane at twice the cost.
BRINDLEX_SSE41 inline __m128i lane_factors(int f0, int f1, int f2, int f3) {
#if defined(__wasm__)
    const volatile int factors[4] = {f0, f1, f2, f3};
    return _mm_setr_epi32(factors[0], factors[1], factors[2], factors[3]);
#else
    return _mm_setr_epi32(f0, f1, f2, f3);
#endif
}

}  // namespace

bool sse41_available() {
#if defined(BRINDLEX_X86_AVX2)
    return __builtin_cpu_supports("sse4.1");
#else
    return true;
#endif
}

// One block of eight bytes p .. p + 7 per step, what the AVX2 form does in each half of its registers
// (see below), but for the shifts, which SSE cannot vary by lane: lane k's sum at its even byte 2k is
// below 2^(24 - 4k) and at its odd byte below 2^(22 - 4k) (their terms weigh at most 4^(7 - 2k) and
// 4^(6 - 2k), each term at most 765), so scaled by 2^(4k) and 2^(4k + 2) they still fit 32 bits, and
// every lane then takes the same shift by 16. An odd byte is then the upper word of its lane already,
// and a blend of words puts it beside the even one: one instruction, and in the page no slower than one
// (bench/README.md), where the shift and the or it replaces are two. The carry stays in every lane of
// a register: the next one is byte p, (lane 0's even sum + carry) >> 16, spread over the lanes in two
// instructions, fewer than moving it out to a scalar and back.
BRINDLEX_SSE41 void sse41(uint8_t* b, int first, int last) {
    const __m128i weights = _mm_setr_epi16(16384, 4096, 1024, 256, 64, 16, 4, 1);
    const __m128i even_weights = _mm_setr_epi16(16384, 0, 1024, 0, 64, 0, 4, 0);
    const __m128i even_scale = lane_factors(1, 16, 256, 4096);
    const __m128i odd_scale = lane_factors(4, 64, 1024, 16384);
    __m128i carry = _mm_set1_epi32(b[last + 1]);
    int n = last;
    for (; n - 7 >= first; n -= 8) {
        uint8_t* const p = b + n - 7;
        const __m128i x = _mm_add_epi16(_mm_add_epi16(widen8(p - 1), widen8(p + 319)), widen8(p + 320));
        __m128i even_sums = _mm_madd_epi16(x, weights);
        even_sums = _mm_add_epi32(even_sums, _mm_srli_si128(even_sums, 4));
        even_sums = _mm_add_epi32(even_sums, _mm_srli_si128(even_sums, 8));
        // The carry is added once: the odd sums are taken from the even ones with it.
        const __m128i even_carried = _mm_add_epi32(even_sums, carry);
        const __m128i odd_carried = _mm_sub_epi32(even_carried, _mm_madd_epi16(x, even_weights));
        carry = _mm_shuffle_epi32(_mm_srli_epi32(even_carried, 16), 0);
        const __m128i even = _mm_srli_epi32(_mm_mullo_epi32(even_carried, even_scale), 16);
        const __m128i odd = _mm_mullo_epi32(odd_carried, odd_scale);
        // Each 32-bit lane now holds an even and an odd byte as 16-bit words, in memory order.
        const __m128i words = _mm_blend_epi16(even, odd, 0xaa);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
    }
    carry_down(b, first, n, static_cast<unsigned>(_mm_cvtsi128_si32(carry)));
}

#else

bool sse41_available() { return false; }

void sse41(uint8_t* b, int first, int last) { blocked(b, first, last); }

#endif

#ifdef BRINDLEX_X86_AVX2

namespace {

__attribute__((target("avx2"))) inline __m256i widen16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) inline __m256i halves(unsigned low, unsigned high) {
    return _mm256_set_m128i(_mm_set1_epi32(static_cast<int>(high)), _mm_set1_epi32(static_cast<int>(low)));
}

}  // namespace

bool avx2_available() { return __builtin_cpu_supports("avx2"); }

// Sixteen bytes p .. p + 15 per step, as two blocks of eight: the upper (p + 8 ..) in the upper half of
// each register, from the carry; the lower from the upper's last byte. In a block, byte l is 7 - l steps
// below its carry and weighs 4^(7-l). A multiply-add of neighbouring 16-bit lanes gives the weighted
// pairs, a sum over the lanes above (within each half, so the blocks stay apart) gives the sums S at
// the even bytes, and those less their own term give the odd ones.
__attribute__((target("avx2"))) void avx2(uint8_t* b, int first, int last) {
    const __m256i weights =
        _mm256_setr_epi16(16384, 4096, 1024, 256, 64, 16, 4, 1, 16384, 4096, 1024, 256, 64, 16, 4, 1);
    const __m256i even_weights = _mm256_setr_epi16(16384, 0, 1024, 0, 64, 0, 4, 0, 16384, 0, 1024, 0, 64, 0, 4, 0);
    const __m256i even_shift = _mm256_setr_epi32(16, 12, 8, 4, 16, 12, 8, 4);
    const __m256i odd_shift = _mm256_setr_epi32(14, 10, 6, 2, 14, 10, 6, 2);
    unsigned c = b[last + 1];
    int n = last;
    for (; n - 15 >= first; n -= 16) {
        uint8_t* const p = b + n - 15;
        const __m256i x = _mm256_add_epi16(_mm256_add_epi16(widen16(p - 1), widen16(p + 319)), widen16(p + 320));
        __m256i even_sums = _mm256_madd_epi16(x, weights);
        even_sums = _mm256_add_epi32(even_sums, _mm256_srli_si256(even_sums, 4));
        even_sums = _mm256_add_epi32(even_sums, _mm256_srli_si256(even_sums, 8));
        const __m256i odd_sums = _mm256_sub_epi32(even_sums, _mm256_madd_epi16(x, even_weights));
        const unsigned upper_carry = c;
        const unsigned lower_carry =
            (c + static_cast<unsigned>(_mm_cvtsi128_si32(_mm256_extracti128_si256(even_sums, 1)))) >> 16;
        c = (lower_carry + static_cast<unsigned>(_mm256_cvtsi256_si32(even_sums))) >> 16;
        const __m256i carries = halves(lower_carry, upper_carry);
        const __m256i even = _mm256_srlv_epi32(_mm256_add_epi32(even_sums, carries), even_shift);
        const __m256i odd = _mm256_srlv_epi32(_mm256_add_epi32(odd_sums, carries), odd_shift);
        // Each 32-bit lane now holds an even and an odd byte as 16-bit words, in memory order.
        const __m256i words = _mm256_or_si256(even, _mm256_slli_epi32(odd, 16));
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(bytes));
    }
    carry_down(b, first, n, c);
}

#else

bool avx2_available() { return false; }

void avx2(uint8_t* b, int first, int last) { blocked(b, first, last); }

#endif

void fastest(uint8_t* b, int first, int last) {
    static const auto form = avx2_available() ? avx2 : sse41_available() ? sse41 : blocked;
    form(b, first, last);
}

}  // namespace blur_pass
