#pragma once
// The CRC-32 of PNG chunks and of the frames the tests and the page compare: libdeflate's, in
// every build, so that a frame's CRC is one number wherever it is counted.
#include <cstddef>
#include <cstdint>

uint32_t crc32_of(const uint8_t* data, std::size_t size);
