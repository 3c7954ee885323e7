#include "screen/blur_pass.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BRINDLEX_X86_AVX2 1
#include <immintrin.h>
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

#ifdef BRINDLEX_X86_AVX2

namespace {

__attribute__((target("avx2"))) inline __m256i widen8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace

bool avx2_available() { return __builtin_cpu_supports("avx2"); }

// Lane l holds byte p + l of the block p .. p + 7, which is j = 7 - l steps below the carry.
__attribute__((target("avx2"))) void avx2(uint8_t* b, int first, int last) {
    const __m256i weight_shift = _mm256_setr_epi32(14, 12, 10, 8, 6, 4, 2, 0);
    const __m256i result_shift = _mm256_setr_epi32(16, 14, 12, 10, 8, 6, 4, 2);
    const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                               0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    unsigned c = b[last + 1];
    int n = last;
    for (; n - 7 >= first; n -= 8) {
        uint8_t* const p = b + n - 7;
        const __m256i x = _mm256_add_epi32(_mm256_add_epi32(widen8(p - 1), widen8(p + 319)), widen8(p + 320));
        // Sums over the lanes at and above each lane: within each half, then the upper half's total.
        __m256i s = _mm256_sllv_epi32(x, weight_shift);
        s = _mm256_add_epi32(s, _mm256_srli_si256(s, 4));
        s = _mm256_add_epi32(s, _mm256_srli_si256(s, 8));
        s = _mm256_add_epi32(s, _mm256_shuffle_epi32(_mm256_permute2x128_si256(s, s, 0x81), 0));
        const __m256i sums = _mm256_add_epi32(s, _mm256_set1_epi32(static_cast<int>(c)));
        c = (c + static_cast<unsigned>(_mm256_cvtsi256_si32(s))) >> 16;
        const __m256i bytes = _mm256_shuffle_epi8(_mm256_srlv_epi32(sums, result_shift), low_bytes);
        const __m128i eight = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), eight);
    }
    carry_down(b, first, n, c);
}

#else

bool avx2_available() { return false; }

void avx2(uint8_t* b, int first, int last) { blocked(b, first, last); }

#endif

void fastest(uint8_t* b, int first, int last) {
    static const auto form = avx2_available() ? avx2 : blocked;
    form(b, first, last);
}

}  // namespace blur_pass
