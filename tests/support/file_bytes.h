#pragma once
// A whole file's bytes as a string; empty when it cannot be read.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
