/*
 * Resolves a data file's name to a path, first match winning, then opens a path as a stdio stream.
 */
#include "base/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/regular_file.h"

std::string data_directory;

static bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Installed, the data sits at a fixed place beside the program's own folder (bin/ and share/brindlex/).
static std::string installed_data_dir() {
#ifdef BRINDLEX_INSTALLED_DATA_FROM_BIN
    char exe[4096];
    // readlink adds no terminator, so the returned length bounds the string.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    const std::string path(exe, static_cast<std::size_t>(n));
    // Keeps the trailing slash: /usr/bin/brindlex gives /usr/bin/ before the suffix.
    return path.substr(0, path.rfind('/') + 1) + BRINDLEX_INSTALLED_DATA_FROM_BIN;
#else
    return "";
#endif
}

std::string data_file_path(const char* name) {
    // A chosen directory is final: its path is returned unchecked, without fallback.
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
    // Nothing matched; opening the bare name then yields the reason.
    return name;
}

std::FILE* open_data_file(const std::string& path, std::string& reason) {
    const int fd = open_regular_file(AT_FDCWD, path.c_str(), true, reason);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        // errno is read before close can change it; a failed fdopen leaves fd ours to close.
        reason = std::strerror(errno);
        ::close(fd);
    }
    return file;
}
