#pragma once
// SHA-256 digests of what a record writes and reads, as lower-case hex (nettle does the hashing).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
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
// With `limit`, only the file's first `limit` bytes are hashed (and counted in size). A link is followed.
bool sha256_file(const std::string& path, uint64_t& size, std::string& hex, std::string& error,
                 uint64_t limit = UINT64_MAX);

// What sha256_at found: the bytes hashed, the file's whole size as it was opened, the digest.
struct FileDigest {
    uint64_t hashed = 0;
    uint64_t whole = 0;
    std::string hex;
};

// The same for `name` in the folder `at`, a link refused unless `follow_links`; `shown` names it in
// the message. The file is opened first and what was opened is judged, so nothing swapped in between
// (a FIFO, a link) is ever read.
bool sha256_at(int at, const std::string& name, bool follow_links, const std::string& shown, FileDigest& digest,
               std::string& error, uint64_t limit = UINT64_MAX);

// Test seams: called just before a file is opened (to swap it for something else), and read(2)'s
// stand-in (to fail a read).
struct Sha256Seams {
    std::function<void(const std::string& name)> before_open;
    std::function<ssize_t(int fd, void* data, std::size_t size)> read;
};
extern Sha256Seams sha256_seams;
