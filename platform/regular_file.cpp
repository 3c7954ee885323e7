#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* file_kind(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "something else";
}

int open_regular_file(int at, const char* name, bool follow_links, std::string& reason) {
    // Non-blocking, so that a FIFO opens at once instead of waiting for a writer; it is then refused.
    const int fd = ::openat(at, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        // O_NOFOLLOW's refusal of a link reads as a loop of links; say what is there.
        if (error == ELOOP && !follow_links && ::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode))
            reason = "it is a link, not a regular file";
        else
            reason = std::strerror(error);
        return -1;
    }
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    if (!stated || !S_ISREG(info.st_mode)) {
        reason =
            stated ? std::string("it is ") + file_kind(info.st_mode) + ", not a regular file" : std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
