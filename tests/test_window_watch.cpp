// What the watcher of the live window controls, without a window: the volume and its fade, the
// screenshot names, the marks drawn over the picture and the two stages of sharp scaling.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "backends/viewer/screenshot.h"
#include "backends/viewer/volume.h"
#include "backends/window/layout.h"
#include "backends/window/overlay.h"
#include "support/temp_dir.h"

namespace {

TEST(VolumeSetting, StepsStayInRangeAndMuteComesBack) {
    struct Case {
        const char* keys;  // + louder, - softer, m mute
        int percent;
        bool muted;
        const char* label;
    };
    const Case cases[] = {
        {"", 100, false, "volume 100%"},
        {"+", 100, false, "volume 100%"},
        {"-", 90, false, "volume 90%"},
        {"---", 70, false, "volume 70%"},
        {"-----------", 0, false, "volume 0%"},
        {"-----------+", 10, false, "volume 10%"},
        {"m", 100, true, "muted"},
        {"mm", 100, false, "volume 100%"},
        {"--m", 80, true, "muted"},
        {"m-", 90, false, "volume 90%"},  // a change of volume unmutes
    };
    for (const Case& c : cases) {
        VolumeSetting volume;
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '+') volume.louder();
            if (*k == '-') volume.softer();
            if (*k == 'm') volume.toggle_mute();
        }
        EXPECT_EQ(volume.percent, c.percent) << c.keys;
        EXPECT_EQ(volume.muted, c.muted) << c.keys;
        EXPECT_EQ(volume.label(), c.label) << c.keys;
    }
}

TEST(VolumeSetting, GainFollowsTheSquareOfThePercentage) {
    VolumeSetting volume;
    const std::pair<int, float> cases[] = {{100, 1.0f}, {50, 0.25f}, {10, 0.01f}, {0, 0.0f}};
    for (const auto& [percent, gain] : cases) {
        volume.percent = percent;
        EXPECT_FLOAT_EQ(volume.gain(), gain) << percent;
    }
    volume.percent = 100;
    volume.muted = true;
    EXPECT_EQ(volume.gain(), 0.0f);
}

// A loud square wave through the ramp: the largest change between neighbouring samples is the
// wave's own edge plus no more than the ramp's step of full scale.
TEST(GainRamp, NoStepLargerThanTheRampAllows) {
    struct Case {
        float from, to;
    };
    const Case cases[] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.25f}, {0.01f, 0.81f}, {0.5f, 0.5f}};
    constexpr uint32_t ramp_samples = 497;
    constexpr int amplitude = 30000;
    for (const Case& c : cases) {
        GainRamp ramp(ramp_samples);
        ramp.set_target(c.from);
        ramp.jump_to_target();
        ramp.set_target(c.to);
        std::vector<int16_t> wave(4096);
        for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = (i / 64) % 2 ? amplitude : -amplitude;
        std::vector<int16_t> out = wave;
        ramp.apply(out.data(), out.size());
        const float step = 1.0f / ramp_samples;
        float worst_gain_step = 0.0f;
        for (std::size_t i = 1; i < out.size(); ++i)
            if (wave[i] == wave[i - 1])  // away from the wave's own edges, any change is the ramp's
                worst_gain_step =
                    std::max(worst_gain_step, std::abs(static_cast<float>(out[i] - out[i - 1])) / amplitude);
        EXPECT_LE(worst_gain_step, step + 1.0f / amplitude) << c.from << " -> " << c.to;
        // The whole change takes no longer than the ramp allows, then holds.
        const std::size_t settle = static_cast<std::size_t>(std::ceil(std::abs(c.to - c.from) * ramp_samples)) + 1;
        EXPECT_FLOAT_EQ(ramp.current(), c.to);
        for (std::size_t i = settle; i < out.size(); ++i)
            ASSERT_EQ(out[i], static_cast<int16_t>(std::lround(wave[i] * c.to)))
                << c.from << " -> " << c.to << " at " << i;
    }
}

