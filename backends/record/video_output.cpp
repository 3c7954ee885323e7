/*
 * Keeps the video in a plain file, with the offset given on every read and write, so that there is
 * no current position to share. Failures become messages of the path and the system's reason.
 */
#include "backends/record/video_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backends/record/positioned_io.h"

bool FileVideoOutput::create(const std::string& file_path, std::string& error) {
    path = file_path;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) error = path + ": " + std::strerror(errno);
    return fd >= 0;
}

FileVideoOutput::~FileVideoOutput() {
    if (fd >= 0) ::close(fd);
}

bool FileVideoOutput::write_at(uint64_t offset, const void* data, std::size_t size, std::string& error) {
    if (!write_all_at(fd, offset, data, size)) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    // Going back to fill in a size must not shrink the extent: 4 bytes rewritten at 0 in a file of
    // 100 leave it at 100.
    extent = std::max<uint64_t>(extent, offset + size);
    return true;
}

bool FileVideoOutput::read_at(uint64_t offset, void* data, std::size_t size, std::size_t& got, std::string& error) {
    if (!read_up_to_at(fd, offset, data, size, got)) {
        error = path + ": cannot read back: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The descriptor is forgotten before closing, so the destructor cannot close it twice even if this
// fails; a second call does nothing and succeeds.
bool FileVideoOutput::close(std::string& error) {
    const int f = fd;
    fd = -1;
    if (f >= 0 && ::close(f) != 0) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}
