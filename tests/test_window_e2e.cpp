// The live binary from the outside, in a virtual X display with SDL's dummy sound device:
// it opens its window, shows frames, reaches the credits and ends cleanly on Esc, on a signal
// or on the song; without a display it says so. Skipped where Xvfb is not installed (failed in CI).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"
#include "support/child.h"
#include "support/needs.h"
#include "support/not_a_file.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace {

struct WindowRun {
    bool exited = false;
    int status = -1;
    bool timed_out = false;
    std::string out, err;
    double seconds = 0;

    // A number from the statistics line, e.g. stat("presents").
    double stat(const std::string& name) const {
        std::smatch m;
        const std::regex pattern("([0-9.]+)(?: ms| s)?,? " + name);
        return std::regex_search(err, m, pattern) ? std::stod(m[1]) : -1;
    }
    // A number that follows its name, e.g. stat_after("credits wait").
    double stat_after(const std::string& name) const {
        std::smatch m;
        const std::regex pattern(name + " ([0-9.]+)");
        return std::regex_search(err, m, pattern) ? std::stod(m[1]) : -1;
    }
};

using Environment = std::map<std::string, std::string>;  // an empty value unsets

void apply(const Environment& env) {
    for (const auto& [name, value] : env) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Called about every 10 ms while the binary runs, with the seconds since it started and its pid.
using During = std::function<void(double elapsed, pid_t pid)>;

// Runs the live binary; `signal_after` > 0 sends `signal_number` that many seconds in.
WindowRun run_window(std::vector<std::string> args, const Environment& env, double signal_after = 0,
                     int signal_number = SIGTERM, const During& during = {}) {
    args.insert(args.begin(), {BRINDLEX_BINARY, "--stats"});
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        apply(env);
        auto argv = argv_of(args);
        execv(argv[0], argv.data());
        _exit(127);
    }
    WindowRun run;
    bool signalled = false;
    int wstatus = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (signal_after > 0 && !signalled && elapsed >= signal_after) {
            kill(pid, signal_number);
            signalled = true;
        }
        if (during) during(elapsed, pid);
        if (elapsed > 150) {  // a hang, not a slow machine
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exited = WIFEXITED(wstatus);
    run.status = run.exited ? WEXITSTATUS(wstatus) : -1;
    run.out = read_whole(out);
    run.err = read_whole(err);
    return run;
}

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string xvfb = find_program("Xvfb");
        if (xvfb.empty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        server_pid = fork();
        if (server_pid == 0) {
            close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // Xvfb picks a free display itself and tells its number, so parallel tests do not collide.
            const std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty()) {
            kill(server_pid, SIGTERM);
            waitpid(server_pid, nullptr, 0);
            server_pid = -1;
            return;
        }
        display = ":" + number;
    }

    static void TearDownTestSuite() {
        if (server_pid > 0) {
            kill(server_pid, SIGTERM);
            waitpid(server_pid, nullptr, 0);
        }
        server_pid = -1;
    }

    void SetUp() override {
        NEEDS_PROGRAM("Xvfb", "xvfb");
        if (display.empty()) SKIP_OR_FAIL_IN_CI("Xvfb did not start: no display to open a window in");
    }

    static Environment window_env() {
        return {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}};
    }

    static void report(const WindowRun& run) {
        std::printf("%.2f s: %s", run.seconds, run.err.c_str());
        ::testing::Test::RecordProperty("stats", run.err);
    }

    static inline pid_t server_pid = -1;
    static inline std::string display;
};

TEST_F(Window, EscapeEndsThePacedRun) {
    const WindowRun run = run_window({"--escape-at", "40"}, window_env());
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_GT(run.stat("presents"), 40);
    EXPECT_GT(run.stat("shown"), 0);
    EXPECT_NE(run.err.find("text mode yes"), std::string::npos);
    EXPECT_NE(run.err.find("; ended"), std::string::npos);
    EXPECT_NE(run.err.find("sound dummy"), std::string::npos);
    EXPECT_EQ(run.err.find("has taken no sound"), std::string::npos) << "a working device taken for stalled";
}

TEST_F(Window, UnpacedRunReachesTheCreditsAndEndsOnTheSong) {
    // No Esc: the wait after the credits ends when the song starts one of its halves.
    const WindowRun run = run_window({"--fps", "0"}, window_env());
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("text mode yes"), std::string::npos);
    EXPECT_NE(run.err.find("; ended"), std::string::npos);
    EXPECT_GE(run.stat("ticks"), 4);  // at least step 0 has sounded
    // A run that reaches the credits within the song's first step (ticks 4 to 7) finds it at position 2,
    // the start of a half, and ends at once; any other waits for a half to begin.
    const double ticks = run.stat("ticks");
    if (ticks < 4 || ticks >= 8) {
        EXPECT_GT(run.stat_after("credits wait"), 0) << ticks << " ticks";
    }
}

class WindowSignal : public Window, public ::testing::WithParamInterface<int> {};

TEST_P(WindowSignal, EndsTheRunInOrder) {
    const WindowRun run = run_window({}, window_env(), 2.0, GetParam());
    report(run);
    ASSERT_FALSE(run.timed_out);
    // The whole orderly end (credits, wait, stop), then 128 + the signal's number, as shells expect.
    EXPECT_TRUE(run.exited) << "ended by the signal itself";
    EXPECT_EQ(run.status, 128 + GetParam());
    EXPECT_NE(run.err.find("; quit"), std::string::npos);
    EXPECT_NE(run.err.find("text mode yes"), std::string::npos);
}

// Keys sent at fixed times need the demo at its own speed; under ThreadSanitizer it runs several times
// slower and a key meant for one scene lands in another. Those tests are for the plain and the ASan builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool demo_runs_at_speed = false;
#else
constexpr bool demo_runs_at_speed = true;
#endif
#define SKIP_UNLESS_AT_SPEED() \
    if (!demo_runs_at_speed) GTEST_SKIP() << "keys on a timetable need the demo at its own speed (not under TSan)"

