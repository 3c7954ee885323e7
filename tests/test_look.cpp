// The views of one moment, each against what it shows: the palette against the record's frame, the
// depth picture against the planes, the tracker's row against the tick grid, the chip against the
// DRO's writes, frame.png against the record's frame; and a run that took them records the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "backends/viewer/viewer_views.h"
#include "base/data_files.h"
#include "machine/moment.h"
#include "machine/run_sound.h"
#include "machine/virtual_clock.h"
#include "music/notes.h"
#include "run/core_views.h"
#include "run/look.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/core_fixture.h"
#include "support/dro_read.h"
#include "support/png_read.h"
#include "support/temp_dir.h"
#include "views/song_notation.h"
#include "views/views.h"

namespace fs = std::filesystem;

namespace {

// The child programs and the core in this process read the same data folder; otherwise their
// frames could not be compared.
const std::string oracle_data = std::string(FIXTURE_DIR) + "/oracle";
// Used for the recorded run, the looks and the in-process runs alike, since they are compared with
// one another frame by frame.
constexpr uint32_t seed = 4242;
// The child is started without a frame rate, so this has to equal the rate it records at, or the
// present numbers worked out here would name the wrong frame files.
constexpr uint64_t fps = 70;
// At 70 presents a second this is 4.5 s, which is why a look at 4.0 s expects no step to have been
// heard.
constexpr uint64_t intro_presents = 315;

std::string frame_name(uint64_t present) {
    // Room for the longest case exactly: 7 characters of folder, 20 digits of a 64-bit number, 4
    // of extension and the terminator make 32. Present 140 gives frames/000140.png.
    char name[32];
    std::snprintf(name, sizeof name, "frames/%06llu.png", static_cast<unsigned long long>(present));
    return name;
}

// The time goes on as whole milliseconds over 1000. Adding 0.5 rounds to the nearest one, so that
// 36.4, which a double cannot hold exactly, becomes 36400 and not 36399. Seconds must not be
// negative.
Moment at_seconds(double seconds) { return moment_at(static_cast<uint64_t>(seconds * 1000 + 0.5), 1000, fps); }

// The sample step k of the song is first heard from: steps fall on every fourth tick from the one
// after the music's start, which is the intro's last present.
uint64_t step_sample(uint64_t k) {
    VirtualClock clock;
    clock.fps = fps;
    // The division counts the ticks up to the intro's last present, and adding 1 picks the next
    // one, so a tick falling exactly on that present does not count as the first.
    const uint64_t first_tick = clock.frame_time(intro_presents) / clock.tick_time(1) + 1;
    // Step 0 sounds on the fourth tick, first_tick + 3, step 1 on first_tick + 7, and so on. The
    // tick's time is then turned into a sample number at the rate moments use.
    return clock.to_rate(clock.tick_time(first_tick + 4 * k + 3), moment_sample_rate);
}

// One record of the whole run, shared by the suite.
class Look : public CoreTest {
protected:
    // The run is recorded by a child process, so it leaves no trace in the core that the tests use
    // in this process. whole() may be called only after this has set whole_dir.
    static void SetUpTestSuite() {
        whole_dir = new TempDir("look-whole");
        const ChildResult r = run_program({BRINDLEX_BINARY, "--data", oracle_data, "--seed", std::to_string(seed),
                                           "--quiet", "--record", (*whole_dir / "out").string()});
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete whole_dir;
        whole_dir = nullptr;
    }
    void SetUp() override {
        CoreTest::SetUp();
        // Set after the base class's SetUp, so that the test data folder stands whatever that does
        // to the core's settings.
        data_directory = oracle_data;
    }
    static fs::path whole() { return *whole_dir / "out"; }
    // with_seed(0, seed) is also what whole_run_on gives its backend, which keeps looks and
    // in-process runs on the same show.
    static LookMoment look(const Moment& m) { return look_at(m, fps, -1, with_seed(0, seed)); }
    // A pointer, so that the folder goes when the suite is torn down and not at the end of the
    // process.
    static TempDir* whole_dir;
};
TempDir* Look::whole_dir = nullptr;

struct Scene {
    double seconds;
    const char* where;
};

// The intro's blue picture, its pyramid on fire while the palette fades, the fire alone; the main scene
// under the plasma, with trails, and after its last faces.
constexpr std::array<Scene, 7> scenes = {{
    {0.0, "the intro's first present"},
    {0.5, "the warp"},
    {2.0, "the shrinking pyramid"},
    {4.0, "the fire alone"},
    {10.0, "the main scene's plasma"},
    {20.0, "the trails"},
    {36.4, "the blur after the last faces"},
}};

TEST_F(Look, PaletteSwatchesAreTheRecordedFramesPalette) {
    for (const Scene& s : scenes) {
        SCOPED_TRACE(std::string(s.where) + " at " + std::to_string(s.seconds) + " s");
        const Moment m = at_seconds(s.seconds);
        // The local variable hides the method of the same name already in its own initializer,
        // hence this->.
        const LookMoment look = this->look(m);
        // A moment in the credits has no scene picture, so the rest of the loop body makes sense
        // only when this holds.
        ASSERT_TRUE(look.scenes);
        // Guards the comparisons below: the frame file is chosen by m.present, so the picture has
        // to be of that same present.
        EXPECT_EQ(look.scene.present, m.present);
        const IndexedPng frame = read_indexed_png((whole() / frame_name(m.present)).string());
        ASSERT_EQ(frame.palette.size(), 256u);
        const RgbImage palette = palette_view(look.scene.dac);
        ASSERT_EQ(palette.width, 16 * palette_swatch);
        ASSERT_EQ(palette.height, 16 * palette_swatch);
        for (int i = 0; i < 256; ++i) {
            const png_color want = frame.palette[static_cast<std::size_t>(i)];
            // Every pixel of the swatch, so that a swatch one off in row or column is caught.
            for (int y = 0; y < palette_swatch; ++y)
                for (int x = 0; x < palette_swatch; ++x) {
                    // Entries run along rows of 16: entry 35 is in column 35 % 16 = 3 and row 35 /
                    // 16 = 2, its top left pixel at (3 * palette_swatch, 2 * palette_swatch).
                    const uint8_t* got = palette.at(i % 16 * palette_swatch + x, i / 16 * palette_swatch + y);
                    ASSERT_TRUE(got[0] == want.red && got[1] == want.green && got[2] == want.blue)
                        << "entry " << i << " at " << x << "," << y;
                }
        }
        // The frame itself: its pixels are the record's.
        ASSERT_EQ(frame.pixels.size(), look.scene.screen.size());
        // These are palette indices, not colours, so a wrong index is caught even where two
        // entries have the same colour.
        EXPECT_TRUE(std::equal(frame.pixels.begin(), frame.pixels.end(), look.scene.screen.begin()));
    }
}

TEST_F(Look, DepthPictureIsThePlanes) {
    for (const double seconds : {0.5, 2.0, 10.0}) {
        SCOPED_TRACE(std::to_string(seconds) + " s");
        const LookMoment look = this->look(at_seconds(seconds));
        ASSERT_TRUE(look.scenes);
        const ScenePicture& scene = look.scene;
        ASSERT_EQ(scene.depth_left.size(), static_cast<std::size_t>(depth_plane_cells));
        // Each bound starts at the other end of the range, so the first written depth replaces
        // both. Cleared cells are left out, or farthest would become the cleared value and squeeze
        // the real depths into a few greys.
        uint16_t nearest = depth_cleared, farthest = 0;
        int written = 0;
        // One range is taken over both planes, since the view shades them on a common scale; a
        // range for each would show a jump in grey where the planes meet on screen.
        for (const auto* plane : {&scene.depth_left, &scene.depth_right})
            for (uint16_t d : *plane)
                if (d != depth_cleared) {
                    ++written;
                    nearest = std::min(nearest, d);
                    farthest = std::max(farthest, d);
                }
        ASSERT_GT(written, 0) << "a frame with faces drawn leaves depths";
        const RgbImage depth = depth_view(scene);
        const auto grey = [&](uint16_t d) { return depth_grey(d, nearest, farthest); };
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                const auto& plane = x < depth_left_columns ? scene.depth_left : scene.depth_right;
                // The cell number wraps at 32768, so lower rows share cells with upper ones: row
                // 102, column 127 is cell 32767, and column 128 next to it is cell 0 again. The
                // formula is written out here instead of calling depth_cell, to check the view
                // independently.
                const uint16_t d = plane[static_cast<std::size_t>((320 * y + x) % 32768)];
                ASSERT_EQ(depth.at(x, y)[0], grey(d)) << x << "," << y;
            }
        for (int p = 0; p < 2; ++p) {
            const auto& plane = p == 0 ? scene.depth_left : scene.depth_right;
            // Below the screen picture the planes are drawn cell by cell, 320 to a row and without
            // the wrapped addressing, the right one under the left with a gap between.
            const int top = depth_planes_top + p * (depth_rows_per_plane + depth_gap_rows);
            for (int cell = 0; cell < depth_plane_cells; ++cell)
                ASSERT_EQ(depth.at(cell % 320, top + cell / 320)[1], grey(plane[static_cast<std::size_t>(cell)]))
                    << "plane " << p << " cell " << cell;
        }
    }
}

