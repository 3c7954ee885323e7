#include "screen/filters.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "base/crt_random.h"
#include "screen/blur_pass.h"
#include "screen/screen.h"

// Both passes run on the linear index from 64640 down to 641: rows 0 and 1 are never written, and the
// last rows reach into the margin behind the picture.
static constexpr int pass_first = 641;
static constexpr int pass_last = 64640;

void blur_back_buffer() {
    // In place and downward on purpose: b[n+1], b[n+319] and b[n+320] already hold this pass's values,
    // b[n-1] not yet, which is what makes bright areas creep up and to the right.
    blur_pass::fastest(back_buffer, pass_first, pass_last);
}

void fire_spark(int32_t r1, int32_t r2) {
    const int32_t p = 16000 + (r1 * 32000) / crt::rand_max;
    const int32_t q = (r2 * 24) / crt::rand_max;
    // 12 - q as a byte: for q of 13 and more it becomes 255..244 and acts only on the brightest pixels.
    const auto d = static_cast<uint8_t>(12 - q);
    // Without a branch: whether a spark acts is as random as its place.
    const uint8_t v = back_buffer[p];
    back_buffer[p] = static_cast<uint8_t>(v - (d < v ? d : 0));
}

namespace {

inline uint8_t fire_average(const uint8_t* b, int n) {
    return static_cast<uint8_t>((b[n - 321] + b[n - 319] + b[n - 1] + b[n]) >> 2);
}

#if defined(__SSE2__)
// The bytes of a group's halves as 16-bit lanes. The page's SIMD widens in one instruction; the SSE2
// interleave with zero that stands for it there becomes a shuffle the browser makes four times slower.
inline __m128i low_words(__m128i v) {
#if defined(__wasm_simd128__)
    return static_cast<__m128i>(wasm_u16x8_extend_low_u8x16(static_cast<v128_t>(v)));
#else
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
#endif
}

inline __m128i high_words(__m128i v) {
#if defined(__wasm_simd128__)
    return static_cast<__m128i>(wasm_u16x8_extend_high_u8x16(static_cast<v128_t>(v)));
#else
    return _mm_unpackhi_epi8(v, _mm_setzero_si128());
#endif
}

// Sixteen bytes at a time, still downward: a group reads only itself and bytes below it, none of which
// an earlier (higher) group has rewritten, so the bytes are those of the byte-by-byte pass.
int fire_groups(uint8_t* b, int first, int last) {
    int n = last - 15;
    for (; n >= first; n -= 16) {
        const auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)); };
        const __m128i a = load(n - 321), c = load(n - 319), d = load(n - 1), e = load(n);
        const __m128i low =
            _mm_add_epi16(_mm_add_epi16(low_words(a), low_words(c)), _mm_add_epi16(low_words(d), low_words(e)));
        const __m128i high =
            _mm_add_epi16(_mm_add_epi16(high_words(a), high_words(c)), _mm_add_epi16(high_words(d), high_words(e)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + n),
                         _mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2)));
    }
    return n + 15;
}
#else
int fire_groups(uint8_t*, int, int last) { return last; }
#endif

}  // namespace

void fire_back_buffer() {
    uint32_t random_state = crt::state();
    for (int i = 0; i < 2000; ++i) {
        // Position first, then amount: the order of the two draws is part of the picture.
        const int32_t r1 = crt::rand_from(random_state);
        const int32_t r2 = crt::rand_from(random_state);
        fire_spark(r1, r2);
    }
    crt::srand(random_state);
    // Every index read is at or below the one written and not yet rewritten, so the downward
    // in-place pass sees only the buffer as the sparks left it.
    uint8_t* b = back_buffer;
    for (int n = fire_groups(b, pass_first, pass_last); n >= pass_first; --n) b[n] = fire_average(b, n);
}