// xdotool (Debian package xdotool) with arguments, on the test's display; false when it failed.
bool xdotool(const Environment& env, const std::vector<std::string>& args) {
    static const std::string program = find_program("xdotool");
    if (program.empty()) return false;
    const ChildResult r = run_in_child([&](FILE*) {
        apply(env);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        auto argv = argv_of(all);
        execv(argv[0], argv.data());
        return 127;
    });
    return r.exited && r.status == 0;
}

// A key to send, at a time since the program started.
struct KeyPlan {
    double at_s;
    const char* key;
};

// When a key went: from the start of its sending to the end, in seconds since the program started.
struct SentKey {
    double from_s, to_s;
};

// Sends each key when it is due, again until it has gone. The timetable starts when the window is
// there to take the first key: a machine slow to open it delays every key alike.
During press_keys(const Environment& env, std::vector<KeyPlan> plan, std::vector<SentKey>& sent) {
    return [&env, plan, &sent](double elapsed, pid_t) {
        if (sent.size() == plan.size()) return;
        const double late_s = sent.empty() ? 0 : sent.front().from_s - plan.front().at_s;
        if (elapsed < plan[sent.size()].at_s + late_s) return;
        const auto start = std::chrono::steady_clock::now();
        if (!xdotool(env, {"search", "--name", "^brindlex$", "windowfocus", "--sync", "key", plan[sent.size()].key}))
            return;
        sent.push_back(
            {elapsed, elapsed + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()});
    };
}

TEST_F(Window, EachTapOfEscapeCounts) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    // A tap is a press and a release sent at once, both over before the demo next reads the port.
    // One ends the intro (1.5 s in), one the main scene's sweep (2.5 s in; the sweep runs on for up
    // to 2.6 s), one the wait after the credits; the later ones are spare, for a slow machine.
    const Environment env = window_env();
    std::vector<KeyPlan> plan;
    for (const double at_s : {1.5, 2.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5}) plan.push_back({at_s, "Escape"});
    std::vector<SentKey> sent;
    const WindowRun run = run_window({}, env, 20.0, SIGTERM, press_keys(env, plan, sent));
    const std::size_t taps = sent.size();
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("text mode yes"), std::string::npos);
    EXPECT_NE(run.err.find("; ended"), std::string::npos) << "the taps did not end the run";
    EXPECT_GE(taps, 3u);
    EXPECT_LE(taps, 5u) << "taps were lost";
}

struct PauseFigures {
    int pauses = -1;
    double seconds = 0;
    long presents = -1, ticks = -1;
};

PauseFigures pause_figures(const std::string& err) {
    std::smatch m;
    PauseFigures f;
    static const std::regex pattern("paused ([0-9]+) times for ([0-9.]+) s, ([0-9]+) presents and ([0-9]+) ticks");
    if (!std::regex_search(err, m, pattern)) return f;
    f.pauses = std::stoi(m[1]);
    f.seconds = std::stod(m[2]);
    f.presents = std::stol(m[3]);
    f.ticks = std::stol(m[4]);
    return f;
}

class WindowPause : public Window, public ::testing::WithParamInterface<const char*> {};

// Paused in the main scene, where the music's ticks run: neither a frame nor a tick comes until
// the second press, and both go on afterwards.
TEST_P(WindowPause, FramesAndTicksStopTogetherAndGoOn) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    const Environment env = window_env();
    std::vector<SentKey> sent;
    std::vector<std::string> args;
    if (*GetParam()) args.push_back(GetParam());
    const WindowRun run = run_window(args, env, 11.0, SIGTERM, press_keys(env, {{6.0, "space"}, {8.5, "p"}}, sent));
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    ASSERT_EQ(sent.size(), 2u);
    const PauseFigures paused = pause_figures(run.err);
    EXPECT_EQ(paused.pauses, 1) << run.err;
    // As long as the keys held it, measured from when they went: each is taken at the next frame,
    // within a second however busy the machine.
    EXPECT_GT(paused.seconds, sent[1].from_s - sent[0].to_s - 1.0);
    EXPECT_LT(paused.seconds, sent[1].to_s - sent[0].from_s + 1.0);
    EXPECT_EQ(paused.presents, 0) << "frames came while paused";
    EXPECT_LE(paused.ticks, 1) << "the music went on while paused";  // one may land while the sound fades
    // Both went on: the main scene's frames and the song's ticks after the pause.
    EXPECT_GT(run.stat("presents"), 70 * (11.0 - paused.seconds) * 0.5);
    EXPECT_GT(run.stat("ticks"), 18.2 * (11.0 - 4.5 - paused.seconds) * 0.5);
}

INSTANTIATE_TEST_SUITE_P(Sound, WindowPause, ::testing::Values("", "--no-sound"),
                         [](const auto& p) { return std::string(*p.param ? "NoSound" : "DummySound"); });

// The golden record of seed 1 with the fixture's picture, as screen and palette CRCs per present.
std::vector<std::pair<uint32_t, uint32_t>> golden_frames_seed1() {
    std::ifstream in(FIXTURE_DIR "/oracle/frames-seed1.txt");
    std::vector<std::pair<uint32_t, uint32_t>> frames;
    std::size_t index;
    std::string screen, palette;
    while (in >> index >> screen >> palette)
        frames.emplace_back(std::stoul(screen, nullptr, 16), std::stoul(palette, nullptr, 16));
    return frames;
}