// The values fit 255 - 191 * (depth - nearest) / (farthest - nearest) with the division truncated.
// Depth 600 in 500 to 700 gives 191 * 100 / 200 = 95, so 160; depth 501 gives 0, so still 255.
// When nearest equals farthest the span is zero and the answer has to be 255 without dividing.
// Depths of 65000 and above count as cleared and give 0.
TEST(DepthGrey, NearestWhiteFarthestQuarterClearedBlack) {
    struct Case {
        uint16_t depth, nearest, farthest;
        uint8_t grey;
    };
    const Case cases[] = {
        {500, 500, 700, 255}, {700, 500, 700, 64},  {600, 500, 700, 160},       {501, 500, 700, 255},
        {699, 500, 700, 65},  {65000, 500, 700, 0}, {64999, 64999, 64999, 255}, {65001, 500, 700, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(depth_grey(c.depth, c.nearest, c.farthest), c.grey) << c.depth;
}

TEST_F(Look, TrackerMarksTheStepLastHeard) {
    struct Case {
        uint64_t sample;
        // -1 stands for no step heard yet.
        int heard;
    };
    // Before the music, on a step's first sample and one before it, mid-song, past the half, in the credits.
    const Case cases[] = {
        {at_seconds(4.0).sample, -1}, {step_sample(0) - 1, -1},       {step_sample(0), 0},     {step_sample(1) - 1, 0},
        {step_sample(1), 1},          {step_sample(100) + 5000, 100}, {step_sample(130), 130}, {step_sample(190), 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sample " + std::to_string(c.sample));
        const LookMoment look = this->look(moment_at_sample(c.sample, fps));
        EXPECT_EQ(look.song.heard_step, c.heard);
        const std::string text = tracker_view(look.song);
        char row[8];
        // The row is matched from its line break, so that a number elsewhere in the text cannot
        // pass for it. Line break, marker, two spaces, three digits and the terminator fill the 8
        // bytes. For -1 the format gives "-01", which must not be found.
        std::snprintf(row, sizeof row, "\n>  %03d", c.heard);
        EXPECT_EQ(text.find(row) != std::string::npos, c.heard >= 0) << text.substr(0, 200);
        // The search above shows that the right row is marked; the count shows that no other is.
        // It relies on the view using this character for nothing but the marker.
        EXPECT_EQ(std::count(text.begin(), text.end(), '>'), c.heard >= 0 ? 1 : 0);
    }
}

// The chip's key, block and F-number of each channel as the DRO's last writes before the moment left
// them, and the heard row's notes sounding on the chip.
TEST_F(Look, ChipIsTheDrosWritesAndPlaysTheHeardRow) {
    const Dro dro = decode_dro(read_file(whole() / "music.dro"));
    ASSERT_TRUE(dro.ok);
    for (const uint64_t k : {0, 5, 64, 127, 128, 200}) {
        // Half a step after step k: no write within milliseconds of the moment.
        const uint64_t sample = step_sample(k) + 5000;
        SCOPED_TRACE("step " + std::to_string(k));
        const LookMoment look = this->look(moment_at_sample(sample, fps));
        // The DRO's times are in milliseconds, so the sample is brought to that unit, rounded
        // down.
        const uint64_t ms = sample * 1000 / moment_sample_rate;
        // A channel whose registers were not written before the moment stays at 0, and the chip is
        // expected to show the same.
        std::array<uint8_t, 9> low{}, high{};
        for (const Write& w : dro.writes) {
            // The writes are in time order, so the first later one ends the replay, and an earlier
            // write to the same register is overwritten by a later one.
            if (w.ms > ms) break;
            if (w.reg >= 0xA0 && w.reg <= 0xA8) low[w.reg - 0xA0] = w.value;
            if (w.reg >= 0xB0 && w.reg <= 0xB8) high[w.reg - 0xB0] = w.value;
        }
        ASSERT_EQ(look.song.heard_step, static_cast<int>(k));
        // Song channel n, at index n - 1 in steps, plays on the chip's voice n; voices 0 and 8 are
        // not compared.
        for (int ch = 1; ch <= 7; ++ch) {
            const Opl2Voice& v = look.chip.voices[static_cast<std::size_t>(ch)];
            // An OPL2 channel keeps the low 8 bits of its F-number in A0 to A8. B0 to B8 hold the
            // top 2 bits, then the block in bits 2 to 4 and key-on in bit 5. A low byte of 0x6B
            // with a high byte of 0x31 means F-number 0x16B = 363, block 4, key on.
            EXPECT_EQ(v.fnumber, ((high[ch] & 3) << 8) | low[ch]) << "channel " << ch;
            EXPECT_EQ(v.block, (high[ch] >> 2) & 7) << "channel " << ch;
            EXPECT_EQ(v.carrier.key_on, (high[ch] & 0x20) != 0) << "channel " << ch;
            // Each step is a pair of bytes, block then note, so step k starts at 2 * k.
            const uint8_t block = look.song.steps[ch - 1][2 * k], note = look.song.steps[ch - 1][2 * k + 1];
            // A hold names no new pitch to look up, and its value must not be used as an index
            // into fnumber_table.
            if (note < note_hold) {
                EXPECT_EQ(v.fnumber, fnumber_table[note]) << "channel " << ch;
                EXPECT_EQ(chip_pitch(v.block, v.fnumber), 12 * block + note + 1) << "channel " << ch;
                EXPECT_NE(chip_view(look.chip).find(pitch_text(12 * block + note + 1)), std::string::npos);
            }
        }
    }
}

// Note 0 of the table is a C sharp, hence the + 1: block 4, note 0 is 49, written C#4. The twelfth
// note of the same block is 48 + 11 + 1 = 60, already the C of the next octave, C-5. An F-number
// of 0 has no pitch and gives -1.
TEST(ChipPitch, EveryNoteOfTheTableInEveryBlock) {
    for (uint8_t block = 0; block <= 7; ++block)
        for (uint8_t note = 0; note < 12; ++note)
            EXPECT_EQ(chip_pitch(block, fnumber_table[note]), 12 * block + note + 1) << int{block} << "/" << int{note};
    EXPECT_EQ(chip_pitch(4, 0), -1);
    EXPECT_EQ(pitch_text(49), "C#4");
    EXPECT_EQ(pitch_text(60), "C-5");
}

TEST(TextureView, TexelUVAtColumnURowVInTheDacsColours) {
    ScenePicture scene;
    scene.texture.resize(texture_side * texture_side);
    // Doubling v makes the pattern lopsided, so swapping u and v shows: texel (1, 0) holds 1 but
    // (0, 1) holds 2. The cast keeps the low 8 bits, as v << 1 reaches 510.
    for (int v = 0; v < texture_side; ++v)
        for (int u = 0; u < texture_side; ++u)
            scene.texture[static_cast<std::size_t>(256 * v + u)] = static_cast<uint8_t>(u ^ (v << 1));
    // Entry i: red i / 4, green 63 - i / 4, blue i % 64, all 6-bit.
    for (int i = 0; i < 256; ++i) {
        // All 256 entries differ: red separates groups of four and blue tells the four apart, so a
        // wrong index cannot give the right colour. Entry 46 is red 11, green 52, blue 46. Each
        // component stays within 0 to 63.
        scene.dac[static_cast<std::size_t>(3 * i)] = static_cast<uint8_t>(i / 4);
        scene.dac[static_cast<std::size_t>(3 * i + 1)] = static_cast<uint8_t>(63 - i / 4);
        scene.dac[static_cast<std::size_t>(3 * i + 2)] = static_cast<uint8_t>(i % 64);
    }
    const RgbImage image = texture_view(scene);
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 256);
    struct Case {
        int u, v;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {255, 0}, {0, 255}, {255, 255}, {254, 255}, {255, 254}, {100, 37}};
    for (const Case& c : cases) {
        const uint8_t index = scene.texture[static_cast<std::size_t>(256 * c.v + c.u)];
        const uint8_t* got = image.at(c.u, c.v);
        // The DAC's 6-bit components have to be widened for the image, so the expected bytes go
        // through the same conversion.
        EXPECT_EQ(got[0], vga_component_to_8bit(static_cast<uint8_t>(index / 4))) << c.u << "," << c.v;
        EXPECT_EQ(got[1], vga_component_to_8bit(static_cast<uint8_t>(63 - index / 4))) << c.u << "," << c.v;
        EXPECT_EQ(got[2], vga_component_to_8bit(static_cast<uint8_t>(index % 64))) << c.u << "," << c.v;
    }
}

TEST(TrackerView, EveryStepARowAndNoneMarkedBeforeTheFirst) {
    SongPicture song;
    // Every cell starts as a hold, which prints as dots; the two cells set afterwards are then the
    // only ones with other text, and a value in the wrong row or column is noticed.
    for (auto& channel : song.steps)
        for (int s = 0; s < song_view_steps; ++s) {
            channel[static_cast<std::size_t>(2 * s)] = 0;
            channel[static_cast<std::size_t>(2 * s + 1)] = notation_hold_note;
        }
    song.steps[0][0] = 4;  // step 0, channel 1: C#4
    song.steps[0][1] = 0;
    // An off is told by its block byte; the note byte beside it is 0, which on its own would be a
    // playable note.
    song.steps[6][2 * 255] = notation_off_block;  // step 255, channel 7: off
    song.steps[6][2 * 255 + 1] = 0;
    // The values take in no step, both ends of the song and both sides of the change of half at
    // 128.
    for (const int heard : {-1, 0, 127, 128, 255}) {
        song.heard_step = heard;
        const std::string text = tracker_view(song);
        // Three lines besides the 256 rows, whether or not a step has been heard, so the text
        // keeps its height as the song plays.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + song_view_steps) << heard;
        // The unmarked row begins with a blank in the marker's place, so the columns do not shift
        // when a row is marked.
        EXPECT_NE(text.find(heard == 0 ? ">  000  C#4  ...  ...  ...  ...  ...  ...\n"
                                       : "   000  C#4  ...  ...  ...  ...  ...  ...\n"),
                  std::string::npos)
            << heard;
        // Searched without its first characters, because this row carries the marker when heard is
        // 255.
        EXPECT_NE(text.find("255  ...  ...  ...  ...  ...  ...  off\n"), std::string::npos) << heard;
        const std::string first_line = heard < 0 ? "no step heard yet\n"
                                                 : "heard: step " + std::to_string(heard) + " of 256 (" +
                                                       (heard < 128 ? "first" : "second") + " half)\n";
        EXPECT_EQ(text.substr(0, first_line.size()), first_line);
    }
}

TEST(MeshView, EdgesBehindANearerDepthAreHidden) {
    ScenePicture scene;
    scene.depth_left.assign(depth_plane_cells, depth_cleared);
    scene.depth_right.assign(depth_plane_cells, depth_cleared);
    // A nearer patch at depth 100 over columns 40-59 of row 50.
    for (int x = 40; x < 60; ++x) scene.depth_left[static_cast<std::size_t>(depth_cell(x, 50))] = 100;
    scene.shape = DrawnShape::pyramid;
    struct Case {
        int16_t depth;
        bool seen;
    };
    // Within the rasterizer's rounding of the patch's own depth, and one past it.
    const Case cases[] = {{90, true}, {102, true}, {103, false}, {500, false}};
    for (const Case& c : cases) {
        // The third corner repeats the first, which flattens the triangle to one line along row 50
        // from column 20 to 80, crossing the patch and running on past it on both sides.
        scene.faces = {ProjectedFace{{{20, 50, c.depth}, {80, 50, c.depth}, {20, 50, c.depth}}}};
        const RgbImage mesh = mesh_view(scene);
        // Column 50 lies on the patch and column 30 off it. A hidden stretch is drawn dimmer,
        // green 160 against 255, and not left out; the part off the patch has to stay bright at
        // each depth, so hiding is decided pixel by pixel and not for the whole edge.
        const uint8_t* inside = mesh.at(50, 50);
        const uint8_t* outside = mesh.at(30, 50);
        EXPECT_EQ(inside[1], c.seen ? 255 : 160) << "depth " << c.depth;
        EXPECT_EQ(outside[1], 255) << "depth " << c.depth;
    }
}

// A whole run of the seed on `backend`, its presents and chip writes; the core left at its start.
std::pair<std::vector<PresentRecord>, std::vector<ChipWrite>> whole_run_on(TestBackend& backend) {
    // The seed has to be in place before the run starts, since the whole show follows from it.
    backend.seconds = with_seed(0, seed);
    backend.attach();
    run_demo();
    backend.attachment.reset();
    reset_core_state();
    // Set again after the reset, so that the next run finds its data whatever the reset leaves in
    // the setting.
    data_directory = oracle_data;
    return std::make_pair(backend.presents, backend.chip_writes);
}

// The core as it was: a run after the views were taken records what one before them did.
TEST_F(Look, TakingTheViewsChangesNoRun) {
    const auto whole_run = [] {
        // A new backend for each run, so that its lists of presents and chip writes start empty.
        TestBackend backend;
        return whole_run_on(backend);
    };
    const auto before = whole_run();
    // The looks stand between two otherwise equal runs: state they left behind in the core would
    // show as a difference in the second one.
    for (const double seconds : {2.0, 20.0}) look(at_seconds(seconds));
    const auto after = whole_run();
    // The lengths must agree before the loop, which indexes both lists by the first one's size.
    ASSERT_EQ(before.first.size(), after.first.size());
    for (std::size_t i = 0; i < before.first.size(); ++i) {
        EXPECT_EQ(before.first[i].screen_crc, after.first[i].screen_crc) << "present " << i;
        EXPECT_EQ(before.first[i].palette_crc, after.first[i].palette_crc) << "present " << i;
    }
    ASSERT_EQ(before.second.size(), after.second.size());
    for (std::size_t i = 0; i < before.second.size(); ++i) {
        EXPECT_EQ(before.second[i].reg, after.second[i].reg);
        EXPECT_EQ(before.second[i].value, after.second[i].value);
        EXPECT_EQ(before.second[i].time, after.second[i].time);
    }
}

// A viewer's run: the test backend with the window's part of the views, every view open, each tick
// noted at its sample as the window's sound notes it and the scenes taken at every present.
struct ViewingBackend final : TestBackend {
    // The tick handler is a plain function without an object, so noted_tick finds its backend
    // through this pointer. It has to be set before a run starts, and one viewing run can be under
    // way at a time.
    static ViewingBackend* self;
    static TickHandler core_tick;
    CoreViews core;
    // Holds a pointer to core, so core is declared first: it is then built before the views and
    // destroyed after them.
    ViewerViews views{&core};
    std::vector<ScenePicture> scenes;  // of the presents asked for
    // The numbers of the presents whose scenes are kept; to be filled before the run.
    std::vector<uint64_t> keep;
    // The steps heard at a device's lags behind the sound rendered, at each present.
    struct Heard {
        uint64_t sample;
        int step;
    };
    std::vector<Heard> heard;

    static void noted_tick() {
        // The core's tick comes first, so that the note describes the song as this tick left it.
        core_tick();
        self->views.note_tick(sample_at(self->clock, self->clock.now));
    }
    void install(TickHandler handler) override {
        // The core's handler is put aside and the base class gets the wrapper, so ticks keep the
        // base class's timing and pass through noted_tick on the way.
        core_tick = handler;
        TestBackend::install(&noted_tick);
    }
    void vga_changed(VgaChange change) override {
        if (change == VgaChange::frame_presented) {
            // The views take the frame from vram and dac before the base class handles the change,
            // and left_present follows after it. The scene is kept in between, while it is the one
            // of this present.
            views.at_present(clock.presents, vram, dac);
            if (std::find(keep.begin(), keep.end(), clock.presents) != keep.end()) scenes.push_back(views.scene());
        }
        TestBackend::vga_changed(change);
        if (change != VgaChange::frame_presented) return;
        views.left_present();
        // Read after the base class's call, so that it includes any time which passes there.
        const uint64_t rendered = sample_at(clock, clock.now);
        for (const uint64_t lag : {uint64_t{0}, uint64_t{1}, uint64_t{1024}, uint64_t{4000}}) {
            // The numbers are unsigned: with 500 samples rendered, a lag of 1024 would wrap to a
            // huge sample number.
            if (rendered < lag) continue;
            // Within a present the samples asked for go backwards: for 10000 rendered they are
            // 10000, 9999, 8976 and 6000. The views therefore have to answer for steps already
            // passed and not just for the newest.
            views.hear(rendered - lag);
            heard.push_back({rendered - lag, views.song().heard_step});
        }
    }
};
ViewingBackend* ViewingBackend::self = nullptr;
TickHandler ViewingBackend::core_tick = nullptr;

// With every view open the run records what it does without them; the tracker's step at each sample
// heard behind the sound is the record's step there; the scenes at a present are --look's of it.
TEST_F(Look, AViewersRunWithEveryViewOpenRecordsTheSameAndHearsTheRecordsSteps) {
    const auto run_of = [](ViewingBackend* viewing) {
        TestBackend plain;
        return whole_run_on(viewing ? *viewing : plain);
    };
    const auto without = run_of(nullptr);
    ViewingBackend viewing;
    // noted_tick goes through this pointer at the first tick, so it has to be set before run_of.
    ViewingBackend::self = &viewing;
    for (const MachineView view : machine_views) viewing.views.toggle(view, false);
    // These are 2.0 s and 20.0 s at 70 presents a second, the times looked at in the last loop.
    viewing.keep = {140, 1400};
    const auto with = run_of(&viewing);
    ASSERT_EQ(with.first.size(), without.first.size());
    for (std::size_t i = 0; i < with.first.size(); ++i) {
        EXPECT_EQ(with.first[i].screen_crc, without.first[i].screen_crc) << "present " << i;
        EXPECT_EQ(with.first[i].palette_crc, without.first[i].palette_crc) << "present " << i;
    }
    ASSERT_EQ(with.second.size(), without.second.size());
    for (std::size_t i = 0; i < with.second.size(); ++i)
        EXPECT_TRUE(with.second[i].reg == without.second[i].reg && with.second[i].value == without.second[i].value &&
                    with.second[i].time == without.second[i].time)
            << "write " << i;
    // The music's first 200 steps, before the credits' wait can end it.
    std::size_t checked = 0;
    for (const ViewingBackend::Heard& h : viewing.heard) {
        if (h.sample >= step_sample(200)) break;
        // The step is worked out afresh from the tick grid: the last one whose first sample is not
        // after the one heard, or -1 before the music.
        int expected = -1;
        while (expected + 1 < 200 && step_sample(static_cast<uint64_t>(expected + 1)) <= h.sample) ++expected;
        EXPECT_EQ(h.step, expected) << "sample " << h.sample;
        ++checked;
    }
    // Keeps the loop above from passing because it compared little or nothing; each present adds
    // up to four samples.
    EXPECT_GT(checked, 4000u);
    // Both scenes must be there before they are taken by index below.
    ASSERT_EQ(viewing.scenes.size(), 2u);
    for (const auto& [scene, seconds] : {std::pair{viewing.scenes[0], 2.0}, std::pair{viewing.scenes[1], 20.0}}) {
        const LookMoment look = this->look(at_seconds(seconds));
        ASSERT_TRUE(look.scenes);
        EXPECT_EQ(scene.present, look.scene.present);
        EXPECT_EQ(mesh_caption(scene), mesh_caption(look.scene)) << seconds;
        EXPECT_EQ(palette_view(scene.dac).rgb, palette_view(look.scene.dac).rgb) << seconds;
        EXPECT_EQ(depth_view(scene).rgb, depth_view(look.scene).rgb) << seconds;
        EXPECT_EQ(mesh_view(scene).rgb, mesh_view(look.scene).rgb) << seconds;
        EXPECT_EQ(scene.screen, look.scene.screen) << seconds;
    }
}

ChildResult look_program(const std::string& seconds, const fs::path& out, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {BRINDLEX_BINARY,      "--data", oracle_data, "--seed",
                                     std::to_string(seed), "--look", seconds,     out.string()};
    // The extra options come last, after a command line that is complete without them, so a case
    // can add one without repeating the rest.
    argv.insert(argv.end(), more.begin(), more.end());
    return run_program(argv);
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order, so the names are sorted to compare with a list; the
    // expected lists are written in sorted order for that reason.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Look, FramePngIsTheRecordsFrameByteForByte) {
    const std::vector<std::string> all = {"chip.txt",    "depth.png",   "frame.png",  "mesh.png",
                                          "palette.png", "texture.png", "tracker.txt"};
    for (const char* seconds : {"0", "2.5", "20"}) {
        SCOPED_TRACE(std::string("--look ") + seconds);
        const TempDir dir("look");
        const ChildResult r = look_program(seconds, dir / "out");
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
        // The whole listing is compared, so an extra file fails as well as a missing one.
        EXPECT_EQ(names_in(dir / "out"), all);
        const Moment m = at_seconds(std::stod(seconds));
        // Comparing the files' bytes covers the palette and the PNG encoding along with the
        // pixels. For 2.5 s the frame is present 175.
        EXPECT_EQ(read_file_bytes(dir / "out" / "frame.png"), read_file_bytes(whole() / frame_name(m.present)));
        // Again: the same bytes.
        const ChildResult again = look_program(seconds, dir / "again");
        ASSERT_TRUE(again.exited && again.status == 0) << again.err;
        for (const std::string& name : all)
            EXPECT_EQ(read_file_bytes(dir / "out" / name), read_file_bytes(dir / "again" / name)) << name;
    }
}

// At 45.25 s the run is still going but the scenes are over. That is no failure: the status is 0,
// the pictures are left out, and a message says why.
TEST_F(Look, TheCreditsHaveTheChipAndTheTrackerAlone) {
    const TempDir dir("look");
    const ChildResult r = look_program("45.25", dir / "out");
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"chip.txt", "tracker.txt"}));
    EXPECT_NE(r.err.find("after the scenes' last frame"), std::string::npos) << r.err;
}

