#pragma once
// The blur's pass in its fast forms. Each rewrites the linear indices `last` down to `first` of a buffer
// 320 bytes wide in place, every byte becoming (b[n-1] + b[n+1] + b[n+319] + b[n+320]) / 4 with the
// three upper neighbours already rewritten, and reads only indices first - 1 .. last + 320. All forms
// give the same bytes as that loop; they differ only in how much of its chain they wait on.
#include <cstdint>

namespace blur_pass {

// The previous byte kept in a register instead of reloaded from the store just made.
void carried(uint8_t* b, int first, int last);
// Four bytes from each carry, by the nested-division identity (see blur_pass.cpp).
void blocked(uint8_t* b, int first, int last);
// One block of eight bytes per step in 16- and 32-bit lanes of SSE4.1 (WebAssembly's SIMD in the page);
// only where sse41_available().
void sse41(uint8_t* b, int first, int last);
bool sse41_available();
// Two blocks of eight bytes per step in 16- and 32-bit lanes; only where avx2_available().
void avx2(uint8_t* b, int first, int last);
bool avx2_available();
// The fastest form this machine runs.
void fastest(uint8_t* b, int first, int last);

}  // namespace blur_pass