uint32_t crc_of(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// A screenshot as the golden frames list it: the CRCs of its pixels and of its palette in the DAC's
// 6 bits.
std::pair<uint32_t, uint32_t> frame_crcs(const IndexedPng& png) {
    std::vector<uint8_t> palette6;
    for (const png_color& c : png.palette)
        palette6.insert(palette6.end(), {static_cast<uint8_t>(c.red >> 2), static_cast<uint8_t>(c.green >> 2),
                                         static_cast<uint8_t>(c.blue >> 2)});
    return {crc_of(png.pixels), crc_of(palette6)};
}

TEST_F(Window, AScreenshotIsAFrameOfTheRunAsTheRecordHasIt) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    const TempDir shots("shots");
    const Environment env = window_env();
    std::vector<SentKey> sent;
    const WindowRun run =
        run_window({"--seed", "1", "--data", FIXTURE_DIR "/oracle", "--shots", shots.string()}, env, 8.0, SIGTERM,
                   press_keys(env, {{1.5, "F12"}, {5.5, "Print"}, {6.0, "space"}, {6.5, "F12"}}, sent));
    report(run);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(sent.size(), 4u);
    const auto golden = golden_frames_seed1();
    ASSERT_GT(golden.size(), 1000u);
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "brindlex-000" + std::to_string(n) + ".png";
        EXPECT_NE(run.err.find("brindlex: screenshot " + (shots / name).string() + "\n"), std::string::npos) << run.err;
        FILE* file = std::fopen((shots / name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << name;
        const IndexedPng png = read_indexed_png_from(file);
        std::fclose(file);
        ASSERT_EQ(png.width, 320u) << name;
        ASSERT_EQ(png.height, 200u) << name;
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE) << name;
        EXPECT_DOUBLE_EQ(png.shown_aspect(), 4.0 / 3.0) << name;
        const std::pair<uint32_t, uint32_t> shot = frame_crcs(png);
        EXPECT_NE(std::find(golden.begin(), golden.end(), shot), golden.end())
            << name << " is no frame of the seed-1 run";
    }
}

// --start-at opens the window at the moment, as ?t= opens the page: the first screenshot is a frame of
// the seed-1 run from present 1400 (20 s) on, where the run without it is still in the intro.
TEST_F(Window, StartAtOpensTheWindowAtTheMoment) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    const TempDir shots("shots");
    const Environment env = window_env();
    std::vector<SentKey> sent;
    const WindowRun run =
        run_window({"--seed", "1", "--data", FIXTURE_DIR "/oracle", "--shots", shots.string(), "--start-at", "20"}, env,
                   5.0, SIGTERM, press_keys(env, {{0.5, "space"}, {1.0, "F12"}}, sent));
    report(run);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(sent.size(), 2u);
    FILE* file = std::fopen((shots / "brindlex-0001.png").c_str(), "rb");
    ASSERT_NE(file, nullptr) << run.err;
    const IndexedPng png = read_indexed_png_from(file);
    std::fclose(file);
    const std::pair<uint32_t, uint32_t> shot = frame_crcs(png);
    const auto golden = golden_frames_seed1();
    const auto found = std::find(golden.begin(), golden.end(), shot);
    ASSERT_NE(found, golden.end()) << "no frame of the seed-1 run";
    // Paused at the first key, a few seconds of frames at most.
    EXPECT_GE(found - golden.begin(), 1400);
    EXPECT_LT(found - golden.begin(), 1400 + 5 * 70);
}

// Paused, Home and Right put the run at 0 s and then at 5 s and 10 s: each seek shows the moment's
// frame and stays paused, and a screenshot of it is the record's frame at that moment (presents
// 350 and 700 at 70 frames per second).
TEST_F(Window, PausedSeeksShowTheRecordsFrameOfTheMoment) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    const TempDir shots("shots");
    const Environment env = window_env();
    std::vector<SentKey> sent;
    const WindowRun run = run_window(
        {"--seed", "1", "--data", FIXTURE_DIR "/oracle", "--shots", shots.string()}, env, 9.0, SIGTERM,
        press_keys(env, {{1.0, "space"}, {1.5, "Home"}, {3.0, "Right"}, {4.5, "F12"}, {5.5, "Right"}, {7.0, "F12"}},
                   sent));
    report(run);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(sent.size(), 6u);
    const auto golden = golden_frames_seed1();
    ASSERT_GT(golden.size(), 700u);
    const std::pair<std::string, std::size_t> shots_of[] = {{"brindlex-0001.png", 350}, {"brindlex-0002.png", 700}};
    for (const auto& [name, present] : shots_of) {
        FILE* file = std::fopen((shots / name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << name << "\n" << run.err;
        const IndexedPng png = read_indexed_png_from(file);
        std::fclose(file);
        const std::pair<uint32_t, uint32_t> shot = frame_crcs(png);
        EXPECT_EQ(shot.first, golden[present].first) << name << " against present " << present;
        EXPECT_EQ(shot.second, golden[present].second) << name << " against present " << present;
    }
}

// Paused, . and , step a present on and back (ten with Shift), from Home and from a seek, across the
// intro's end at present 315 both ways: each screenshot is the record's frame of the number stepped to.
TEST_F(Window, StepsShowTheRecordsFrameOfTheirNumber) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    const TempDir shots("shots");
    const Environment env = window_env();
    std::vector<SentKey> sent;
    // Right from present 10 (0.142 s) goes to 5.142 s, present 360.
    const std::vector<KeyPlan> plan = {
        {1.0, "space"},       {1.5, "Home"},        {2.5, "period"},      {3.0, "F12"},         {3.5, "shift+period"},
        {4.0, "F12"},         {4.5, "comma"},       {5.0, "F12"},         {5.5, "Right"},       {6.5, "shift+comma"},
        {7.0, "shift+comma"}, {7.5, "shift+comma"}, {8.0, "shift+comma"}, {8.5, "shift+comma"}, {9.0, "F12"},
        {9.5, "period"},      {9.8, "period"},      {10.1, "period"},     {10.4, "period"},     {10.7, "period"},
        {11.2, "F12"},
    };
    const WindowRun run = run_window({"--seed", "1", "--data", FIXTURE_DIR "/oracle", "--shots", shots.string()}, env,
                                     12.5, SIGTERM, press_keys(env, plan, sent));
    report(run);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(sent.size(), plan.size());
    const auto golden = golden_frames_seed1();
    const std::pair<std::string, std::size_t> shots_of[] = {{"brindlex-0001.png", 1},
                                                            {"brindlex-0002.png", 11},
                                                            {"brindlex-0003.png", 10},
                                                            {"brindlex-0004.png", 310},
                                                            {"brindlex-0005.png", 315}};
    for (const auto& [name, present] : shots_of) {
        FILE* file = std::fopen((shots / name).c_str(), "rb");
        ASSERT_NE(file, nullptr) << name << "\n" << run.err;
        const IndexedPng png = read_indexed_png_from(file);
        std::fclose(file);
        const std::pair<uint32_t, uint32_t> shot = frame_crcs(png);
        EXPECT_EQ(shot.first, golden[present].first) << name << " against present " << present;
        EXPECT_EQ(shot.second, golden[present].second) << name << " against present " << present;
    }
}

