// The viewer's controls the window and the page share, alone: which key does what, the fade that a
// volume change and a pause take, the help's list, and screenshots equal to the record's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "backends/viewer/screenshot.h"
#include "backends/viewer/viewer_help.h"
#include "backends/viewer/viewer_keys.h"
#include "backends/viewer/volume.h"
#include "base/data_files.h"
#include "machine/vga_font.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/core_fixture.h"
#include "support/temp_dir.h"

namespace {

using Key = ViewerKey;
using Action = ViewerAction;

TEST(ViewerKeys, EachKeyDoesWhatTheHelpSays) {
    struct Case {
        ViewerKeyPress press;
        Action action;
    };
    const Case cases[] = {
        {{Key::space}, Action::pause},
        {{Key::p}, Action::pause},
        {{Key::plus}, Action::volume_up},
        {{Key::equals}, Action::volume_up},
        {{Key::keypad_plus}, Action::volume_up},
        {{Key::minus}, Action::volume_down},
        {{Key::keypad_minus}, Action::volume_down},
        {{Key::m}, Action::mute},
        {{Key::f12}, Action::screenshot},
        {{Key::print_screen}, Action::screenshot},
        {{Key::f1}, Action::help},
        {{Key::h}, Action::help},
        {{Key::f11}, Action::fullscreen},
        {{Key::enter, true, false}, Action::fullscreen},
        {{Key::left}, Action::seek_back},
        {{Key::right}, Action::seek_forward},
        {{Key::home}, Action::seek_start},
        {{Key::period}, Action::step_forward},
        {{Key::comma}, Action::step_back},
        {{Key::period, false, false, true}, Action::step_forward_far},
        {{Key::comma, false, false, true}, Action::step_back_far},
        // Shift changes no other key.
        {{Key::right, false, false, true}, Action::seek_forward},
        {{Key::m, false, false, true}, Action::mute},
        // Enter alone, and every other key, are the demo's.
        {{Key::enter}, Action::none},
        {{Key::other}, Action::none},
        // With a modifier a key is the desktop's or the browser's: Ctrl+P prints, Alt+Left goes back.
        {{Key::p, false, true}, Action::none},
        {{Key::m, true, false}, Action::none},
        {{Key::left, true, false}, Action::none},
        {{Key::f12, false, true}, Action::none},
        {{Key::enter, true, true}, Action::none},
        {{Key::period, true, false}, Action::none},
        {{Key::comma, false, true, true}, Action::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer_action(c.press), c.action)
            << static_cast<int>(c.press.key) << " alt " << c.press.alt << " ctrl " << c.press.ctrl_or_meta;
}

TEST(ViewerKeys, HeldKeysRepeatOnlyWhatGoesInSteps) {
    const std::map<Action, bool> cases = {
        {Action::pause, false},        {Action::volume_up, true},        {Action::volume_down, true},
        {Action::mute, false},         {Action::screenshot, false},      {Action::help, false},
        {Action::fullscreen, false},   {Action::seek_back, true},        {Action::seek_forward, true},
        {Action::seek_start, true},    {Action::step_back, true},        {Action::step_forward, true},
        {Action::step_back_far, true}, {Action::step_forward_far, true},
    };
    for (const auto& [action, repeats] : cases) EXPECT_EQ(acts_on_repeat(action), repeats) << static_cast<int>(action);
}

TEST(ViewerKeys, StepsGoOneOrTenPresents) {
    const std::map<Action, int64_t> cases = {
        {Action::step_back, -1},
        {Action::step_forward, 1},
        {Action::step_back_far, -10},
        {Action::step_forward_far, 10},
        {Action::seek_forward, 0},
        {Action::pause, 0},
        {Action::none, 0},
    };
    for (const auto& [action, presents] : cases) EXPECT_EQ(step_presents(action), presents) << static_cast<int>(action);
}

// Every help line's keys are keys the map knows, by the names the help gives them.
TEST(ViewerHelp, ListsTheKeysTheMapActsOn) {
    const std::map<std::string, std::vector<Action>> keys_of_line = {
        {"Space, P", {Action::pause}},
        {"+ / -", {Action::volume_up, Action::volume_down}},
        {"M", {Action::mute}},
        {"F12, PrtSc", {Action::screenshot}},
        {"F11, Alt+Enter", {Action::fullscreen}},
        {"Left, Right", {Action::seek_back, Action::seek_forward}},
        {"Home", {Action::seek_start}},
        {". / ,", {Action::step_forward, Action::step_back, Action::step_forward_far, Action::step_back_far}},
        {"1 - 6",
         {Action::view_palette, Action::view_texture, Action::view_depth, Action::view_mesh, Action::view_chip,
          Action::view_tracker}},
        {"F1, H", {Action::help}},
        {"Esc", {}},
    };
    std::vector<Action> listed;
    for (const ViewerHelpEntry& entry : viewer_help_entries()) {
        const auto known = keys_of_line.find(entry.keys);
        ASSERT_NE(known, keys_of_line.end()) << "a help line for keys the test does not know: " << entry.keys;
        listed.insert(listed.end(), known->second.begin(), known->second.end());
    }
    for (int a = static_cast<int>(Action::pause); a <= static_cast<int>(Action::view_tracker); ++a)
        EXPECT_NE(std::find(listed.begin(), listed.end(), static_cast<Action>(a)), listed.end())
            << "action " << a << " has no help line";
    const std::vector<std::string> lines = viewer_help_lines();
    ASSERT_EQ(lines.size(), viewer_help_entries().size() + 2);
    EXPECT_EQ(lines[2].rfind("Space, P", 0), 0u) << lines[2];
}

// The README's table of keys and the man page's list have a row for every line of the help, by its
// first key.
TEST(ViewerHelp, TheReadmeAndTheManPageListEveryKey) {
    struct Case {
        const char* file;
        const char* row;  // what a row of keys starts with
    };
    for (const Case& c : {Case{"/README.md", "| "}, Case{"/docs/man/brindlex.h2m", ".B "}}) {
        std::ifstream in(std::string(SOURCE_DIR) + c.file);
        ASSERT_TRUE(in) << c.file;
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(c.row, 0) == 0) rows.push_back(line.substr(std::string(c.row).size()));
        for (const ViewerHelpEntry& entry : viewer_help_entries()) {
            const std::string keys = entry.keys;
            const std::string first = keys.substr(0, keys.find_first_of(",/"));
            const bool found =
                std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.rfind(first, 0) == 0; });
            EXPECT_TRUE(found) << c.file << " has no row of keys starting with '" << first << "'";
        }
    }
}

