#include "machine/tick_grid.h"

uint64_t mul_div_floor(uint64_t a, uint64_t b, uint64_t c) {
    __extension__ using u128 = unsigned __int128;
    return static_cast<uint64_t>(static_cast<u128>(a) * b / c);
}