// Paused at 20 s (present 1400), each view opened in turn and a screenshot taken: the frame is the
// record's, with a view open as without, and the view kept beside it is what --look writes for the
// moment, byte for byte, the texture's rows that the demo never writes (200 to 255) included. Then a
// step with a view open, and the run going on with the mesh open: frames of the run.
TEST_F(Window, ViewsShowTheMomentsPicturesAndChangeNoFrame) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    const TempDir shots("view-shots");
    const std::string look = (shots / "look").string();
    const ChildResult looked = run_in_child([&](FILE*) {
        execl(BRINDLEX_BINARY, BRINDLEX_BINARY, "--look", "20", look.c_str(), "--seed", "1", "--data",
              FIXTURE_DIR "/oracle", static_cast<char*>(nullptr));
        return 127;
    });
    ASSERT_TRUE(looked.exited && looked.status == 0);
    const Environment env = window_env();
    std::vector<SentKey> sent;
    const std::vector<KeyPlan> plan = {
        {1.0, "space"},   {1.5, "Home"}, {2.3, "Right"}, {3.1, "Right"},  {3.9, "Right"}, {4.7, "Right"},
        {5.5, "1"},       {6.0, "F12"},  {6.4, "2"},     {6.9, "F12"},    {7.3, "3"},     {7.8, "F12"},
        {8.2, "4"},       {8.7, "F12"},  {9.1, "5"},     {9.6, "F12"},    {10.0, "6"},    {10.5, "F12"},
        {11.0, "period"}, {11.5, "F12"}, {12.0, "4"},    {12.5, "space"}, {13.5, "F12"},
    };
    const WindowRun run = run_window({"--seed", "1", "--data", FIXTURE_DIR "/oracle", "--shots", shots.string()}, env,
                                     15.0, SIGTERM, press_keys(env, plan, sent));
    report(run);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(sent.size(), plan.size());
    const auto golden = golden_frames_seed1();
    ASSERT_GT(golden.size(), 1401u);
    const auto frame_of = [&](const std::string& name) {
        const IndexedPng png = read_indexed_png((shots / name).string());
        EXPECT_FALSE(png.pixels.empty()) << name << "\n" << run.err;
        return frame_crcs(png);
    };
    const std::pair<const char*, const char*> views[] = {{"palette", ".png"}, {"texture", ".png"}, {"depth", ".png"},
                                                         {"mesh", ".png"},    {"chip", ".txt"},    {"tracker", ".txt"}};
    for (std::size_t i = 0; i < std::size(views); ++i) {
        char shot[32];
        std::snprintf(shot, sizeof shot, "brindlex-%04zu", i + 1);
        SCOPED_TRACE(std::string(shot) + " with the " + views[i].first + " open");
        EXPECT_EQ(frame_of(std::string(shot) + ".png"), golden[1400]);
        const std::string view = std::string(views[i].first) + views[i].second;
        const std::vector<uint8_t> beside = read_file(shots / (std::string(shot) + "-" + view));
        ASSERT_FALSE(beside.empty()) << run.err;
        EXPECT_EQ(beside, read_file(std::filesystem::path(look) / view));
    }
    EXPECT_EQ(read_file(shots / "brindlex-0001.png"), read_file(std::filesystem::path(look) / "frame.png"));
    EXPECT_EQ(frame_of("brindlex-0007.png"), golden[1401]);
    EXPECT_FALSE(read_file(shots / "brindlex-0007-tracker.txt").empty());
    const std::pair<uint32_t, uint32_t> running = frame_of("brindlex-0008.png");
    const auto found = std::find(golden.begin() + 1401, golden.end(), running);
    EXPECT_NE(found, golden.end()) << "no frame of the seed-1 run after the step";
    EXPECT_FALSE(read_file(shots / "brindlex-0008-mesh.png").empty());
}

