/*
 * Turns a bare file name into a path and opens that path for reading. The search takes the first
 * regular file it meets, in the order current directory, installed folder, build-time folder,
 * unless data_directory names a folder. Finding and opening are separate steps, so a path that
 * leads nowhere shows up only as a failed open with its reason.
 */
#include "base/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string data_directory;

static bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Installed, the data sits at a fixed place beside the program's own folder (bin/ and share/brindlex/).
static std::string installed_data_dir() {
#ifdef BRINDLEX_INSTALLED_DATA_FROM_BIN
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink writes no terminating zero, so the string is built from the count it returns.
    if (n <= 0) return "";
    const std::string path(exe, static_cast<std::size_t>(n));
    // The slash is kept: /usr/bin/x gives /usr/bin/ followed by the configured relative path.
    return path.substr(0, path.rfind('/') + 1) + BRINDLEX_INSTALLED_DATA_FROM_BIN;
#else
    return "";
#endif
}

std::string data_file_path(const char* name) {
    // A chosen folder is final: its path is returned unchecked, with no fallback.
    if (!data_directory.empty()) return data_directory + "/" + name;
    if (file_exists(name)) return name;
    if (const std::string installed = installed_data_dir(); !installed.empty()) {
        const std::string path = installed + "/" + name;
        if (file_exists(path)) return path;
    }
#ifdef BRINDLEX_DATA_DIR
    const std::string shipped = std::string(BRINDLEX_DATA_DIR) + "/" + name;
    if (file_exists(shipped)) return shipped;
#endif
    // Found nowhere: the bare name goes back, so the open reports the error.
    return name;
}

static const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

std::FILE* open_data_file(const std::string& path, std::string& reason) {
    // Non-blocking, so that a FIFO opens at once instead of waiting for a writer; it is then refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    // Asked of the descriptor, not the path, so the file judged is the one that will be read.
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    if (!stated || !S_ISREG(info.st_mode)) {
        reason = stated ? std::string("it is ") + kind_of(info.st_mode) + ", not a regular file" : std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        reason = std::strerror(errno);
        ::close(fd);
    }
    return file;
}
