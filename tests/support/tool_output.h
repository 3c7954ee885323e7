#pragma once
// What may stand at the name a tool writes to, and what must stand there afterwards: one table for both
// tools. A tool replaces a regular file whole or not at all, writes into a device or a FIFO, writes
// through a link, and never over its own input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/child.h"

namespace tool_output {

namespace fs = std::filesystem;

inline void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

inline mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Runs a tool with a guard against a hang (the alarm outlives exec and ends it) and, when asked, a
// file-size limit far below what the tool writes.
inline ChildResult run_tool(const std::vector<std::string>& argv, bool small_file_limit = false) {
    return run_in_child([&](FILE*) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (small_file_limit) {
            const rlimit limit{1000, 1000};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 126;
        }
        ::alarm(30);
        execv(args[0], args.data());
        return 127;
    });
}

// The read end of a planted FIFO, open before the tool runs so that the tool's open does not wait.
inline int fifo_reader = -1;

struct Case {
    const char* name;
    // Sets up the folder and gives the name the tool is to write to.
    std::function<fs::path(const fs::path& dir, const fs::path& input)> plant;
    bool small_file_limit;
    int status;
    const char* message;  // part of the one line on stderr; "" for a run that succeeds
    // `written` is what the tool writes for the input.
    std::function<void(const fs::path& dir, const fs::path& input, const fs::path& out, const std::string& written)>
        check;
};

inline const std::string old_bytes = "what the user had";

// An existing file of the given mode, replaced: the mode is the old file's, whatever a new one would get
// (0600 is also what a temporary file starts with, so other modes beside it).
inline Case kept_mode(const char* name, mode_t mode) {
    return {name,
            [mode](const fs::path& dir, const fs::path&) {
                put(dir / "out", old_bytes);
                ::chmod((dir / "out").c_str(), mode);
                return dir / "out";
            },
            false,
            0,
            "",
            [mode](const fs::path&, const fs::path&, const fs::path& out, const std::string& written) {
                EXPECT_EQ(mode_of(out), S_IFREG | mode) << std::oct << mode;
                EXPECT_TRUE(read_file_bytes(out) == written);
            }};
}