// A mute, a change of volume and a pause all take the same ramp: one step of 1 / 497 a sample,
// so 10 ms at the chip's rate from full to silence, sample for sample.
TEST(ViewerVolume, TheRampIsTenMillisecondsAtTheChipsRate) {
    EXPECT_EQ(gain_ramp_samples, 497u);
    struct Case {
        float from, to;
        std::size_t at;
        float gain;  // after `at` + 1 samples
    };
    constexpr float step = 1.0f / 497.0f;
    const Case cases[] = {
        {1.0f, 0.0f, 0, 1.0f - step}, {1.0f, 0.0f, 9, 1.0f - 10 * step}, {1.0f, 0.0f, 495, step},
        {1.0f, 0.0f, 496, 0.0f},      {1.0f, 0.0f, 600, 0.0f},           {0.0f, 0.25f, 0, step},
        {0.0f, 0.25f, 200, 0.25f},    {0.81f, 0.64f, 0, 0.81f - step},   {0.49f, 0.49f, 0, 0.49f},
    };
    for (const Case& c : cases) {
        GainRamp ramp(gain_ramp_samples);
        ramp.set_target(c.from);
        ramp.jump_to_target();
        ramp.set_target(c.to);
        std::vector<int16_t> samples(c.at + 1, 10000);
        ramp.apply(samples.data(), samples.size());
        EXPECT_NEAR(ramp.current(), c.gain, 1e-5f) << c.from << " -> " << c.to << " at " << c.at;
        EXPECT_EQ(samples.back(), static_cast<int16_t>(std::lround(10000.0f * ramp.current())));
    }
}

