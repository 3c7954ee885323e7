#include "formats/sha256.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

struct Sha256::State {
    sha256_ctx context;
};

Sha256::Sha256() : state(std::make_unique<State>()) { sha256_init(&state->context); }
Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
    sha256_update(&state->context, size, static_cast<const uint8_t*>(data));
}

std::string Sha256::hex() const {
    // nettle's digest resets the context, so take it from a copy.
    sha256_ctx copy = state->context;
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&copy, SHA256_DIGEST_SIZE, digest);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::string sha256_hex(const void* data, std::size_t size) {
    Sha256 hash;
    hash.update(data, size);
    return hash.hex();
}

bool sha256_file(const std::string& path, uint64_t& size, std::string& hex, std::string& error, uint64_t limit) {
    // Anything but a regular file (a FIFO above all) could block or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = path + ": not a regular file";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    Sha256 hash;
    std::vector<uint8_t> block(1 << 16);
    size = 0;
    std::size_t got = 0;
    while (size < limit &&
           (got = std::fread(block.data(), 1, static_cast<std::size_t>(std::min<uint64_t>(block.size(), limit - size)),
                             file)) > 0) {
        hash.update(block.data(), got);
        size += got;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read";
        return false;
    }
    hex = hash.hex();
    return true;
}