inline const Case cases[] = {
    {"a name not taken gets a new file of the usual mode",
     [](const fs::path& dir, const fs::path&) { return dir / "out"; }, false, 0, "",
     [](const fs::path&, const fs::path&, const fs::path& out, const std::string& written) {
         EXPECT_EQ(mode_of(out), S_IFREG | new_file_mode());
         EXPECT_TRUE(read_file_bytes(out) == written);
     }},
    kept_mode("an existing file is replaced and keeps its mode", 0600),
    kept_mode("an existing file readable by all keeps its mode", 0644),
    kept_mode("an existing file readable by its group keeps its mode", 0640),
    kept_mode("an existing program keeps its mode", 0755),
    kept_mode("an existing file no one may write keeps its mode", 0444),
    {"an existing OUT.partial is not the tool's to overwrite",
     [](const fs::path& dir, const fs::path&) {
         put(dir / "out.partial", old_bytes);
         return dir / "out";
     },
     false, 0, "",
     [](const fs::path& dir, const fs::path&, const fs::path& out, const std::string& written) {
         EXPECT_EQ(read_file_bytes(dir / "out.partial"), old_bytes);
         EXPECT_TRUE(read_file_bytes(out) == written);
     }},
    {"a link to a file is written through and stays a link",
     [](const fs::path& dir, const fs::path&) {
         put(dir / "target", old_bytes);
         fs::create_symlink("target", dir / "out");
         return dir / "out";
     },
     false, 0, "",
     [](const fs::path& dir, const fs::path&, const fs::path& out, const std::string& written) {
         EXPECT_TRUE(fs::is_symlink(out));
         EXPECT_TRUE(read_file_bytes(dir / "target") == written);
     }},
    {"a link to nothing is refused, and nothing is made",
     [](const fs::path& dir, const fs::path&) {
         fs::create_symlink("nowhere", dir / "out");
         return dir / "out";
     },
     false, 1, "a link to nothing",
     [](const fs::path& dir, const fs::path&, const fs::path& out, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(out));
         EXPECT_FALSE(fs::exists(dir / "nowhere"));
     }},
    {"a FIFO is written into and stays a FIFO",
     [](const fs::path& dir, const fs::path&) {
         ::mkfifo((dir / "out").c_str(), 0600);
         fifo_reader = ::open((dir / "out").c_str(), O_RDWR | O_NONBLOCK);
         return dir / "out";
     },
     false, 0, "",
     [](const fs::path&, const fs::path&, const fs::path& out, const std::string& written) {
         EXPECT_TRUE(S_ISFIFO(mode_of(out)));
         std::string got(written.size() + 1, '\0');
         const ssize_t n = ::read(fifo_reader, got.data(), got.size());
         got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
         EXPECT_TRUE(got == written) << got.size() << " bytes came through the FIFO";
         ::close(fifo_reader);
     }},
    {"a device is written into, through a link, and stays a device",
     [](const fs::path& dir, const fs::path&) {
         fs::create_symlink("/dev/null", dir / "out");
         return dir / "out";
     },
     false, 0, "",
     [](const fs::path&, const fs::path&, const fs::path& out, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(out));
         EXPECT_EQ(fs::read_symlink(out), "/dev/null");
     }},
    {"a full device says why",
     [](const fs::path& dir, const fs::path&) {
         fs::create_symlink("/dev/full", dir / "out");
         return dir / "out";
     },
     false, 1, "No space left on device",
     [](const fs::path&, const fs::path&, const fs::path& out, const std::string&) {
         EXPECT_EQ(fs::read_symlink(out), "/dev/full");
     }},
    {"a write past the file-size limit leaves the old file whole and says why",
     [](const fs::path& dir, const fs::path&) {
         put(dir / "out", old_bytes);
         return dir / "out";
     },
     true, 1, "File too large",
     [](const fs::path&, const fs::path&, const fs::path& out, const std::string&) {
         EXPECT_EQ(read_file_bytes(out), old_bytes);
     }},
    {"the input by its own name is refused", [](const fs::path&, const fs::path& input) { return input; }, false, 1,
     "it is the input file",
     [](const fs::path&, const fs::path& input, const fs::path&, const std::string&) {
         EXPECT_FALSE(read_file_bytes(input).empty());
     }},
    {"the input by a hard link is refused",
     [](const fs::path& dir, const fs::path& input) {
         fs::create_hard_link(input, dir / "out");
         return dir / "out";
     },
     false, 1, "it is the input file", nullptr},
    {"the input by a symbolic link is refused",
     [](const fs::path& dir, const fs::path& input) {
         fs::create_symlink(input.filename(), dir / "out");
         return dir / "out";
     },
     false, 1, "it is the input file", nullptr},
    {"a folder is refused",
     [](const fs::path& dir, const fs::path&) {
         fs::create_directory(dir / "out");
         return dir / "out";
     },
     false, 1, "it is a folder",
     [](const fs::path&, const fs::path&, const fs::path& out, const std::string&) { EXPECT_TRUE(fs::is_empty(out)); }},
};

inline std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// For each case: a fresh folder under `root` holding `input_bytes` as `input_name`, the tool run by
// `run(input, out, small_file_limit)`, its status and its one line, the case's own check, and nothing left in
// the folder but what was there and the output. `written` is what the tool writes for the input.
template <typename Run>
void check_all(const std::string& tool, const fs::path& root, const std::string& input_name,
               const std::string& input_bytes, const std::string& written, Run run) {
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root / ("case-" + std::to_string(index++));
        fs::create_directory(dir);
        const fs::path input = dir / input_name;
        put(input, input_bytes);
        const fs::path out = c.plant(dir, input);
        std::set<std::string> expected = names_in(dir);
        expected.insert(out.filename().string());
        const ChildResult r = run(input, out, c.small_file_limit);
        EXPECT_TRUE(r.exited) << "ended by a signal";
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.err.rfind(tool + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_TRUE(read_file_bytes(input) == input_bytes) << "the input changed";
        if (c.check) c.check(dir, input, out, written);
        EXPECT_EQ(names_in(dir), expected) << "a file was left beside the output";
    }
}

}  // namespace tool_output
