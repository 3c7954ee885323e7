#pragma once
// What a test needs from the machine beyond the build: a program, a file a package installs, a
// device. Where one is missing the test is skipped, naming the Debian package that brings it. Under CI
// (CI=true), whose machine has installed scripts/install-deps' test set, a missing one is a broken
// install step, and the test fails instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

inline bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// The program's path on PATH, or "" where it is not there.
inline std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

// Why the test cannot run: a skip on a developer's machine, a failure in CI. Returns from the
// function it is used in, as GTEST_SKIP does.
#define SKIP_OR_FAIL_IN_CI(why)                                                                                   \
    do {                                                                                                          \
        if (running_in_ci()) GTEST_FAIL() << (why) << ": a missing install step under CI (scripts/install-deps)"; \
        GTEST_SKIP() << (why);                                                                                    \
    } while (0)

#define NEEDS_PROGRAM(program, package)                                                                 \
    do {                                                                                                \
        if (find_program(program).empty())                                                              \
            SKIP_OR_FAIL_IN_CI(std::string("no ") + (program) + " (Debian package " + (package) + ")"); \
    } while (0)

#define NEEDS_FILE(path, package)                                                                    \
    do {                                                                                             \
        if (access((path), R_OK) != 0)                                                               \
            SKIP_OR_FAIL_IN_CI(std::string("no ") + (path) + " (Debian package " + (package) + ")"); \
    } while (0)