// Paused, the sound fades out over the ramp and then stands still: the stream is asked for no more
// samples until the pause ends, and it goes on from the very sample where it stood.
TEST(ViewerVolume, APauseFadesOutThenHoldsTheStream) {
    std::size_t asked = 0;  // samples the stream gave
    auto stream = [&](int16_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(1000 + (asked + i) % 7);
        asked += n;
    };
    GainRamp ramp(gain_ramp_samples);
    std::vector<int16_t> block(256);
    EXPECT_TRUE(fill_faded(ramp, 1.0f, false, block.data(), block.size(), stream));
    EXPECT_EQ(block[0], 1000);
    EXPECT_EQ(asked, 256u);
    // The fade to silence takes two blocks; the stream gives them, and the next block is held.
    EXPECT_TRUE(fill_faded(ramp, 1.0f, true, block.data(), block.size(), stream));
    EXPECT_GT(block.back(), 0);
    EXPECT_TRUE(fill_faded(ramp, 1.0f, true, block.data(), block.size(), stream));
    EXPECT_EQ(block.back(), 0);
    EXPECT_EQ(ramp.current(), 0.0f);
    const std::size_t held_at = asked;
    for (int i = 0; i < 5; ++i) {
        std::fill(block.begin(), block.end(), int16_t{123});
        EXPECT_FALSE(fill_faded(ramp, 1.0f, true, block.data(), block.size(), stream));
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](int16_t s) { return s == 0; }));
    }
    EXPECT_EQ(asked, held_at) << "the stream moved on while paused";
    // Resumed at half volume: it fades in from silence toward a quarter of the gain.
    EXPECT_TRUE(fill_faded(ramp, VolumeSetting{50, false}.gain(), false, block.data(), block.size(), stream));
    EXPECT_EQ(asked, held_at + block.size());
    EXPECT_EQ(block[0], static_cast<int16_t>(std::lround(static_cast<float>(1000 + held_at % 7) * (1.0f / 497.0f))));
    EXPECT_FLOAT_EQ(ramp.target(), 0.25f);
}

// Takes a screenshot of each chosen frame as it is presented, and of the credits as their wait begins.
struct ShootingBackend : TestBackend {
    std::map<std::size_t, std::vector<uint8_t>> shots;  // by present, from 0
    std::vector<uint8_t> credits;
    std::string error;
    ConsoleFont font = vga_font();

    std::vector<uint8_t> shoot() {
        std::vector<uint8_t> png;
        if (!encode_screenshot({.mode = mode, .vram = vram, .dac = dac, .text = text}, font, TextBlink{}, png, error))
            ADD_FAILURE() << error;
        return png;
    }
    void vga_changed(VgaChange change) override {
        TestBackend::vga_changed(change);
        if (change != VgaChange::frame_presented) return;
        const auto shot = shots.find(presents.size() - 1);
        if (shot != shots.end()) shot->second = shoot();
    }
    void phase_started(RunPhase phase) override {
        TestBackend::phase_started(phase);
        if (phase == RunPhase::credits) credits = shoot();
    }
};

using ViewerScreenshot = CoreTest;

// The shot of a frame has the very bytes of the record's PNG of that frame, and the shot of the
// credits those of its credits.png (a blink on show, the cursor with it, as the record draws them).
TEST_F(ViewerScreenshot, HasTheBytesOfTheRecordsFrames) {
    const TempDir dir("viewer-shots");
    const std::string data = SOURCE_DIR "/data";
    const ChildResult record = run_program({BRINDLEX_BINARY, "--record", (dir / "record").string(), "--seed", "1",
                                            "--escape-at", "60", "--quiet", "--data", data});
    ASSERT_EQ(record.status, 0) << record.err;

    data_directory = data;
    ShootingBackend backend;
    for (const std::size_t present : {0u, 1u, 59u, 60u, 150u}) backend.shots[present];
    backend.timing.has_seed = true;
    backend.timing.seed = 1;
    backend.timing.escape_at = 60;
    backend.attach();
    ASSERT_EQ(run_demo(), 0);
    data_directory.clear();

    char name[32];
    for (const auto& [present, png] : backend.shots) {
        std::snprintf(name, sizeof name, "%06zu.png", present);
        const std::vector<uint8_t> want = read_file(dir / "record" / "frames" / name);
        ASSERT_FALSE(want.empty()) << name;
        EXPECT_TRUE(png == want) << name << ": " << png.size() << " bytes, the record's " << want.size();
    }
    EXPECT_TRUE(backend.credits == read_file(dir / "record" / "credits.png")) << "the credits";
}

}  // namespace
