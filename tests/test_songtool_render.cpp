// songtool render: the song alone, sample for sample what a record's music.wav holds from the music's
// start, and the times its documentation gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/child.h"
#include "support/temp_dir.h"
#include "tools/music_render/music_render.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t rate = 49716;
// The main scene starts after the intro's 315 presents at 70 a second; the music with it.
constexpr uint64_t music_start_sample = 315 * rate / 70;
constexpr std::size_t header_bytes = 44;

const std::string shipped_song = SOURCE_DIR "/data/brindlex.d01";

ChildResult songtool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SONGTOOL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// A record of the shipped data, its music.wav as read back.
std::vector<uint8_t> record_music(const fs::path& dir, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {BRINDLEX_BINARY, "--record", (dir / "rec").string(), "--data", SOURCE_DIR "/data",
                                     "--seed",        "1",        "--no-frames",          "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    const ChildResult r = run_program(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir / "rec" / "music.wav");
}

// The render's samples against the record's from the music's start, the first difference named.
void expect_render_is_the_record(const std::vector<uint8_t>& render, const std::vector<uint8_t>& record) {
    ASSERT_GT(render.size(), header_bytes);
    ASSERT_GT(record.size(), header_bytes + 2 * music_start_sample);
    // The same format: RIFF, PCM, mono, 16 bits at the chip's rate.
    EXPECT_TRUE(std::equal(render.begin() + 8, render.begin() + 40, record.begin() + 8));
    EXPECT_EQ(le32(render, 40), render.size() - header_bytes);
    EXPECT_EQ(le32(render, 4), render.size() - 8);
    const std::vector<int16_t> ours = le16_samples(render, header_bytes);
    const std::vector<int16_t> theirs = le16_samples(record, header_bytes + 2 * music_start_sample);
    ASSERT_LE(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != theirs[i]) {
            ADD_FAILURE() << "sample " << i << " of the render (" << music_start_sample + i << " of music.wav) is "
                          << ours[i] << ", the record's " << theirs[i];
            return;
        }
}

class SongtoolRender : public ::testing::Test {
protected:
    TempDir tmp{"songtool-render"};
    const fs::path dir = tmp.path();
};

// A whole run: the render is all of music.wav from the music's start, to its last sample.
TEST_F(SongtoolRender, AWholeRenderIsTheRecordsMusicFromItsStart) {
    const std::vector<uint8_t> record = record_music(dir, {});
    const ChildResult r = songtool({"render", shipped_song, (dir / "song.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<uint8_t> render = read_file(dir / "song.wav");
    EXPECT_EQ(render.size(), record.size() - 2 * music_start_sample);
    expect_render_is_the_record(render, record);
}

// The same alignment in a run that Esc cuts short in the main scene: the music stops after the
// scene's first sweep, 2.57 s in, and the first two seconds are the whole run's.
TEST_F(SongtoolRender, TheFirstSecondsAreTheRecordsMusicFromItsStart) {
    const std::vector<uint8_t> record = record_music(dir, {"--escape-at", "320"});
    const ChildResult r = songtool({"render", "--seconds", "2", shipped_song, (dir / "song.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> render = read_file(dir / "song.wav");
    EXPECT_EQ(render.size(), header_bytes + 2 * 2 * rate);
    expect_render_is_the_record(render, record);
}

// On a terminal one line shows how far the render is, wiped before the line that says what was
// written; elsewhere standard error stays empty (above).
TEST_F(SongtoolRender, OnATerminalALineShowsHowFarTheRenderIs) {
    int status = -1;
    const std::string shown = run_on_terminal(
        {SONGTOOL_BINARY, "render", "--seconds", "1", shipped_song, (dir / "song.wav").string()}, status);
    ASSERT_EQ(status, 0) << shown;
    // The first update and the last are always shown.
    for (const char* part :
         {"\rrendering 0.100 s of 1.000 s\x1b[K", "\rrendering 1.000 s of 1.000 s\x1b[K", "\r\x1b[Ksongtool: wrote "})
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
}

std::string seconds(uint64_t sample) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(sample) / rate);
    return text;
}

// The help says when the music starts, how long it plays and what ends it: the times the demo's own
// sequencer and credits wait give.
TEST_F(SongtoolRender, TheHelpGivesTheTimesTheDemoPlaysTheSongAt) {
    const std::vector<uint8_t> song = read_file(shipped_song);
    const music_render::DemoMusic music = music_render::play(song.data(), song.size());
    EXPECT_EQ(music.start, music_start_sample);
    EXPECT_EQ(music.steps, 257u) << "all 256 steps and step 0 again, with the stop";
    const std::string help = songtool({"--help"}).out;
    const struct {
        const char* what;
        std::string text;
    } times[] = {
        {"the music's start", "scene, " + seconds(music.start) + " into the run"},
        {"step 0", "step 0 sounds at " + seconds(music.first_step)},
        {"a step", "every 219.7 ms"},
        {"256 steps", "256 steps take " + seconds(music.stop - music.first_step)},
        {"the credits",
         "credits\ncome at " + seconds(music.credits) + ", during step " + std::to_string(music.credits_step)},
        {"the stop", "step 0 again, at " + seconds(music.stop)},
        {"the end", "the run ends at " + seconds(music.end)},
        {"the render", "the " + seconds(music.end - music.start) + " the"},
        {"the record's music.wav", "music.wav holds from " + seconds(music.start)},
    };
    EXPECT_EQ((music.stop - music.first_step) * 10000 / (256 * rate), 2197u) << "a step of 219.7 ms";
    for (const auto& t : times) EXPECT_NE(help.find(t.text), std::string::npos) << t.what << ": " << t.text;
}

// The waveform byte is kept, and never heard: the chip plays the sine whatever it holds, which is
// what compile's warning says.
TEST_F(SongtoolRender, NoWaveformIsHeard) {
    const std::vector<uint8_t> shipped = read_file(shipped_song);
    constexpr std::size_t waveform_bytes = 4 * 7;
    const uint64_t length = 3 * rate;
    auto render = [&](uint8_t waveform) {
        std::vector<uint8_t> song = shipped;
        for (std::size_t k = 0; k < 7; ++k) song[waveform_bytes + k] = waveform;
        const music_render::DemoMusic music = music_render::play(song.data(), song.size());
        std::vector<int16_t> samples(length);
        music_render::render(music, music.start, music.start + length, samples.data());
        return samples;
    };
    const std::vector<int16_t> sine = render(0);
    int loud = 0;
    for (int16_t s : sine) loud += s > 1000 || s < -1000;
    ASSERT_GT(loud, 1000) << "the first seconds are silent: the comparison would prove nothing";
    for (const int waveform : {1, 2, 3, 4, 255})
        EXPECT_TRUE(render(static_cast<uint8_t>(waveform)) == sine) << "waveform " << waveform;
}

}  // namespace
