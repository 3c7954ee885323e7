#pragma once
// What the fuzz targets share: a quiet stderr and the way a broken promise ends the run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The readers' notes about odd files would bury the fuzzer's own output.
struct QuietStderr {
    int saved = ::dup(2);
    QuietStderr() {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
};

[[noreturn]] inline void fuzz_fail(const char* target, const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s: %s%s%s\n", target, what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}