// Over the credits a screenshot is what the record's credits.png is: the text screen, indexed, in the
// shape it had on the screen. Unpaced, the scenes are over at once and the credits wait for the song.
TEST_F(Window, AScreenshotOfTheCreditsIsTheRecordsCreditsPicture) {
    NEEDS_PROGRAM("xdotool", "xdotool");
    const TempDir dir("credits-shot");
    const std::string record = (dir / "record").string();
    const ChildResult recorded = run_in_child([&](FILE*) {
        execl(BRINDLEX_BINARY, BRINDLEX_BINARY, "--record", record.c_str(), "--quiet", "--seed", "1", "--data",
              FIXTURE_DIR "/oracle", static_cast<char*>(nullptr));
        return 127;
    });
    ASSERT_TRUE(recorded.exited && recorded.status == 0);
    // F12 until a shot of the text screen is there: how soon the credits come depends on the machine.
    const Environment env = window_env();
    std::string text_shot;
    double last_press = 0;
    const auto shoot_until_text = [&](double elapsed, pid_t pid) {
        if (!text_shot.empty() || elapsed < last_press + 0.5) return;
        // The width in the header is enough to tell, and is there from the first write of the file.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            unsigned char header[24] = {};
            if (entry.path().extension() == ".png" && in.read(reinterpret_cast<char*>(header), sizeof header) &&
                header[18] == (720 >> 8) && header[19] == (720 & 0xFF))
                text_shot = entry.path().string();
        }
        if (!text_shot.empty()) {
            kill(pid, SIGTERM);
            return;
        }
        xdotool(env, {"search", "--name", "^brindlex$", "windowfocus", "--sync", "key", "F12"});
        last_press = elapsed;
    };
    const WindowRun run =
        run_window({"--fps", "0", "--seed", "1", "--data", FIXTURE_DIR "/oracle", "--shots", dir.string()}, env, 0,
                   SIGTERM, shoot_until_text);
    report(run);
    ASSERT_FALSE(run.timed_out);
    ASSERT_FALSE(text_shot.empty()) << "no screenshot of the credits";
    const IndexedPng shot = read_indexed_png(text_shot);
    const IndexedPng credits = read_indexed_png(record + "/credits.png");
    EXPECT_EQ(shot.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(shot.width, credits.width);
    ASSERT_EQ(shot.height, credits.height);
    EXPECT_DOUBLE_EQ(shot.shown_aspect(), 4.0 / 3.0);
    ASSERT_EQ(shot.palette.size(), credits.palette.size());
    for (std::size_t i = 0; i < shot.palette.size(); ++i)
        EXPECT_TRUE(shot.palette[i].red == credits.palette[i].red &&
                    shot.palette[i].green == credits.palette[i].green &&
                    shot.palette[i].blue == credits.palette[i].blue)
            << "colour " << i;
    // Only the cursor may differ: it blinks in the window, and credits.png shows it.
    ASSERT_EQ(shot.pixels.size(), credits.pixels.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < shot.pixels.size(); ++i) differ += shot.pixels[i] != credits.pixels[i];
    EXPECT_LE(differ, 9u * 2u);
}

// The sound as SDL's disk driver writes it: the chip's 16-bit mono stream.
std::vector<int16_t> read_samples(const std::string& path) { return le16_samples(read_file(path)); }

constexpr int chip_rate = 49716;
constexpr int ramp_samples = chip_rate / 100;

