// Whole runs compared present by present (screen and palette CRCs) with the independent model's record.
// Each run needs a fresh process: the plasma phases and the song position start at 0 only once.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/test/test_backend.h"
#include "platform/data_files.h"
#include "run/run.h"

namespace {

// Passes every display call on to the test backend and sends each present's CRCs down a pipe as it
// happens, so the parent sees how far a run got even if it never ends.
struct PresentTap final : Display {
    PresentTap(TestBackend& target, int pipe_fd) : backend(target), fd(pipe_fd) {}
    void switch_to_graphics_mode() override { backend.switch_to_graphics_mode(); }
    void switch_to_text_mode() override { backend.switch_to_text_mode(); }
    uint8_t* screen_memory() override { return backend.screen_memory(); }
    void screen_written() override { backend.screen_written(); }
    void load_dac_entry(uint8_t i, uint8_t r, uint8_t g, uint8_t b) override {
        backend.load_dac_entry(i, r, g, b);
    }
    void frame_presented() override {
        backend.frame_presented();
        const PresentRecord& p = backend.presents.back();
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%zu %08" PRIx32 " %08" PRIx32 "\n",
                                    backend.presents.size() - 1, p.screen_crc, p.palette_crc);
        for (int done = 0; done < n;) {
            const ssize_t w = ::write(fd, line + done, static_cast<std::size_t>(n - done));
            if (w <= 0) _exit(3);
            done += static_cast<int>(w);
        }
    }
    TestBackend& backend;
    int fd;
};

struct RunResult {
    std::vector<std::string> lines;
    std::string problem;  // empty when the child ended normally
};

RunResult record_run(uint32_t seconds, int64_t escape_from_present) {
    int fds[2];
    RunResult result;
    if (pipe(fds) != 0) {
        result.problem = "pipe failed";
        return result;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        TestBackend backend;
        backend.attach();
        backend.seconds = seconds;
        backend.escape_from_present = escape_from_present;
        PresentTap tap(backend, fds[1]);
        platform.display = &tap;
        data_directory = FIXTURE_DIR "/oracle";
        const int status = run_demo();
        ::close(fds[1]);
        _exit(status);
    }
    ::close(fds[1]);
    std::string pending;
    char chunk[4096];
    for (;;) {
        // A guard against a run that hangs (a credits wait that never ends), not a speed test.
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 300000) == 0) {
            kill(pid, SIGKILL);
            result.problem = "the run stopped making progress after " + std::to_string(result.lines.size()) +
                             " presents";
            break;
        }
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            result.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    ::close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (result.problem.empty() && !(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0))
        result.problem = "the run did not end normally (wait status " + std::to_string(wstatus) + ")";
    return result;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string explain(const std::string& got, const std::string& want) {
    std::istringstream g(got), w(want);
    std::string gn, gs, gp, wn, ws, wp;
    g >> gn >> gs >> gp;
    w >> wn >> ws >> wp;
    std::string what;
    if (gs != ws) what += " screen " + gs + " (want " + ws + ")";
    if (gp != wp) what += " palette " + gp + " (want " + wp + ")";
    return "present " + wn + ":" + what;
}

void compare_with(const char* file, uint32_t seconds, int64_t escape_from_present) {
    const std::vector<std::string> want = read_lines(std::string(FIXTURE_DIR "/oracle/") + file);
    ASSERT_FALSE(want.empty()) << "no golden lines in " << file;
    const RunResult run = record_run(seconds, escape_from_present);
    EXPECT_EQ(run.problem, "");
    const std::size_t common = std::min(run.lines.size(), want.size());
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_EQ(run.lines[i], want[i]) << "first mismatch with " << file << " at " << explain(run.lines[i], want[i]);
    EXPECT_EQ(run.lines.size(), want.size()) << "presents in the run against lines in " << file;
}

TEST(GoldenFrames, Seed1WithoutEscape) { compare_with("frames-seed1.txt", 1, -1); }

TEST(GoldenFrames, Seed4242EscapeFromPresent40) { compare_with("frames-seed4242-esc40.txt", 4242, 40); }

TEST(GoldenFrames, Seed4242EscapeFromPresent120) { compare_with("frames-seed4242-esc120.txt", 4242, 120); }

// Only the low 16 bits of the time of day seed the fire.
TEST(GoldenFrames, HighBitsOfTheTimeDoNotMatter) {
    compare_with("frames-seed4242-esc40.txt", 0x7A320000u | 4242u, 40);
}

}  // namespace
