/*
 * Chooses a data file's path: data_directory if set, without checking that the file exists;
 * otherwise the first regular file found, or the bare name when there is none.
 */
#include <sys/stat.h>

#include "platform/data_files.h"

std::string data_directory;

static bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string data_file_path(const char* name) {
    if (!data_directory.empty()) return data_directory + "/" + name;
    if (file_exists(name)) return name;
#ifdef BRINDLEX_DATA_DIR
    const std::string shipped = std::string(BRINDLEX_DATA_DIR) + "/" + name;
    if (file_exists(shipped)) return shipped;
#endif
    return name;
}
