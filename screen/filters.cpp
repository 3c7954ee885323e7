#include "screen/filters.h"

#include <cstdint>

#include "platform/crt_random.h"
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
    if (d < back_buffer[p]) back_buffer[p] = static_cast<uint8_t>(back_buffer[p] - d);
}

void fire_back_buffer() {
    for (int i = 0; i < 2000; ++i) {
        // Position first, then amount: the order of the two draws is part of the picture.
        const int32_t r1 = crt::rand();
        const int32_t r2 = crt::rand();
        fire_spark(r1, r2);
    }
    uint8_t* b = back_buffer;
    // Every index read is at or below the one written and not yet rewritten, so the downward
    // in-place pass sees only the buffer as the sparks left it.
    for (int n = pass_last; n >= pass_first; --n) {
        const unsigned s = b[n - 321] + b[n - 319] + b[n - 1] + b[n];
        b[n] = static_cast<uint8_t>(s >> 2);
    }
}