// A fade moves one way only: the last step lands on the target, never past it and back.
TEST(GainRamp, NeverPassesItsTarget) {
    struct Case {
        float from, to;
        uint32_t ramp_samples;
    };
    // Distances that are no whole number of steps, so the last step is a short one.
    const Case cases[] = {{1.0f, 0.3f, 497}, {0.0f, 0.7f, 497}, {0.81f, 0.0f, 3}, {0.2f, 0.95f, 7}};
    constexpr int16_t level = 30000;
    for (const Case& c : cases) {
        GainRamp ramp(c.ramp_samples);
        ramp.set_target(c.from);
        ramp.jump_to_target();
        ramp.set_target(c.to);
        std::vector<int16_t> out(2 * c.ramp_samples + 8, level);
        ramp.apply(out.data(), out.size());
        const auto at_target = static_cast<int16_t>(std::lround(level * c.to));
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool falling = c.to < c.from;
            const bool short_of_target = falling ? out[i] >= at_target : out[i] <= at_target;
            ASSERT_TRUE(short_of_target) << c.from << " -> " << c.to << " at " << i << ": " << out[i];
            if (i == 0) continue;
            const bool one_way = falling ? out[i] <= out[i - 1] : out[i] >= out[i - 1];
            ASSERT_TRUE(one_way) << c.from << " -> " << c.to << " at " << i;
        }
        EXPECT_EQ(out.back(), at_target);
    }
}

TEST(GainRamp, FullGainLeavesTheSamplesAsTheyAre) {
    GainRamp ramp(100);
    std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    const std::vector<int16_t> before = samples;
    ramp.apply(samples.data(), samples.size());
    EXPECT_EQ(samples, before);
}

TEST(SharpStage, TheLargestWholeMultipleThatFits) {
    struct Case {
        int view_w, view_h, source_w, source_h;
        StageSize stage;
    };
    const Case cases[] = {
        {960, 720, 320, 200, {960, 600}},    // the default window: 3 x 3, then 720 / 600 smoothed
        {1280, 960, 320, 200, {1280, 800}},  // 4 x 4
        {1440, 1080, 320, 200, {1280, 1000}}, {640, 400, 320, 200, {640, 400}},  // exact: no second stage
        {300, 225, 320, 200, {320, 200}},                                        // smaller than the picture: once
        {960, 720, 720, 400, {720, 400}},                                        // the text screen
        {1920, 1440, 720, 400, {1440, 1200}}, {0, 720, 320, 200, {}},           {960, 720, 0, 200, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharp_stage(c.view_w, c.view_h, c.source_w, c.source_h), c.stage)
            << c.view_w << "x" << c.view_h << " from " << c.source_w << "x" << c.source_h;
}

// Every source pixel covers the same number of device pixels, to within one, after both stages.
TEST(SharpStage, PixelsComeOutEvenToWithinOneDevicePixel) {
    for (const auto& [view_w, view_h] : {std::pair{960, 720}, {1280, 960}, {1024, 768}, {1920, 1440}, {800, 600}}) {
        const StageSize stage = sharp_stage(view_w, view_h, 320, 200);
        const double rows_per_pixel = static_cast<double>(view_h) / 200.0;
        const int whole_rows = stage.h / 200;
        EXPECT_GE(rows_per_pixel, whole_rows);
        EXPECT_LT(rows_per_pixel - whole_rows, 1.0) << view_w << "x" << view_h;
        EXPECT_EQ(stage.w % 320, 0);
        EXPECT_EQ(stage.h % 200, 0);
    }
}

TEST(Screenshot, NamesCountUpAndNeverOverwrite) {
    const TempDir dir("shots");
    std::ofstream(dir / "brindlex-0001.png") << "someone else's";
    std::ofstream(dir / "brindlex-0003.png") << "someone else's";
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G'};
    int next = 1;
    std::string error;
    std::vector<std::string> written;
    for (int i = 0; i < 3; ++i) written.push_back(save_screenshot(dir.string(), next, png, error));
    EXPECT_EQ(written,
              (std::vector<std::string>{(dir / "brindlex-0002.png").string(), (dir / "brindlex-0004.png").string(),
                                        (dir / "brindlex-0005.png").string()}));
    EXPECT_EQ(next, 6);
    std::ifstream kept(dir / "brindlex-0001.png");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "someone else's");
    EXPECT_EQ(screenshot_name(42), "brindlex-0042.png");
}

