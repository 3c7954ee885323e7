#pragma once
// A fresh folder for one test, removed with everything in it when the test ends, passed or failed:
// a failed assertion returns from the test body, so the destructor still runs.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TempDir {
public:
    explicit TempDir(const std::string& label = "test") {
        std::string pattern = (std::filesystem::temp_directory_path() / ("brindlex-" + label + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Left in place when the test ends, for a person to look at; says where on stderr.
    void keep() {
        std::fprintf(stderr, "kept %s\n", path_.c_str());
        path_.clear();
    }

private:
    std::filesystem::path path_;
};
