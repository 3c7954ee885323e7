// makepicture: our own picture, and PNGs converted onto the blue ramp.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "base/data_files.h"
#include "run/core_state.h"
#include "run/run.h"
#include "screen/palette.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/not_a_file.h"
#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/tool_output.h"
#include "tools/picture/picture.h"

namespace {

namespace fs = std::filesystem;

const std::string tool = MAKEPICTURE_BINARY;

// Fixture for tests that run makepicture as a program and look at its exit status, its two output
// streams and the files it leaves. Inputs and outputs are placed in dir.
class PictureToolTest : public ::testing::Test {
protected:
    // Without the binary, each run would fail in a way that looks like the tool's fault. A fatal
    // failure in SetUp keeps the test's body from running.
    void SetUp() override { ASSERT_TRUE(fs::exists(tool)) << tool << " is not built"; }

    // A grey + alpha PNG, rows from the top.
    void write_png(const fs::path& path, int w, int h, const std::vector<uint8_t>& ga) {
        // libpng's simplified interface needs the struct zeroed and its version set before the
        // call. ga holds two bytes a pixel, grey then alpha, so 2 * w * h in total. The helper
        // returns void because ASSERT_TRUE requires that.
        png_image png;
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(w);
        png.height = static_cast<png_uint_32>(h);
        png.format = PNG_FORMAT_GA;
        ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, ga.data(), 0, nullptr)) << png.message;
    }

    // Must stand before dir, which is initialised from its path.
    TempDir tmp{"makepicture"};
    const fs::path dir = tmp.path();
};