TEST(Screenshot, AFolderThatCannotTakeItSaysWhy) {
    int next = 1;
    std::string error;
    EXPECT_EQ(save_screenshot("/nonexistent-folder", next, {1, 2, 3}, error), "");
    EXPECT_NE(error.find("/nonexistent-folder/brindlex-0001.png"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(Overlay, LinesOnAPanelWithTheFontsGlyphs) {
    ConsoleFont font;
    font.height = 16;
    font.glyphs.assign(256 * 16, 0);
    for (int row = 0; row < 16; ++row) font.glyphs[static_cast<std::size_t>('#') * 16 + row] = 0xFF;
    const OverlayImage image = render_overlay({"#", "a#"}, font);
    EXPECT_EQ(image.w, 2 * overlay_glyph_width + 2 * overlay_padding);
    EXPECT_EQ(image.h, 2 * 16 + 2 * overlay_padding);
    auto at = [&](int x, int y) { return image.argb[static_cast<std::size_t>(y * image.w + x)]; };
    const uint32_t panel = at(0, 0);
    EXPECT_LT(panel >> 24, 0xFFu) << "the panel lets the picture through";
    EXPECT_GT(panel >> 24, 0x80u) << "and still keeps the text readable";
    EXPECT_EQ(at(overlay_padding, overlay_padding) >> 24, 0xFFu);  // '#' of the first line
    EXPECT_EQ(at(overlay_padding, overlay_padding + 16), panel);   // 'a' is blank in this font
    EXPECT_EQ(at(overlay_padding + overlay_glyph_width, overlay_padding + 16) >> 24, 0xFFu);
    EXPECT_TRUE(render_overlay({}, font).empty());
    EXPECT_TRUE(render_overlay({"x"}, ConsoleFont{}).empty());
}

// The keys stand in a column of their own: what they do starts at one column for every key, with a
// gap of at least two spaces after the widest.
TEST(Overlay, HelpKeysAndWhatTheyDoAreTwoColumns) {
    const std::vector<std::string> lines = help_lines();
    // The title, a blank line, then one line per key up to the next blank line.
    ASSERT_GT(lines.size(), 3u);
    const std::size_t gap = lines[2].find("  ");
    ASSERT_NE(gap, std::string::npos) << lines[2];
    const std::size_t column = lines[2].find_first_not_of(' ', gap);
    for (std::size_t i = 2; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string& line = lines[i];
        ASSERT_GT(line.size(), column) << line;
        EXPECT_EQ(line.substr(column - 2, 2), "  ") << "no gap after the keys: " << line;
        EXPECT_NE(line[column], ' ') << line;
    }
    EXPECT_GE(overlay_padding, overlay_glyph_width) << "words touch the panel's edge";
}

TEST(Overlay, HelpFitsOnTheSmallestWindow) {
    const std::vector<std::string> lines = help_lines();
    std::size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    // Drawn once over a 320 x 240 window at the least.
    EXPECT_LE(static_cast<int>(widest) * overlay_glyph_width + 2 * overlay_padding, 480);
    EXPECT_LE(static_cast<int>(lines.size()) * 16 + 2 * overlay_padding, 360);
    for (const char* key : {"Space", "+", "M", "F12", "F1", "Esc"}) {
        const bool listed = std::any_of(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(key) != std::string::npos; });
        EXPECT_TRUE(listed) << key;
    }
}

}  // namespace
