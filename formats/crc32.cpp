/*
 * Starts libdeflate's CRC at 0, so each call stands alone.
 */
#include "formats/crc32.h"

#include <libdeflate.h>

uint32_t crc32_of(const uint8_t* data, std::size_t size) { return libdeflate_crc32(0, data, size); }