TEST_F(Window, MuteFadesOutAndBackInWithinTheRamp) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    const TempDir dir("sound");
    Environment env = window_env();
    env["SDL_AUDIODRIVER"] = "disk";
    env["SDL_DISKAUDIOFILE"] = (dir / "out.raw").string();
    std::vector<SentKey> sent;
    const WindowRun run =
        run_window({"--seed", "1"}, env, 11.0, SIGTERM, press_keys(env, {{6.5, "m"}, {9.0, "m"}}, sent));
    report(run);
    ASSERT_FALSE(run.timed_out);
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<int16_t> s = read_samples((dir / "out.raw").string());
    ASSERT_GT(s.size(), static_cast<std::size_t>(9 * chip_rate));
    // The mute: the longest stretch of silence after the music has begun.
    std::size_t first_loud = 0;
    while (first_loud < s.size() && std::abs(s[first_loud]) < 1000) ++first_loud;
    std::size_t best_start = 0, best_length = 0;
    for (std::size_t i = first_loud; i < s.size();) {
        if (s[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && s[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    // As long as the keys held it, within a second either way (see the pause above).
    EXPECT_GT(best_length, static_cast<std::size_t>((sent[1].from_s - sent[0].to_s - 1.0) * chip_rate))
        << "no mute was heard";
    EXPECT_LT(best_length, static_cast<std::size_t>((sent[1].to_s - sent[0].from_s + 1.0) * chip_rate));
    const std::size_t end = best_start + best_length;
    ASSERT_GT(best_start, static_cast<std::size_t>(chip_rate));
    ASSERT_LT(end + chip_rate, s.size()) << "the sound did not come back";
    // Loud on both sides, and no sample nearer the silence than the ramp lets through.
    auto rms = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
        return std::sqrt(sum / double(to - from));
    };
    EXPECT_GT(rms(best_start - chip_rate, best_start), 300.0);
    EXPECT_GT(rms(end, end + chip_rate), 300.0);
    for (std::size_t d = 1; d <= 2 * ramp_samples; ++d) {
        const double allowed = 32768.0 * double(d) / ramp_samples + 2.0;
        EXPECT_LE(std::abs(s[best_start - d]), allowed) << "a step into the mute, " << d << " samples before it";
        EXPECT_LE(std::abs(s[end - 1 + d]), allowed) << "a step out of the mute, " << d << " samples after it";
    }
}

TEST_F(Window, VolumeZeroIsSilentAndTheMusicStillRuns) {
    SKIP_UNLESS_AT_SPEED();
    const TempDir dir("sound");
    Environment env = window_env();
    env["SDL_AUDIODRIVER"] = "disk";
    env["SDL_DISKAUDIOFILE"] = (dir / "out.raw").string();
    const WindowRun run = run_window({"--seed", "1", "--volume", "0"}, env, 7.0);
    report(run);
    ASSERT_FALSE(run.timed_out);
    const std::vector<int16_t> s = read_samples((dir / "out.raw").string());
    ASSERT_GT(s.size(), static_cast<std::size_t>(5 * chip_rate));
    EXPECT_EQ(std::count(s.begin(), s.end(), int16_t{0}), static_cast<std::ptrdiff_t>(s.size()));
    EXPECT_GT(run.stat("ticks"), 10);
}

long status_field_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

long open_fds(pid_t pid);  // below, with the other /proc readers

// What the running binary has written to its standard error so far. Until it has surely reached its
// own main(), its fd 2 may still be the test's own.
std::string child_stderr(pid_t pid, double elapsed) {
    if (elapsed < 0.5) return "";
    std::ifstream in("/proc/" + std::to_string(pid) + "/fd/2");
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// --escape-at 0 makes each run short: its Esc skips both scenes and the credits wait, and is no
// real key, so the loop goes on. Memory and files are measured in runs 4, 7 and 10, three loops
// apart once the first runs have warmed the allocator and the renderer up.
TEST_F(Window, LoopRunsAgainWithAFreshSeedAndStaysFlat) {
    SKIP_UNLESS_AT_SPEED();
    const Environment env = window_env();
    // Per run: the most memory resident while it ran (single readings swing by the allocator's
    // trimming), and the open files.
    std::map<int, std::pair<long, long>> measured;
    bool ended = false;
    const WindowRun run = run_window({"--loop", "--escape-at", "0"}, env, 0, SIGTERM, [&](double elapsed, pid_t pid) {
        if (ended) return;
        const std::string err = child_stderr(pid, elapsed);
        int current = 0;
        while (err.find("run " + std::to_string(current + 1) + ",") != std::string::npos) ++current;
        if (current == 11) {
            kill(pid, SIGTERM);
            ended = true;
            return;
        }
        if (current != 4 && current != 7 && current != 10) return;
        auto& [resident_kb, fds] = measured[current];
        resident_kb = std::max(resident_kb, status_field_kb(pid, "VmRSS"));
        // The fewest: a file opened for a moment (a device probed, a pipe) adds to one reading only.
        const long open_now = open_fds(pid);
        if (open_now > 0) fds = fds == 0 ? open_now : std::min(fds, open_now);
    });
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    ASSERT_EQ(measured.size(), 3u) << run.err;
    ASSERT_GT(measured[4].first, 0);
    std::printf("run 4: %ld kB, %ld fds; run 7: %ld kB, %ld fds; run 10: %ld kB, %ld fds\n", measured[4].first,
                measured[4].second, measured[7].first, measured[7].second, measured[10].first, measured[10].second);
    EXPECT_LE(measured[7].second, measured[4].second) << "file descriptors leak";
    EXPECT_LE(measured[10].second, measured[7].second) << "file descriptors leak";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer keeps freed memory aside on purpose: the resident size grows by design there.
    constexpr bool memory_is_measured = false;
#else
    constexpr bool memory_is_measured = true;
#endif
    // The resident size swings by a few MB as the allocator trims, up in one stretch and down in the
    // next; a window, a texture or a sound device leaked per run adds to both stretches, 2 MB or more
    // over three runs for a leak of 700 kB a run.
    if (memory_is_measured) {
        const long first = measured[7].first - measured[4].first;
        const long second = measured[10].first - measured[7].first;
        EXPECT_LT(std::min(first, second), 2048) << "memory grows by the run";
    }
    // A fresh seed each time, from the clock: the runs take seconds, so the seeds differ.
    std::smatch m;
    std::vector<std::string> seeds;
    std::string rest = run.err;
    static const std::regex seed("run [0-9]+, seed ([0-9]+)");
    while (std::regex_search(rest, m, seed)) {
        seeds.push_back(m[1]);
        rest = m.suffix();
    }
    ASSERT_GE(seeds.size(), 3u);
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_NE(seeds[1], seeds[2]);
}

TEST_F(Window, LoopKeepsTheSeedItIsGivenAndEndsOnEscInTheCredits) {
    SKIP_UNLESS_AT_SPEED();
    NEEDS_PROGRAM("xdotool", "xdotool");
    const Environment env = window_env();
    int taps = 0;
    bool tapping = false;
    double next_tap = 0;
    const WindowRun run =
        run_window({"--loop", "--escape-at", "0", "--seed", "99"}, env, 60.0, SIGTERM, [&](double elapsed, pid_t pid) {
            if (!tapping) tapping = child_stderr(pid, elapsed).find("run 2,") != std::string::npos;
            if (!tapping || elapsed < next_tap) return;
            if (xdotool(env, {"search", "--name", "^brindlex$", "windowfocus", "key", "Escape"})) ++taps;
            next_tap = elapsed + 0.2;
        });
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("; ended"), std::string::npos) << "the loop did not end on Esc";
    EXPECT_NE(run.err.find("run 1, seed 99\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("run 2, seed 99\n"), std::string::npos) << run.err;
    EXPECT_GT(taps, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& p) { return std::string(p.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

// SDL's disk driver writes the sound into a FIFO that is full and never read: the device's thread waits
// in its first write() for good, and neither calls back for sound nor lets the device close.
struct StalledEnd {
    const char* name;
    std::vector<std::string> args;
    double signal_after;
    int status;
    const char* end;
    bool music_plays;  // the music has started before the end, so its ticks can be counted
};

void PrintTo(const StalledEnd& c, std::ostream* out) { *out << c.name; }

class WindowStall : public Window, public ::testing::WithParamInterface<StalledEnd> {};

TEST_P(WindowStall, TheMusicsTimerRunsOnAndTheEndDoesNotWait) {
    const StalledEnd& c = GetParam();
    const TempDir tmp("live-stall");
    const std::string fifo = (tmp / "sound").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader opens at once, so the device can open too, and never reads.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::vector<char> chunk(4096);
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    ::close(filler);
    Environment env = window_env();
    env["SDL_AUDIODRIVER"] = "disk";
    env["SDL_DISKAUDIOFILE"] = fifo;
    const WindowRun run = run_window(c.args, env, c.signal_after, SIGTERM);
    ::close(reader);
    report(run);
    ASSERT_FALSE(run.timed_out) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_NE(run.err.find("sound disk"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("has taken no sound"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("did not close"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.end), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("text mode yes"), std::string::npos) << run.err;
    // More ticks than the few buffers the device took could have carried: the timer ran them.
    const double sound_ticks = run.stat("callbacks") * 1024 * 1193182 / (65536.0 * 49716);
    if (c.music_plays) {
        EXPECT_GE(run.stat("ticks"), sound_ticks + 2) << run.err;
    }
}

// The song's end needs the timer's ticks; Esc and a signal need the end not to wait for the device.
INSTANTIATE_TEST_SUITE_P(Ends, WindowStall,
                         ::testing::Values(StalledEnd{"song", {"--fps", "0"}, 0, 0, "; ended", true},
                                           StalledEnd{"escape", {"--escape-at", "40"}, 0, 0, "; ended", true},
                                           StalledEnd{"sigterm", {}, 2.0, 128 + SIGTERM, "; quit", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Window, DataFilesThatAreNotFilesAreNamedAndSkipped) {
    const TempDir data("live-data");
    for (const NotAFile& thing : not_a_file) {
        for (const char* name : {"brindlex.d00", "brindlex.d01"}) ASSERT_TRUE(thing.plant((data / name).string()));
        const WindowRun run = run_window({"--data", data.string(), "--escape-at", "40"}, window_env());
        for (const char* name : {"brindlex.d00", "brindlex.d01"}) std::filesystem::remove_all(data / name);
        ASSERT_FALSE(run.timed_out) << thing.kind;
        EXPECT_EQ(run.status, 0) << run.err;
        for (const char* name : {"brindlex.d00", "brindlex.d01"})
            EXPECT_NE(run.err.find((data / name).string() + " (it is " + thing.kind), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; ended"), std::string::npos) << run.err;
    }
}

TEST_F(Window, WithoutSoundTheTicksStillCome) {
    const WindowRun run = run_window({"--no-sound", "--fps", "0"}, window_env());
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("sound none"), std::string::npos);
    const std::size_t first = run.err.find("sound off");
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("sound off", first + 1), std::string::npos) << "warned more than once";
    EXPECT_EQ(run.err.find("no sound"), std::string::npos);
    EXPECT_GE(run.stat("ticks"), 4);
}

TEST_F(Window, MissingAudioDeviceWarnsOnceAndRunsOn) {
    Environment env = window_env();
    env["SDL_AUDIODRIVER"] = "no-such-driver";
    const WindowRun run = run_window({"--fps", "0", "--escape-at", "0"}, env);
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    const std::size_t first = run.err.find("no sound");
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("no sound", first + 1), std::string::npos) << "warned more than once";
    EXPECT_NE(run.err.find("sound none"), std::string::npos);
}

// Where the sound library has words of its own for a missing device, only ours reach the user.
TEST_F(Window, AMissingSoundCardIsOneLineOfOurs) {
    Environment env = window_env();
    env["SDL_AUDIODRIVER"] = "alsa";
    env["AUDIODEV"] = "brindlex-no-such-pcm";  // fails as a machine without a card does
    const WindowRun run = run_window({"--fps", "0", "--escape-at", "0"}, env);
    report(run);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("brindlex: no sound ("), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
}

TEST_F(Window, NoDisplaySaysSoAndSuggestsRecording) {
    Environment env = window_env();
    env["DISPLAY"] = "";
    const WindowRun run = run_window({}, env);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--record OUT"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty());
}

TEST_F(Window, CreditsStayOnTheTerminalInColour) {
    int master = -1;
    std::fflush(nullptr);
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        apply(window_env());
        std::vector<std::string> args = {BRINDLEX_BINARY, "--fps", "0", "--escape-at", "0"};
        auto argv = argv_of(args);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string seen;
    char chunk[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;  // EIO once the child has gone
        seen.append(chunk, static_cast<std::size_t>(n));
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    EXPECT_NE(seen.find("\x1b[0;31mThis demo is based on realtime calculations. \x1b[0;97mEVERYTHING"),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("Greets to every one we know"), std::string::npos);
}

// What one live run held at its peak, and what the machine holds after it.
struct Footprint {
    long rss_kb = 0;
    long fds = 0;
    long threads = 0;
    long server_rss_kb = 0;  // the X server's, after the run
    long shm_left = 0;       // shared memory segments the run made and left behind
};

long status_field(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

// Until exec the child is a copy of this test, whose figures are not the program's.
bool is_the_program(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(in, name) && name == "brindlex";
}

long open_fds(pid_t pid) {
    std::error_code error;
    long n = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++n;
    return n;
}

// Segments of System V shared memory (the X server's MIT-SHM) whose creator was pid.
long shm_segments_of(pid_t pid) {
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);  // the header
    long n = 0;
    for (; std::getline(in, line);) {
        std::istringstream fields(line);
        long key, id, perms, size, cpid;
        if (fields >> key >> id >> perms >> size >> cpid && cpid == pid) ++n;
    }
    return n;
}

TEST_F(Window, TwentyRunsBackToBackStayTheSameSize) {
    // Unpaced, and Esc near the main scene's end: each run goes through the intro, the scene and the
    // credits in a second or two, where the song's end would keep it for half a minute.
    constexpr int runs = 20;
    std::vector<Footprint> seen;
    for (int i = 0; i < runs; ++i) {
        Footprint f;
        pid_t child = 0;
        const WindowRun run =
            run_window({"--fps", "0", "--escape-at", "2600"}, window_env(), 0, SIGTERM, [&](double, pid_t pid) {
                child = pid;
                if (!is_the_program(pid)) return;
                // The peak of the program's own memory: the rusage of a forked child counts this test's too.
                f.rss_kb = std::max(f.rss_kb, status_field(pid, "VmHWM"));
                f.fds = std::max(f.fds, open_fds(pid));
                f.threads = std::max(f.threads, status_field(pid, "Threads"));
            });
        ASSERT_FALSE(run.timed_out) << "run " << i;
        ASSERT_EQ(run.status, 0) << "run " << i << ": " << run.err;
        f.server_rss_kb = status_field(server_pid, "VmRSS");
        f.shm_left = shm_segments_of(child);
        seen.push_back(f);
        std::printf("run %2d: %.2f s, peak %ld kB, %ld fds, %ld threads; X server %ld kB\n", i + 1, run.seconds,
                    f.rss_kb, f.fds, f.threads, f.server_rss_kb);
    }
    // The first runs set the level (the X server warms up in them); the fds and threads are sampled,
    // so a short-lived one may be missed in one run and seen in another.
    Footprint level;
    for (int i = 0; i < 3; ++i) {
        level.rss_kb = std::max(level.rss_kb, seen[i].rss_kb);
        level.fds = std::max(level.fds, seen[i].fds);
        level.threads = std::max(level.threads, seen[i].threads);
        level.server_rss_kb = std::max(level.server_rss_kb, seen[i].server_rss_kb);
    }
    for (int i = 0; i < runs; ++i) {
        EXPECT_LE(seen[i].rss_kb, level.rss_kb + level.rss_kb / 10) << "run " << i + 1;
        EXPECT_LE(seen[i].fds, level.fds + 2) << "run " << i + 1;
        EXPECT_LE(seen[i].threads, level.threads + 2) << "run " << i + 1;
        EXPECT_EQ(seen[i].shm_left, 0) << "run " << i + 1 << " left shared memory behind";
    }
    EXPECT_LE(seen.back().server_rss_kb, level.server_rss_kb + 4096) << "the X server grows with every run";
}

// Other programs act on the window: the demo must neither crash inside the window system's library
// nor end with that library's text.
struct WindowAction {
    const char* name;
    const char* what;
    std::vector<std::string> xdotool_args;  // after the window's search
    int status;                             // the run ends with it, after a SIGTERM if it goes on
    const char* says;                       // a line of ours, or "" for none
    // SDL sizes a 32767 x 32767 window's surface in 32 bits: the real allocator refuses the request
    // and SDL goes on without it, where AddressSanitizer would stop the program at the request.
    bool huge_requests_fail = false;
    std::vector<std::string> program_args = {};
    bool paused_first = false;  // Space before the action: nothing is drawn while paused
};

void PrintTo(const WindowAction& action, std::ostream* os) { *os << action.what; }

class WindowActedOn : public Window, public ::testing::WithParamInterface<WindowAction> {};

constexpr const char* lost = "brindlex: the connection to the display was lost";

TEST_P(WindowActedOn, EndsInOrder) {
    NEEDS_PROGRAM("xdotool", "xdotool");
    const WindowAction& action = GetParam();
    Environment env = window_env();
    if (action.huge_requests_fail) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":allocator_may_return_null=1";
    }
    // The window as a user sees it: shown, so drawn in.
    std::vector<std::string> args = {"search", "--sync", "--onlyvisible", "--name", "^brindlex$"};
    args.insert(args.end(), action.xdotool_args.begin(), action.xdotool_args.end());
    bool acted = false, ended = false, paused = !action.paused_first;
    double acted_at = 0;
    const WindowRun run = run_window(action.program_args, env, 0, SIGTERM, [&](double elapsed, pid_t pid) {
        if (!paused && elapsed > 0.5)
            paused = xdotool(
                env, {"search", "--sync", "--onlyvisible", "--name", "^brindlex$", "key", "--window", "%1", "space"});
        if (paused && !acted && elapsed > 1.0) {
            acted = xdotool(env, args);
            acted_at = elapsed;
        }
        // Drawn through a few more frames, a run that goes on is ended as a user would; one that
        // must end by itself is waited for.
        if (acted && !ended && action.status == 128 + SIGTERM && elapsed > acted_at + 1.5) {
            kill(pid, SIGTERM);
            ended = true;
        }
    });
    report(run);
    ASSERT_TRUE(acted) << "xdotool could not act on the window";
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exited) << action.what << ": died by a signal";
    EXPECT_EQ(run.status, action.status) << action.what;
    EXPECT_EQ(run.err.find("X connection"), std::string::npos) << action.what << ": Xlib's own words reached the user";
    EXPECT_EQ(run.err.find("Assertion"), std::string::npos) << action.what;
    if (*action.says) {
        EXPECT_NE(run.err.find(action.says), std::string::npos) << action.what << ": " << run.err;
    }
    EXPECT_NE(run.err.find("; quit"), std::string::npos) << action.what << ": not the orderly end";
}

INSTANTIATE_TEST_SUITE_P(
    Outside, WindowActedOn,
    ::testing::Values(
        WindowAction{
            "windowsize", "made as large as X allows", {"windowsize", "%1", "32767", "32767"}, 128 + SIGTERM, "", true},
        // The GL driver can meet the closed connection first, inside a frame, and the next frame
        // must not be drawn: killed at each kind of moment, drawing graphics, paused, and text.
        WindowAction{"windowkill", "killed", {"windowkill", "%1"}, 1, lost},
        WindowAction{"windowkill_paused", "killed while paused", {"windowkill", "%1"}, 1, lost, false, {}, true},
        WindowAction{"windowkill_credits",
                     "killed in the credits",
                     {"windowkill", "%1"},
                     1,
                     lost,
                     false,
                     {"--escape-at", "10"}}),
    [](const ::testing::TestParamInfo<WindowAction>& param) { return param.param.name; });

}  // namespace
