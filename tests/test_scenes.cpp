// The two scene scripts: which steps run in which frame, the frame counts, Esc, and what the intro
// hands on to the main scene. Each present is classified from the state it leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "base/data_files.h"
#include "render/arith.h"
#include "render/mesh.h"
#include "render/morph.h"
#include "render/plasma.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "render/trig.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "screen/screen.h"
#include "support/core_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr uint16_t z_sentinel = 1;     // nearer than anything drawn: survives only where no clear reached
constexpr uint8_t back_marker = 0x5A;  // index 0 of the back buffer: no filter reads or writes it

struct Frame {
    int32_t frame_counter;
    bool back_buffer_cleared;
    bool z_cleared;
    bool drawn;
    bool plasma_moved;
    bool morphed;
    uint8_t fade;
    Vertex apex;
    uint8_t palette_255[3];
};

// Forwards to the test backend; after each present it notes what the frame did and plants markers
// for the next one.
struct FrameProbe final : Display {
    explicit FrameProbe(TestBackend& target) : backend(target) {}
    void switch_to_graphics_mode() override { backend.switch_to_graphics_mode(); }
    void switch_to_text_mode() override { backend.switch_to_text_mode(); }
    uint8_t* screen_memory() override { return backend.screen_memory(); }
    void screen_written() override {
        backend.screen_written();
        const bool black = std::all_of(backend.dac.begin(), backend.dac.end(), [](uint8_t c) { return c == 0; });
        if (!black) screen_written_in_colour = true;
    }
    void load_dac_entry(uint8_t i, uint8_t r, uint8_t g, uint8_t b) override {
        backend.load_dac_entry(i, r, g, b);
        if (on_first_palette_write) {
            on_first_palette_write();
            on_first_palette_write = nullptr;
        }
        // Palettes are loaded after a scene's set-up clears, so the first frame is judged on its own.
        back_buffer[0] = back_marker;
    }
    void frame_presented() override {
        backend.frame_presented();
        Frame f{};
        f.frame_counter = frame_counter;
        f.back_buffer_cleared = back_buffer[0] != back_marker;
        bool sentinel = false, other = false;
        for (uint16_t* plane : {zplane_left, zplane_right})
            for (int i = 0; i < zplane_cells; ++i) {
                sentinel |= plane[i] == z_sentinel;
                other |= plane[i] != zbuffer_clear_value && plane[i] != z_sentinel;
            }
        f.z_cleared = !sentinel;
        f.drawn = other;
        f.plasma_moved = plasma_phase_a != last_plasma;
        f.morphed =
            morph_position != last_morph[0] || morph_keyframe != last_morph[1] || morph_direction != last_morph[2];
        f.fade = fade_value;
        f.apex = current_vertices[2];
        std::copy_n(&backend.dac[3 * 255], 3, f.palette_255);
        frames.push_back(f);
        mark();
    }
    void mark() {
        back_buffer[0] = back_marker;
        std::fill_n(zplane_left, zplane_cells, z_sentinel);
        std::fill_n(zplane_right, zplane_cells, z_sentinel);
        last_plasma = plasma_phase_a;
        last_morph[0] = morph_position;
        last_morph[1] = morph_keyframe;
        last_morph[2] = morph_direction;
    }

    TestBackend& backend;
    std::vector<Frame> frames;
    bool screen_written_in_colour = false;
    void (*on_first_palette_write)() = nullptr;
    int16_t last_plasma = 0;
    int16_t last_morph[3] = {};
};

