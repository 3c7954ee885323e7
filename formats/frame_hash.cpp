/*
 * Passes the run and the seed straight to XXH3's one-shot call.
 */
#include "formats/frame_hash.h"

#include <xxhash.h>

uint64_t hash64(const void* data, std::size_t size, uint64_t seed) { return XXH3_64bits_withSeed(data, size, seed); }