TEST_F(Look, RefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> more;
        const char* seconds;
        bool folder_exists;
        const char* message;
    };
    const Case cases[] = {
        {{}, "500", false, "option --look: 500 s is past the end of the run ("},
        // Esc from frame 10 ends the run in its fourth second.
        {{"--escape-at", "10"}, "20", false, "option --look: 20 s is past the end of the run (3."},
        {{}, "10", true, "already exists"},
        {{"--record", "elsewhere"}, "10", false, "drop --record"},
        {{"--video"}, "10", false, "option --video needs --record OUT"},
        {{"--fps", "0"}, "10", false, "--look needs at least 1 frame per second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case has its own parent folder, so its listing at the end shows just what this run
        // left.
        const TempDir dir("look");
        const fs::path out = dir / "out";
        if (c.folder_exists) {
            fs::create_directory(out);
            std::FILE* mine = std::fopen((out / "mine.txt").c_str(), "w");
            ASSERT_NE(mine, nullptr);
            std::fputs("mine", mine);
            std::fclose(mine);
        }
        const ChildResult r = look_program(c.seconds, out, c.more);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        // Part of the message is enough, so the run's exact length is not fixed here: the Esc case
        // ends at "(3." and accepts any time in the fourth second.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refusal must leave the disk as it was: a folder that was there keeps its one file, and
        // one that was not is not created.
        if (c.folder_exists)
            EXPECT_EQ(names_in(out), std::vector<std::string>{"mine.txt"});
        else
            EXPECT_FALSE(fs::exists(out));
        // The parent is listed too, so that a half-made or temporary folder beside the output
        // would be noticed.
        EXPECT_EQ(names_in(dir.path()), c.folder_exists ? std::vector<std::string>{"out"} : std::vector<std::string>{});
    }
}

}  // namespace
