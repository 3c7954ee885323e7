/*
 * Hashes bytes incrementally with nettle, and files by reading them in blocks through one open
 * descriptor. The path version goes through the folder version with links followed, so both share
 * the same open, read and error handling. The test hooks are a global that the read path consults
 * without a lock.
 */
#include "formats/sha256.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/regular_file.h"

// Defined here so that the header needs nothing of nettle.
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
        // High half first: 0xA7 gives a7.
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

Sha256Seams sha256_seams;

bool sha256_at(int at, const std::string& name, bool follow_links, const std::string& shown, FileDigest& digest,
               std::string& error, uint64_t limit) {
    if (sha256_seams.before_open) sha256_seams.before_open(name);
    std::string reason;
    const int fd = open_regular_file(at, name.c_str(), follow_links, reason);
    if (fd < 0) {
        error = shown + ": " + reason;
        return false;
    }
    struct stat info {};
    ::fstat(fd, &info);
    // Taken once at opening, so a file growing while it is read can end with more bytes hashed
    // than this.
    digest.whole = static_cast<uint64_t>(info.st_size);
    Sha256 hash;
    std::vector<uint8_t> block(1 << 16);
    digest.hashed = 0;
    while (digest.hashed < limit) {
        // With full reads, a limit of 100,000 asks for 65,536 bytes and then 34,464; a limit of 0
        // reads nothing and gives the digest of no bytes.
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(block.size(), limit - digest.hashed));
        const ssize_t got =
            sha256_seams.read ? sha256_seams.read(fd, block.data(), want) : ::read(fd, block.data(), want);
        // A signal interrupted the read before any data came, so it is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // What was read before the error is no digest of the file.
            error = shown + ": cannot read: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        hash.update(block.data(), static_cast<std::size_t>(got));
        digest.hashed += static_cast<uint64_t>(got);
    }
    ::close(fd);
    digest.hex = hash.hex();
    return true;
}

bool sha256_file(const std::string& path, uint64_t& size, std::string& hex, std::string& error, uint64_t limit) {
    FileDigest digest;
    // size and hex are set only on success.
    if (!sha256_at(AT_FDCWD, path, true, path, digest, error, limit)) return false;
    size = digest.hashed;
    hex = digest.hex;
    return true;
}
