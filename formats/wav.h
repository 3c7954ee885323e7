#pragma once
// PCM 16-bit mono WAV, as the record's music.wav and songtool's render are written: the 44-byte
// header and the samples' little-endian bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// RIFF sizes are 32-bit: about 12 hours at the chip's rate.
constexpr uint64_t wav_max_samples = (0xFFFFFFFFull - 36) / 2;
constexpr std::size_t wav_header_bytes = 44;

// Until the data is whole the RIFF size is 0 (and the caller gives a data size of 0): a player then
// sees no samples at all.
std::array<uint8_t, wav_header_bytes> wav_header(uint32_t sample_rate, uint32_t data_bytes, bool whole);
// 2 * count bytes at out.
void wav_sample_bytes(const int16_t* samples, std::size_t count, uint8_t* out);
// A whole file in memory; count at most wav_max_samples.
std::vector<uint8_t> wav_file(const int16_t* samples, std::size_t count, uint32_t sample_rate);
