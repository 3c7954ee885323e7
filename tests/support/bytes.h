#pragma once
// What the tests read back from files: the whole file, as bytes or as a string (empty when it
// cannot be read), and the little-endian values the program's formats hold.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t le16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8));
}

inline uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// Signed 16-bit samples from byte `from` on, as a WAV's data and SDL's disk driver hold them.
inline std::vector<int16_t> le16_samples(const std::vector<uint8_t>& bytes, std::size_t from = 0) {
    std::vector<int16_t> samples;
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<int16_t>(le16(bytes, i)));
    return samples;
}