class SceneTest : public BuffersTest {
protected:
    void SetUp() override {
        BuffersTest::SetUp();
        platform.display = &probe;
        data_directory = dir;
        // A picture without transparent texels, so every pyramid frame draws.
        std::vector<uint8_t> picture(64000, 200);
        FILE* f = std::fopen((dir + "/brindlex.d00").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(picture.data(), 1, picture.size(), f);
        std::fclose(f);
        build_trig_tables();
        set_graphics_mode();
        probe.mark();
    }

    FrameProbe probe{backend};
    TempDir tmp{"scenes"};
    std::string dir = tmp.string();
};

Vertex expected_apex(int angle) {
    const float s = sin_table[angle], c = cos_table[angle];
    return {trunc16(double(c) * 10.0 - double(s) * 10.0), trunc16(double(s) * 10.0 + double(c) * 10.0), 0};
}

TEST_F(SceneTest, IntroTimeline) {
    run_intro_scene();
    ASSERT_EQ(probe.frames.size(), 315u);
    EXPECT_EQ(frame_counter, 315);
    EXPECT_EQ(fade_value, 240);
    EXPECT_FALSE(probe.screen_written_in_colour) << "the picture was on the screen with a visible palette";
    for (int i = 0; i < 315; ++i) {
        const Frame& f = probe.frames[i];
        SCOPED_TRACE("intro frame " + std::to_string(i));
        EXPECT_EQ(f.frame_counter, i + 1);
        const bool phase1 = i<intro_warp_until, phase2 = i> intro_shrink_after && i < intro_shrink_until;
        EXPECT_EQ(f.back_buffer_cleared, phase1);
        EXPECT_EQ(f.z_cleared, phase1 || phase2);
        EXPECT_EQ(f.drawn, phase1 || phase2);
        EXPECT_FALSE(f.plasma_moved);
        EXPECT_FALSE(f.morphed);
        if (phase1) {
            const Vertex want = expected_apex((10 * (i + 1)) % 360);
            EXPECT_EQ(f.apex.x, want.x);
            EXPECT_EQ(f.apex.y, want.y);
        }
        if (phase2) {
            EXPECT_EQ(f.fade, 2 * (i - 99));
        }
        // The blue palette's last entry.
        EXPECT_EQ(f.palette_255[0], 62);
        EXPECT_EQ(f.palette_255[2], 63);
    }
    // The 36th frame turns the apex to 0 degrees, the 100th to 280.
    EXPECT_EQ(probe.frames[35].apex.x, 10);
    EXPECT_EQ(probe.frames[35].apex.y, 10);
    EXPECT_EQ(probe.frames[99].apex.x, expected_apex(280).x);
    EXPECT_EQ(probe.frames[99].apex.y, expected_apex(280).y);
}

TEST_F(SceneTest, IntroEscapeOnlyCountsInThePhaseOne) {
    struct Case {
        int64_t escape_from_present;
        std::size_t frames;
        int32_t counter;
        uint8_t fade;
    };
    const Case cases[] = {
        {0, 1, 1001, 0}, {50, 51, 1001, 0}, {99, 100, 1001, 0}, {100, 315, 315, 240}, {250, 315, 315, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Esc from present " + std::to_string(c.escape_from_present));
        probe.frames.clear();
        backend.presents.clear();
        backend.timing.escape_at = c.escape_from_present;
        run_intro_scene();
        ASSERT_EQ(probe.frames.size(), c.frames);
        EXPECT_EQ(frame_counter, c.counter);
        EXPECT_EQ(fade_value, c.fade);
        // The frame that saw Esc is still drawn in full.
        const Frame& last_polled = probe.frames[std::min<std::size_t>(c.frames, 100) - 1];
        EXPECT_TRUE(last_polled.drawn);
        EXPECT_TRUE(last_polled.z_cleared);
    }
}

TEST_F(SceneTest, IntroEscapeInTheFirstFrameStillShowsIt) {
    backend.timing.escape_at = 0;
    run_intro_scene();
    ASSERT_EQ(probe.frames.size(), 1u);
    EXPECT_EQ(probe.frames[0].frame_counter, 1001);
    EXPECT_TRUE(probe.frames[0].drawn);
    EXPECT_EQ(probe.frames[0].apex.x, 8);  // angle 10
    EXPECT_EQ(probe.frames[0].apex.y, 11);
    EXPECT_TRUE(std::any_of(backend.vram.begin(), backend.vram.end(), [](uint8_t p) { return p != 0; }));
}

TEST_F(SceneTest, MainTimeline) {
    run_main_scene();
    ASSERT_EQ(probe.frames.size(), 2340u);
    EXPECT_EQ(frame_counter, 2340);
    int first_drawn = -1;
    for (int i = 0; i < 2340; ++i) {
        const Frame& f = probe.frames[i];
        SCOPED_TRACE("main frame " + std::to_string(i));
        EXPECT_EQ(f.frame_counter, i + 1);
        EXPECT_EQ(f.plasma_moved, i < plasma_until);
        EXPECT_EQ(f.back_buffer_cleared, i < trails_from);
        EXPECT_EQ(f.morphed, i < morph_pause_from || i > morph_pause_until);
        EXPECT_TRUE(f.z_cleared);
        if (i >= faces_until) {
            EXPECT_FALSE(f.drawn);
        }
        if (f.drawn && first_drawn < 0) first_drawn = i;
        // Entry 255 is not part of the fire palette.
        EXPECT_EQ(f.palette_255[0], 0);
    }
    // The object grows out of a point; from then on it is drawn in every frame up to 2219.
    ASSERT_GE(first_drawn, 0);
    EXPECT_LT(first_drawn, 20);
    for (int i = first_drawn; i < faces_until; ++i) ASSERT_TRUE(probe.frames[i].drawn) << "main frame " << i;
}

TEST_F(SceneTest, MainEscapeEndsTheSweep) {
    struct Case {
        int64_t escape_from_present;
        std::size_t frames;
    };
    // The first frame of a sweep, one in the middle, the last of a sweep, the first of the second sweep.
    const Case cases[] = {{0, 180}, {100, 180}, {179, 180}, {180, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Esc from present " + std::to_string(c.escape_from_present));
        probe.frames.clear();
        backend.presents.clear();
        backend.timing.escape_at = c.escape_from_present;
        probe.mark();
        run_main_scene();
        ASSERT_EQ(probe.frames.size(), c.frames);
        EXPECT_EQ(frame_counter, 3001);
        for (std::size_t i = static_cast<std::size_t>(c.escape_from_present); i < c.frames; ++i) {
            const Frame& f = probe.frames[i];
            SCOPED_TRACE("main frame " + std::to_string(i));
            EXPECT_EQ(f.frame_counter, 3001);
            EXPECT_FALSE(f.drawn);
            EXPECT_FALSE(f.plasma_moved);
            EXPECT_FALSE(f.back_buffer_cleared);
            EXPECT_TRUE(f.morphed);
            EXPECT_TRUE(f.z_cleared);
        }
    }
}

// Set at the main scene's first palette write, after its three clears.
std::vector<uint8_t> margin_at_fire_palette;
bool visible_clear_at_fire_palette = false;

void snapshot_after_main_clears() {
    margin_at_fire_palette.assign(back_buffer + screen_bytes, back_buffer + back_buffer_bytes);
    visible_clear_at_fire_palette =
        std::all_of(back_buffer, back_buffer + screen_bytes, [](uint8_t p) { return p == 0; }) &&
        std::all_of(screen, screen + screen_bytes, [](uint8_t p) { return p == 0; }) &&
        std::all_of(texture, texture + screen_bytes, [](uint8_t p) { return p == 0; });
}

TEST_F(SceneTest, TheMarginCarriesFromTheIntroIntoTheMainScene) {
    run_intro_scene();
    const std::vector<uint8_t> after_intro(back_buffer + screen_bytes, back_buffer + back_buffer_bytes);
    ASSERT_TRUE(std::any_of(after_intro.begin(), after_intro.end(), [](uint8_t p) { return p != 0; }))
        << "the intro's fire left nothing in the margin";
    probe.on_first_palette_write = snapshot_after_main_clears;
    // Esc from the main scene's first frame: nothing is drawn, so what shows comes from the margin.
    backend.timing.escape_at = 315;
    backend.keep_frames = true;  // from the main scene's first frame on
    run_main_scene();
    EXPECT_EQ(margin_at_fire_palette, after_intro);
    EXPECT_TRUE(visible_clear_at_fire_palette);
    ASSERT_EQ(backend.presents.size(), 315u + 180u);
    EXPECT_FALSE(probe.frames[315].drawn);
    const std::vector<uint8_t>& first = backend.kept_frames.at(0);
    EXPECT_TRUE(std::any_of(first.begin() + 199 * 320, first.end(), [](uint8_t p) { return p != 0; }))
        << "the blur did not read the margin back into the bottom row";
}

}  // namespace
