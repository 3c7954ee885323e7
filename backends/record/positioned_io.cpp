/*
 * Both loops carry on from where a short transfer stopped and retry one that a signal interrupted.
 * They pass explicit offsets, so the descriptor's own file position is neither used nor moved.
 */
#include "backends/record/positioned_io.h"

#include <unistd.h>

#include <cerrno>

bool write_all_at(int fd, uint64_t offset, const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of zero sets no errno, so the caller would report a stale one.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_up_to_at(int fd, uint64_t offset, void* data, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, static_cast<uint8_t*>(data) + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}