// Without an input the tool draws its own picture. Comparing it with the shipped file ties the two
// together: a change to the drawing needs a new data/brindlex.d00 as well.
TEST_F(PictureToolTest, OurPictureIsTheShippedOneAndFitsThePyramid) {
    const fs::path out = dir / "ours.d00";
    const ChildResult r = run_program({tool, "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> picture = read_file(out);
    // 320 x 200 texels of one byte each, with no header, which is why texel (x, y) is found at 320
    // * y + x.
    ASSERT_EQ(picture.size(), 64000u);
    EXPECT_EQ(picture, read_file(fs::path(SOURCE_DIR) / "data" / "brindlex.d00"))
        << "data/brindlex.d00 is not what makepicture draws";
    // The part the pyramid shows: texture columns 0..170, rows 0..90.
    int bright = 0, lowest = 255, highest = 0;
    // Both bounds are inclusive, so 171 x 91 = 15561 texels are looked at.
    for (int y = 0; y <= 90; ++y)
        for (int x = 0; x <= 170; ++x) {
            const uint8_t p = picture[static_cast<std::size_t>(320 * y + x)];
            ASSERT_NE(p, 0) << "transparent texel at (" << x << ", " << y << ")";
            bright += p >= 200;
            lowest = std::min<int>(lowest, p);
            highest = std::max<int>(highest, p);
        }
    // The part has to span nearly the whole ramp, from 10 or darker up to 255.
    EXPECT_LE(lowest, 10);
    EXPECT_EQ(highest, 255);
    // 171 * 91 / 10 is 1556 in whole numbers, so more than about a tenth of the part has to be at
    // 200 or above.
    EXPECT_GT(bright, 171 * 91 / 10) << "too little bright detail";
    // The loop looked for transparent texels in the shown part; this extends it to the whole
    // picture.
    EXPECT_EQ(std::count(picture.begin(), picture.end(), 0), 0);
}

// An opaque grey keeps its number as its index, except that 0 becomes 1, because index 0 means
// transparent. Alpha is a switch and not a blend: 200 at alpha 128 gives 200, and at 127 gives 0.
// White at alpha 127 gives 0 too.
TEST_F(PictureToolTest, GreyLevelsBecomeTheBlueRampAndTransparencyBecomesZero) {
    // Five columns and two rows, each stretched over a 64 x 100 block.
    const std::vector<uint8_t> ga = {
        0,  255, 255, 255, 128, 255, 77,  0,   200, 128,  // top row: black, white, mid grey, transparent, half opaque
        64, 255, 192, 255, 1,   255, 255, 127, 200, 127,  // bottom row: ..., and just short of half
    };
    const fs::path in = dir / "in.png", out = dir / "out.d00";
    write_png(in, 5, 2, ga);
    const ChildResult r = run_program({tool, in.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> picture = read_file(out);
    ASSERT_EQ(picture.size(), 64000u);
    const uint8_t want[2][5] = {{1, 255, 128, 0, 200}, {64, 192, 1, 0, 0}};
    // y / 100 and x / 64 lead back to the source pixel. The edges between blocks must be sharp:
    // texel (63, 0) is still 1, from the black pixel, and (64, 0) is already 255, from the white
    // one.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(picture[static_cast<std::size_t>(320 * y + x)], want[y / 100][x / 64])
                << "(" << x << ", " << y << ")";
}

TEST_F(PictureToolTest, PyramidPutsTheImageUprightWhereThePyramidShowsIt) {
    // White above grey, in several shapes: each scaled to fit 171 x 91 with its shape kept, centred, black
    // around it; on the pyramid texture row 90 is at the top.
    const struct {
        // The fit is the largest size of the image's shape inside 171 x 91, rounded to whole
        // texels. 4 x 2 is limited by its width: 171 * 2 / 4 = 85.5 gives 86 rows, with (91 - 86)
        // / 2 = 2 above. 2 x 4 is limited by its height: 91 * 2 / 4 = 45.5 gives 46 columns,
        // starting at (171 - 46) / 2 = 62. The strip's 1.71 rows become 2.
        int w, h;
        int x, y, fit_w, fit_h;  // where it goes, counted from the top left as it appears
    } cases[] = {
        {342, 182, 0, 0, 171, 91},  // the part's own shape
        {4, 2, 0, 2, 171, 86},      // wide: bars above and below
        {2, 4, 62, 0, 46, 91},      // tall: bars left and right
        {2, 2, 40, 0, 91, 91},      // square
        {1000, 10, 0, 44, 171, 2},  // a strip
    };
    const fs::path in = dir / "in.png", out = dir / "out.d00";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        std::vector<uint8_t> ga;
        // The heights in the table are even, so white and grey get the same number of rows.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) ga.insert(ga.end(), {static_cast<uint8_t>(y < c.h / 2 ? 255 : 128), 255});
        write_png(in, c.w, c.h, ga);
        const ChildResult r = run_program({tool, "--pyramid", in.string(), "-o", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> picture = read_file(out);
        ASSERT_EQ(picture.size(), 64000u);
        for (int y = 0; y <= 90; ++y)
            for (int x = 0; x <= 170; ++x) {
                // Texture row 90 is the visible top, so 90 - y counts downwards from there. For
                // the 4 x 2 image, row 88 gives sy = 90 - 88 - 2 = 0, its first row, and rows 89
                // and 90 are the bar above it.
                const int sx = x - c.x, sy = 90 - y - c.y;  // inside the fitted image, from its top
                const bool inside = sx >= 0 && sx < c.fit_w && sy >= 0 && sy < c.fit_h;
                // In an odd height the middle row takes from both halves.
                if (inside && c.fit_h % 2 == 1 && sy == c.fit_h / 2) continue;
                // The black around the image is index 1, the opaque black, and not the transparent
                // 0. With fit_h 86, sy 42 is the last white row, as 84 < 86, and sy 43 the first
                // grey one.
                const int want = !inside ? 1 : 2 * sy < c.fit_h ? 255 : 128;
                ASSERT_EQ(picture[static_cast<std::size_t>(320 * y + x)], want) << "texel (" << x << ", " << y << ")";
            }
        // Outside it, the plain stretch: white on the upper half of the picture.
        EXPECT_EQ(picture[320 * 10 + 200], 255);
        // Column 200 lies to the right of the part, whose last column is 170. Here row 0 is the
        // top of the image, the opposite way up from the part on the pyramid, so row 150 falls in
        // the grey half.
        EXPECT_EQ(picture[320 * 150 + 200], 128);
    }
}

TEST_F(PictureToolTest, BadInputIsOneLineAndNoPicture) {
    const fs::path in = dir / "not-a.png", out = dir / "out.d00";
    std::ofstream(in) << "hello";
    // Begins with the newline that ends the message, so a row is written as its message plus this.
    const std::string hint = "\nTry 'makepicture --help' for the options.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 is an input that could not be read, 2 a command line that makes no sense, and the
    // hint goes with the second kind. A missing name after -o is reported under the long name,
    // --output. not-a.png already ends in .png, so the suggested command writes to a name with
    // -converted in it, not over its own input.
    const Case cases[] = {
        {{tool, in.string(), "-o", out.string()},
         1,
         "makepicture: cannot read " + in.string() +
             ": not a PNG file: makepicture takes PNG pictures only, of any size and colours; convert an image first, "
             "for example with ImageMagick: convert " +
             in.string() + " " + (dir / "not-a-converted.png").string() + "\n"},
        {{tool, (dir / "missing.png").string(), "-o", out.string()},
         1,
         "makepicture: cannot read " + (dir / "missing.png").string() + ": No such file or directory\n"},
        {{tool, "--pyramid", "-o", out.string()}, 2, "makepicture: option --pyramid needs an input PNG" + hint},
        {{tool, "--frobnicate"}, 2, "makepicture: unknown option --frobnicate" + hint},
        {{tool, "--pyramd", in.string()}, 2, "makepicture: unknown option --pyramd; did you mean --pyramid?" + hint},
        {{tool, "--prevew=x.png"}, 2, "makepicture: unknown option --prevew; did you mean --preview?" + hint},
        {{tool, "-o"}, 2, "makepicture: option --output needs a file name" + hint},
        {{tool, "--preview"}, 2, "makepicture: option --preview needs a file name" + hint},
        {{tool, "--pyramid=yes", in.string()}, 2, "makepicture: option --pyramid takes no value" + hint},
        {{tool, in.string(), in.string()}, 2, "makepicture: expected one input picture, not 2" + hint},
    };
    // Rows are labelled by their last argument, since the first is the tool itself. The complaint
    // belongs on standard error, with nothing on standard output, and the picture must not appear
    // even where -o named it.
    for (const Case& c : cases) {
        const ChildResult r = run_program(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out)) << c.args.back();
    }
}

// Another image is named by its first bytes and refused, with the command that converts it; an
// animation's takes its first frame.
TEST_F(PictureToolTest, AnotherImageIsNamedWithTheCommandThatConvertsIt) {
    const fs::path out = dir / "out.d00";
    struct Case {
        const char* file;
        std::string bytes;
        std::string is;    // what the message says it is
        std::string from;  // what the command converts
    };
    using namespace std::string_literals;
    // Filler behind the signatures. No row holds a real image, so the format in the message can
    // come from nothing but the first bytes.
    const std::string tail(32, 'x');
    // The s suffix keeps the zero bytes inside a literal, which would otherwise end at the first.
    // The length bytes before ftyp are a literal of their own because the f would be read as
    // another hex digit of \x1C. Some rows are near misses: sound.wav starts with RIFF as WebP
    // does and differs from the ninth byte on, and P8 is not a Netpbm number. Names with [0] are
    // quoted, as brackets mean something to a shell.
    const Case cases[] = {
        {"photo.jpg", "\xFF\xD8\xFF\xE0"s + tail, "it is a JPEG image, not a PNG", "photo.jpg"},
        {"photo.jpeg", "\xFF\xD8\xFF\xDB"s + tail, "it is a JPEG image, not a PNG", "photo.jpeg"},
        {"anim.gif", "GIF89a"s + tail, "it is a GIF image, not a PNG", "'anim.gif[0]'"},
        {"old.gif", "GIF87a"s + tail, "it is a GIF image, not a PNG", "'old.gif[0]'"},
        {"web.webp", "RIFF\x10\0\0\0WEBPVP8 "s + tail, "it is a WebP image, not a PNG", "'web.webp[0]'"},
        {"sound.wav", "RIFF\x10\0\0\0WAVEfmt "s + tail, "not a PNG file", "sound.wav"},
        {"scan.tif", "II*\0"s + tail, "it is a TIFF image, not a PNG", "'scan.tif[0]'"},
        {"scan.tiff", "MM\0*"s + tail, "it is a TIFF image, not a PNG", "'scan.tiff[0]'"},
        {"paint.bmp", "BM"s + tail, "it is a BMP image, not a PNG", "paint.bmp"},
        {"phone.avif",
         "\0\0\0\x1C"
         "ftypavif"s +
             tail,
         "it is an AVIF image, not a PNG", "phone.avif"},
        {"phone.heic",
         "\0\0\0\x18"
         "ftypheic"s +
             tail,
         "it is a HEIF image, not a PNG", "phone.heic"},
        {"art.jp2", "\0\0\0\x0CjP  \r\n\x87\n"s + tail, "it is a JPEG 2000 image, not a PNG", "art.jp2"},
        {"logo.mng", "\x8AMNG\r\n\x1A\n"s + tail, "it is an MNG animation, not a PNG", "'logo.mng[0]'"},
        {"layers.psd", "8BPS"s + tail, "it is a Photoshop image, not a PNG", "layers.psd"},
        {"grey.pgm", "P5\n320 200\n255\n"s + tail, "it is a Netpbm image, not a PNG", "grey.pgm"},
        {"p8.pgm", "P8\n"s + tail, "not a PNG file", "p8.pgm"},
        {"icon.svg", "<svg xmlns"s + tail, "it is an SVG or other XML file, not a PNG", "icon.svg"},
        // A PNG's signature one byte short, and with its last byte wrong.
        {"cut", "\x89PNG\r\n\x1A"s, "not a PNG file", "cut"},
        {"bent", "\x89PNG\r\n\x1A\r"s + tail, "not a PNG file", "bent"},
    };
    for (const Case& c : cases) {
        const fs::path in = dir / c.file;
        // Binary mode, so that the line ends inside the signatures are written as they stand.
        std::ofstream(in, std::ios::binary) << c.bytes;
        // The suggested output takes the input's name without its last extension: photo.jpg gives
        // photo.png, and cut, which has none, gives cut.png.
        const std::string stem =
            in.stem().string() == in.filename().string() ? in.filename().string() : in.stem().string();
        const ChildResult r = run_program({tool, in.string(), "-o", out.string()}, dir.string());
        EXPECT_EQ(r.status, 1) << c.file;
        // The command names full paths, so a quote at the front of from has to move before the
        // directory: 'anim.gif[0]' becomes 'DIR/anim.gif[0]', with DIR the temporary directory.
        // The wording also turns on the format: "convert it" where it was recognised, "convert an
        // image" where it was not.
        EXPECT_EQ(r.err, "makepicture: cannot read " + in.string() + ": " + c.is +
                             ": makepicture takes PNG pictures only, of any size and colours; convert " +
                             (c.is == "not a PNG file" ? "an image" : "it") +
                             " first, for example with ImageMagick: convert " +
                             std::string(c.from.front() == '\'' ? "'" : "") + dir.string() + "/" +
                             (c.from.front() == '\'' ? c.from.substr(1) : c.from) + " " + dir.string() + "/" + stem +
                             ".png\n");
        EXPECT_FALSE(fs::exists(out)) << c.file;
    }
}

// A name the shell would split is quoted in the command; one already ending in .png keeps its own.
TEST_F(PictureToolTest, TheConvertCommandQuotesTheNames) {
    // DIR stands for the temporary directory, whose path is filled in by the loop. Inside single
    // quotes an apostrophe cannot be escaped, so the quotes are closed, an escaped one is put in
    // and they are opened again, giving 'DIR/it'\''s.jpg'.
    const struct {
        const char* file;
        std::string command;
    } cases[] = {
        {"my photo.jpg", "convert 'DIR/my photo.jpg' 'DIR/my photo.png'"},
        {"it's.jpg", "convert 'DIR/it'\\''s.jpg' 'DIR/it'\\''s.png'"},
        {"really-a-jpeg.png", "convert DIR/really-a-jpeg.png DIR/really-a-jpeg-converted.png"},
    };
    for (const auto& c : cases) {
        const fs::path in = dir / c.file;
        std::ofstream(in, std::ios::binary) << "\xFF\xD8\xFF\xE0 a JPEG";
        const ChildResult r = run_program({tool, in.string(), "-o", (dir / "out.d00").string()});
        std::string command = c.command;
        // Replaces both places. The search starts at the front again after each replacement, so
        // the directory's own path must not contain DIR.
        for (std::size_t at; (at = command.find("DIR")) != std::string::npos;) command.replace(at, 3, dir.string());
        // The newline is part of what is looked for, so nothing may follow the last name in the
        // command.
        EXPECT_NE(r.err.find("ImageMagick: " + command + "\n"), std::string::npos) << r.err;
    }
}

// The largest side taken, and one past it either way.
TEST_F(PictureToolTest, ASizeNotTakenSaysWhatIsTaken) {
    // The other side is 1 pixel, so even the longest image here takes just 2 * 16385 bytes.
    const struct {
        int w, h;
        bool taken;
    } cases[] = {{16384, 1, true}, {16385, 1, false}, {1, 16384, true}, {1, 16385, false}};
    for (const auto& c : cases) {
        const fs::path in = dir / "long.png", out = dir / "out.d00";
        // A size that is taken leaves a picture behind, which would spoil the check for existence
        // in the next row.
        fs::remove(out);
        // Two bytes a pixel, both 255: white and opaque. The cast stands first so that the product
        // is worked out in std::size_t.
        write_png(in, c.w, c.h, std::vector<uint8_t>(2 * static_cast<std::size_t>(c.w) * c.h, 255));
        const ChildResult r = run_program({tool, in.string(), "-o", out.string()});
        EXPECT_EQ(r.status, c.taken ? 0 : 1) << c.w << " x " << c.h;
        EXPECT_EQ(fs::exists(out), c.taken);
        if (!c.taken) {
            EXPECT_EQ(r.err, "makepicture: cannot read " + in.string() + ": size " + std::to_string(c.w) + " x " +
                                 std::to_string(c.h) +
                                 " is not supported: a picture is at most 16384 x 16384; makepicture scales any "
                                 "size to 320 x 200 itself\n");
        }
    }
}

// What the demo reads as it is, given to makepicture: named as such, not as an unknown file.
TEST_F(PictureToolTest, APictureFileIsNotTakenForAnUnknownImage) {
    // A picture file is 64000 bare bytes without a signature, so its size is what the message goes
    // by.
    const ChildResult r = run_program(
        {tool, (fs::path(SOURCE_DIR) / "data" / "brindlex.d00").string(), "-o", (dir / "out.d00").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": not a PNG file, but of the size of a picture makepicture writes (320 x 200 palette "
                         "indices): the demo reads that as it is, and makepicture takes only a PNG\n"),
              std::string::npos)
        << r.err;
}

// The help's palette: grey levels through the blue ramp, black to full blue to a pale white.
TEST_F(PictureToolTest, TheHelpsPaletteIsTheOneAPictureIsShownThrough) {
    // Pins the help's wording to the code: the sentence is looked up first, then what it claims is
    // checked against the palette that is really loaded.
    const std::string help = run_program({tool, "--help"}).out;
    EXPECT_NE(
        help.find("indices 1 to 127 run from\nblack to full blue, 128 to 255 from full blue to a pale bluish white"),
        std::string::npos)
        << help;
    // The backend is attached before the palette is loaded, so that the colours end up in its dac,
    // where the checks below read them.
    TestBackend backend;
    backend.attach();
    load_blue_palette();
    // Follows a grey to the screen: the tool's own mapping of an opaque pixel to an index, then
    // the red, green and blue stored for that index. Grey 128 becomes index 128 and so reads
    // dac[384] to dac[386].
    auto shown = [&](uint8_t grey) {
        const uint8_t i = png_picture::grey_to_index(grey, 255);
        return std::vector<int>{backend.dac[3 * i], backend.dac[3 * i + 1], backend.dac[3 * i + 2]};
    };
    EXPECT_EQ(png_picture::grey_to_index(0, 255), 1);
    EXPECT_EQ(png_picture::grey_to_index(127, 255), 127);
    EXPECT_EQ(png_picture::grey_to_index(128, 255), 128);
    EXPECT_EQ(png_picture::grey_to_index(255, 255), 255);
    EXPECT_EQ(shown(0), (std::vector<int>{0, 0, 0})) << "black";
    // The halves meet without a jump, blue 62 at 127 and 63 at 128. At the far end red and green
    // have come up to 62 while blue is still 63.
    EXPECT_EQ(shown(127), (std::vector<int>{0, 0, 62})) << "the top of the lower half";
    EXPECT_EQ(shown(128), (std::vector<int>{0, 0, 63})) << "mid grey: full blue";
    EXPECT_EQ(shown(255), (std::vector<int>{62, 62, 63})) << "white: a pale bluish white";
}

// The picture and its preview at one file, by any name: refused before either is written.
TEST_F(PictureToolTest, OneFileForThePictureAndItsPreviewIsRefused) {
    const fs::path out = dir / "out.d00", link = dir / "link.png";
    struct Case {
        const char* what;
        bool out_there;                          // the user's file stands at out
        std::function<fs::path()> preview_name;  // makes what it needs and names the preview
    };
    // The functions are called inside the loop, after the clean-up. Links made while the table was
    // being built would be removed again before their row ran.
    const Case cases[] = {
        {"the same name", true, [&] { return out; }},
        {"the same name, not there yet", false, [&] { return out; }},
        {"another spelling", true, [&] { return dir / "." / "out.d00"; }},
        {"a link to it", true,
         [&] {
             fs::create_symlink(out, link);
             return link;
         }},
        {"a link to it, not there yet", false,
         [&] {
             // The target is relative and is resolved from the link's own folder, so it leads to
             // out although nothing is there. With no file to compare by identity, the tool has to
             // see where the link goes.
             fs::create_symlink("out.d00", link);
             return link;
         }},
        {"a hard link to it", true,
         [&] {
             // A hard link has no target to follow: the two names have nothing in common but the
             // file they share, so this row needs that file to be there.
             fs::create_hard_link(out, link);
             return link;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove takes away a link itself, not what it leads to, and does not mind a name that is
        // missing.
        fs::remove(out);
        fs::remove(link);
        // Has to come before preview_name(), because a hard link can be made just to a file that
        // exists.
        if (c.out_there) std::ofstream(out) << "the user's own";
        const fs::path preview = c.preview_name();
        const ChildResult r = run_program({tool, "-o", out.string(), "--preview", preview.string()});
        EXPECT_EQ(r.status, 2);
        // The message repeats the preview's name as it was given, the extra dot or the link's name
        // included.
        EXPECT_EQ(r.err, "makepicture: the picture and its --preview would be one file, " + preview.string() +
                             "; give each its own name\nTry 'makepicture --help' for the options.\n");
        EXPECT_EQ(r.out, "");
        if (c.out_there)
            EXPECT_EQ(read_file_bytes(out), "the user's own");
        else
            EXPECT_FALSE(fs::exists(out));
    }
}

// Opening such a thing can block, as a pipe without a writer does, so the tool has to find out
// what it has been given without waiting for data.
TEST_F(PictureToolTest, ReadsOnlyRegularFilesAndNeverWaitsOnOne) {
    for (const NotAFile& thing : not_a_file) {
        const fs::path path = dir / "not-a-file", out = dir / "out.d00";
        // remove_all copes with whatever the round before planted, a folder included.
        fs::remove_all(path);
        ASSERT_TRUE(thing.plant(path.string())) << thing.kind;
        const ChildResult r = tool_output::run_tool({tool, path.string(), "-o", out.string()});
        EXPECT_EQ(r.status, 1) << thing.kind << ": " << r.err;
        // kind goes into the sentence as it stands, so its text has to bring its own article.
        EXPECT_EQ(r.err,
                  "makepicture: cannot read " + path.string() + ": it is " + thing.kind + ", not a regular file\n");
        EXPECT_FALSE(fs::exists(out)) << thing.kind;
    }
}

// A plain run first produces the reference. check_all then receives the input's bytes, the
// reference's bytes and a way to run the tool.
TEST_F(PictureToolTest, OutputsAreReplacedWholeAndNeverTheInput) {
    const fs::path png = dir / "in.png", reference = dir / "reference.d00";
    write_png(png, 2, 2, {0, 255, 80, 255, 160, 255, 255, 255});
    ASSERT_EQ(run_program({tool, png.string(), "-o", reference.string()}).status, 0);
    const fs::path root = dir / "cases";
    // A folder apart, so that the input and the reference made above are not among the files of
    // the cases.
    fs::create_directory(root);
    // The function given here knows how makepicture takes its file names; the file size limit is
    // handed on to run_tool unchanged.
    tool_output::check_all("makepicture", root, "in.png", read_file_bytes(png), read_file_bytes(reference),
                           [&](const fs::path& in, const fs::path& out, bool small_file_limit) {
                               return tool_output::run_tool({tool, in.string(), "-o", out.string()}, small_file_limit);
                           });
}

// The line depends on what was asked: our own picture without an input, the picture of a named
// file with one, the words "on the pyramid" with --pyramid, and the preview's name where there is
// a preview. It goes to standard output, and standard error stays empty.
TEST_F(PictureToolTest, ASuccessSaysWhatWasWritten) {
    const fs::path png = dir / "in.png", out = dir / "out.d00", preview = dir / "preview.png";
    write_png(png, 1, 1, {200, 255});
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{tool, "-o", out.string()}, "wrote " + out.string() + ", our own picture"},
        {{tool, png.string(), "-o", out.string()}, "wrote " + out.string() + ", the picture of " + png.string()},
        {{tool, "--pyramid", png.string(), "-o", out.string(), "--preview", preview.string()},
         "wrote " + out.string() + " and its preview " + preview.string() + ", the picture of " + png.string() +
             " on the pyramid"},
    };
    for (const auto& c : cases) {
        const ChildResult r = run_program(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "makepicture: " + c.line + "\n");
        EXPECT_EQ(r.err, "");
    }
}

// The picture and its preview are both written whole before either is put in place: one that cannot be
// written leaves the other as it was, and a failure says exactly what was written.
TEST_F(PictureToolTest, APreviewThatCannotBeWrittenLeavesThePictureAsItWas) {
    const fs::path out = dir / "old.d00";
    struct Case {
        const char* what;
        fs::path preview;
        fs::path output;  // the picture's name, where it is not out
        const char* message_part;
    };
    // The folder and the dangling link stand where a preview is asked for. They are made once,
    // since a refused run must leave them as they are.
    fs::create_directory(dir / "folder.png");
    fs::create_symlink("nowhere", dir / "dangling.png");
    // The first three rows have a preview that cannot be written and look after the picture. The
    // last turns it round: the picture's folder is missing, and the old preview has to survive.
    const Case cases[] = {
        {"the preview's folder missing", dir / "missing" / "p.png", out, "create a file beside"},
        {"the preview a folder", dir / "folder.png", out, "it is a folder"},
        {"the preview a link to nothing", dir / "dangling.png", out, "a link to nothing"},
        {"the picture's folder missing", dir / "p.png", dir / "missing" / "old.d00", "create a file beside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written again for each row, so that damage done in one row cannot carry
        // over into the next.
        std::ofstream(out) << "the user's own";
        std::ofstream(dir / "p.png") << "the user's preview";
        // Taken after both files are in place and before the run, so a temporary file left beside
        // an output shows up as an extra name.
        const auto before = tool_output::names_in(dir);
        const ChildResult r = run_program({tool, "-o", c.output.string(), "--preview", c.preview.string()});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
        // Nothing was put in place, so the message must not claim that anything was.
        EXPECT_EQ(r.err.find("wrote"), std::string::npos) << r.err;
        EXPECT_EQ(read_file_bytes(out), "the user's own");
        EXPECT_EQ(read_file_bytes(dir / "p.png"), "the user's preview");
        EXPECT_EQ(tool_output::names_in(dir), before) << "a file was left beside an output";
    }
    // Beside them, both can be written: both are.
    const ChildResult r = run_program({tool, "-o", out.string(), "--preview", (dir / "p.png").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file_bytes(out), "the user's own");
    // A PNG file starts with the byte 0x89 and then the letters PNG, hence three characters from
    // position 1.
    EXPECT_EQ(read_file_bytes(dir / "p.png").substr(1, 3), "PNG");
}

// The screen of the demo's first frame with the given data folder, then its palette's CRC.
std::vector<uint8_t> first_frame_of_demo(const std::string& data_dir) {
    // The demo works on global state, such as data_directory, so it runs in a child and this
    // process keeps its own. The frame comes back through the data stream.
    const ChildResult r = run_in_child([&](FILE* data) {
        reset_core_state();
        TestBackend backend;
        backend.attach();
        backend.keep_frames = true;
        // Ends the demo as early as possible. A first frame must still have been presented, and
        // the at(0) calls below throw if none was.
        backend.timing.escape_at = 0;
        data_directory = data_dir;
        run_demo();
        std::vector<uint8_t> frame = backend.kept_frames.at(0);
        const uint32_t crc = backend.presents.at(0).palette_crc;
        // Appends the CRC lowest byte first, so the result is the 64000 pixels and four bytes
        // more. The preview test builds its side in the same order.
        for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<uint8_t>(crc >> shift));
        std::fwrite(frame.data(), 1, frame.size(), data);
        return 0;
    });
    return {r.data.begin(), r.data.end()};
}

// Reaches the same frame by two ways: the preview the tool writes, and the demo run on the picture
// the tool wrote. Both are brought to the form of pixels followed by the palette's CRC, so one
// comparison covers shapes and colours.
TEST_F(PictureToolTest, PreviewIsTheIntrosFirstFrame) {
    const fs::path out = dir / "brindlex.d00", preview = dir / "preview.png", tmp_dir = dir / "tmp";
    fs::create_directories(tmp_dir);
    const ChildResult r = run_in_child([&](FILE*) {
        // Sends the tool's temporary files to an empty folder of this test, which has to be empty
        // again at the end. It is set in the child, so the environment of this process does not
        // change.
        setenv("TMPDIR", tmp_dir.c_str(), 1);
        execl(tool.c_str(), tool.c_str(), "-o", out.c_str(), "--preview", preview.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    FILE* file = std::fopen(preview.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const IndexedPng png = read_indexed_png_from(file);
    std::fclose(file);
    ASSERT_EQ(png.width, 320u);
    ASSERT_EQ(png.height, 200u);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    // 320 x 200 square pixels would be 1.6 wide to 1 high. For 4:3 a pixel has to be 1.2 times as
    // high as it is wide, and the PNG has to say so.
    EXPECT_DOUBLE_EQ(png.shown_aspect(), 4.0 / 3.0) << "not shown 4:3";
    std::vector<uint8_t> shown = png.pixels;
    ASSERT_EQ(png.palette.size(), 256u);
    // The demo's colours have 6 bits and the PNG's 8, so each is shifted back by two, 255 to 63
    // for example. The CRC then runs over 256 * 3 = 768 bytes in the demo's scale.
    std::vector<uint8_t> palette6;
    for (const png_color& c : png.palette)
        palette6.insert(palette6.end(), {static_cast<uint8_t>(c.red >> 2), static_cast<uint8_t>(c.green >> 2),
                                         static_cast<uint8_t>(c.blue >> 2)});
    const uint32_t crc = crc32_of(palette6.data(), palette6.size());
    for (int shift = 0; shift < 32; shift += 8) shown.push_back(static_cast<uint8_t>(crc >> shift));

    // With this second data file beside the picture the tool wrote, dir can serve the demo as its
    // data folder.
    fs::copy_file(fs::path(SOURCE_DIR) / "data" / "brindlex.d01", dir / "brindlex.d01");
    const std::vector<uint8_t> demo = first_frame_of_demo(dir.string());
    ASSERT_EQ(demo.size(), shown.size());
    EXPECT_TRUE(demo == shown) << "the preview is not the frame the demo shows first";
    // Not the raw file: the picture is on the pyramid, with black around it.
    const std::vector<uint8_t> raw = read_file(out);
    EXPECT_FALSE(std::equal(raw.begin(), raw.end(), png.pixels.begin()));
    EXPECT_EQ(png.pixels[0], 0);
    // More than 2000 pixels above 100, so the picture itself is visible and the frame is not just
    // the black around it.
    EXPECT_GT(std::count_if(png.pixels.begin(), png.pixels.end(), [](uint8_t p) { return p > 100; }), 2000);

    // Nothing is left of the folder the intro read the picture from.
    EXPECT_TRUE(fs::is_empty(tmp_dir));
}

// Help that was asked for is a result, so it goes to standard output with status 0, unlike the
// hint that follows a refused command line.
TEST_F(PictureToolTest, HelpPrintsUsage) {
    const ChildResult r = run_program({tool, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: makepicture", 0), 0u) << r.out;
}

}  // namespace
