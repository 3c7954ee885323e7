#pragma once
// Things that can stand where a data file should be and are not one. Each plants itself at a path;
// `kind` is what the program must call it.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// While it lives, a call that blocks for ever ends the test program (SIGALRM) instead of hanging it.
struct HangGuard {
    explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

struct NotAFile {
    const char* kind;
    bool (*plant)(const std::string& path);
};

inline const NotAFile not_a_file[] = {
    {"a directory", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }},
    // No writer ever opens it: a plain open() for reading would wait for one for ever.
    {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
    {"a device", [](const std::string& path) { return ::symlink("/dev/null", path.c_str()) == 0; }},
};
