#pragma once
// SHA-256 digests of what a record writes and reads, as lower-case hex (nettle does the hashing).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Sha256 {
public:
    Sha256();
    ~Sha256();
    void update(const void* data, std::size_t size);
    // The digest of everything given so far; the hash can go on taking data afterwards.
    std::string hex() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

std::string sha256_hex(const void* data, std::size_t size);

// A regular file's size and digest; false with a message naming the file if it cannot be read.
// With `limit`, only the file's first `limit` bytes are hashed (and counted in size).
bool sha256_file(const std::string& path, uint64_t& size, std::string& hex, std::string& error,
                 uint64_t limit = UINT64_MAX);
