// Records with a video, made by the binary as a user would make them, read back with FFmpeg's
// libraries and checked against the record's own PNG frames, credits.png and music.wav.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "backends/record/video_digest.h"
#include "backends/record/video_encoder.h"
#include "backends/record/video_picture.h"
#include "formats/sha256.h"
#include "platform/sound_chip.h"
#include "run/run.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/needs.h"
#include "support/png_read.h"
#include "support/temp_dir.h"
#include "support/video_decode.h"

namespace fs = std::filesystem;

namespace {

// Malformed JSON makes parse throw, and gtest reports an uncaught exception as a failure of the
// test that called this, so the callers don't check the result.
nlohmann::json manifest_of(const fs::path& out) { return nlohmann::json::parse(read_file(out / "record.json")); }

// The samples start 44 bytes in, behind the WAV header. The lossless test skips the same 44 bytes
// when it hashes the sound, so both places must change together if the header grows.
std::vector<int16_t> wav_samples(const fs::path& path) { return le16_samples(read_file(path), 44); }

// The seed is fixed at 1 so that two runs with equal options can be compared byte for byte. Tests
// that need a run without a seed, or without --record, build their own command line and call
// run_program.
ChildResult record(const fs::path& out, std::vector<std::string> extra) {
    std::vector<std::string> argv = {BRINDLEX_BINARY, "--record", out.string(), "--seed", "1"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run_program(argv);
}

// How far a decoded frame is from an indexed picture scaled the way the video scales it.
struct FrameError {
    double mean_absolute = 0;  // per 8-bit component
    // Identical pictures would divide by zero in the formula, so compare reports 99 dB for them.
    double psnr_db = 0;
};

// Beside a picture narrower than the frame (area), black.
FrameError compare(const std::vector<uint8_t>& rgb, int stride, int width, int height, const IndexedPng& png) {
    const PictureArea area = picture_area(width, height);
    const auto sw = static_cast<int>(png.width), sh = static_cast<int>(png.height);
    // One source index for each output column and row, worked out once, so the loop below only
    // looks them up. The picture is narrowed to area.width but fills the whole height, which is
    // why the rows use height itself.
    const std::vector<int> columns = nearest_source_indices(sw, area.width);
    const std::vector<int> rows = nearest_source_indices(sh, height);
    double absolute = 0, squares = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The range is half open, so x - area.left runs from 0 to area.width - 1 and stays
            // within columns. The conditional below does that lookup only when this is true.
            const bool inside = x >= area.left && x < area.left + area.width;
            const png_color c =
                inside ? png.palette[png.pixels[static_cast<std::size_t>(rows[y] * sw + columns[x - area.left])]]
                       : png_color{0, 0, 0};
            const uint8_t want[3] = {c.red, c.green, c.blue};
            for (int k = 0; k < 3; ++k) {
                // Converted to double before subtracting, so that the difference keeps its sign
                // and fraction-free value instead of wrapping as an unsigned byte would.
                const double d = double(rgb[static_cast<std::size_t>(y * stride + 3 * x + k)]) - want[k];
                absolute += std::fabs(d);
                squares += d * d;
            }
        }
    // Three components for each dot of the whole frame, the black bars included, so bars that
    // decode correctly pull the mean error down a little.
    const double n = 3.0 * width * height;
    // The second value is 10 * log10(255² / mean squared error), with n moved to the top. If each
    // component is off by 2, the mean squared error is 4 and the result is about 42.1 dB.
    return {absolute / n, squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / squares)};
}

// The stated error of a decoded frame: what the chosen settings give with room to spare
// (measured over a whole run: 42 dB on average, 33 dB at worst, 0.65 levels).
constexpr double max_mean_error = 2.0;
// The two limits catch different damage. An even shift of 3 levels still gives 38.6 dB but breaks
// the mean limit. One component in a hundred off by 100 has a mean of only 1.0, but its mean
// squared error of 100 gives 28.1 dB and breaks this one.
constexpr double min_psnr_db = 30.0;

// What one decoding pass leaves for the checks. The kept frames are stored with their row padding
// and share one stride, so they can only be read together with stride and with the width and
// height in info.
struct Decoded {
    DecodedMp4 info;
    std::map<int64_t, std::vector<uint8_t>> kept;  // the frames asked for, as RGB
    int stride = 0;
    std::string error;
    bool ok = false;
};

// Decodes the file once and copies out only the frames in wanted, since holding a whole run as RGB
// would take far too much memory. The last lambda picks the frames by index, and the first one
// receives them. An index past the end simply has no entry in kept, which expect_frame_close
// reports.
Decoded decode_keeping(const fs::path& mp4, const std::set<int64_t>& wanted) {
    Decoded d;
    d.ok = decode_mp4(
        mp4.string(),
        [&](int64_t index, const uint8_t* rgb, int stride) {
            d.stride = stride;
            auto& frame = d.kept[index];
            // The copy takes stride * height bytes, padding included. The height comes from
            // d.info, which the same decode_mp4 call fills in, so it must be set before the first
            // frame is handed over. The cast makes the product 64 bits wide on a 64-bit platform.
            frame.assign(rgb, rgb + static_cast<std::ptrdiff_t>(stride) * d.info.height);
        },
        d.info, d.error, [&](int64_t index) { return wanted.count(index) > 0; });
    return d;
}

// The chapters of a video as a player reads them: title, start and end in seconds.
struct Chapter {
    std::string title;
    double start = 0, end = 0;
};

// Reads the chapters from the container through libavformat without decoding anything. A file that
// can't be opened gives an empty list, so callers assert the size before they index it.
std::vector<Chapter> chapters_of(const fs::path& video) {
    std::vector<Chapter> list;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, video.c_str(), nullptr, nullptr) < 0) return list;
    for (unsigned i = 0; i < format->nb_chapters; ++i) {
        const AVChapter* c = format->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
        // FFmpeg stores chapter times as integers in units of the chapter's own time base. With a
        // time base of 1/1000, a start of 1500 becomes 1.5 seconds. A chapter without a title gets
        // an empty one, which then fails the comparison of titles.
        list.push_back({title ? title->value : "", static_cast<double>(c->start) * av_q2d(c->time_base),
                        static_cast<double>(c->end) * av_q2d(c->time_base)});
    }
    // This frees the chapters and their metadata too, so the titles must already have been copied
    // into the list's strings.
    avformat_close_input(&format);
    return list;
}

// Compares one kept frame with one PNG against both error limits. The ASSERT lines return from
// this helper only, so the calling test goes on to its next frame after a failure here.
void expect_frame_close(const Decoded& d, int64_t index, const fs::path& png_path) {
    const IndexedPng png = read_indexed_png(png_path.string());
    ASSERT_FALSE(png.pixels.empty()) << png_path;
    // Checked before kept.at, which would throw for a frame that was not kept and hide which index
    // it was.
    ASSERT_TRUE(d.kept.count(index)) << "frame " << index << " not decoded";
    const FrameError e = compare(d.kept.at(index), d.stride, d.info.width, d.info.height, png);
    std::printf("frame %lld at %dx%d against %s: %.2f levels, %.1f dB\n", static_cast<long long>(index), d.info.width,
                d.info.height, png_path.filename().c_str(), e.mean_absolute, e.psnr_db);
    EXPECT_LE(e.mean_absolute, max_mean_error) << "frame " << index << " against " << png_path;
    EXPECT_GE(e.psnr_db, min_psnr_db) << "frame " << index << " against " << png_path;
}

// The best lag of b against a within +-range samples, by correlation over a window of a.
int best_lag(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t length, int range,
             double& correlation) {
    int best = 0;
    // A normalised correlation can't go below -1, so starting at -2 lets the first lag tried
    // replace it.
    correlation = -2;
    for (int lag = -range; lag <= range; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            const double x = a[i], y = b[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        // The tiny addend keeps a silent window from dividing zero by zero. Each lag then scores
        // 0, and because the comparison below is strict the first one, -range, would be returned.
        const double r = ab / std::sqrt(aa * bb + 1e-30);
        if (r > correlation) {
            correlation = r;
            best = lag;
        }
    }
    return best;
}

TEST(RecordVideo, AWholeRunLastsAsLongAsTheMusicAndShowsWhatTheFramesShow) {
    const TempDir tmp("video");
    const fs::path out = tmp / "out";
    const ChildResult r = record(out, {"--video", "--video-size", "640x480"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // not a terminal: no progress line
    EXPECT_NE(r.out.find(out.string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("brindlex.mp4"), std::string::npos) << r.out;

    const nlohmann::json manifest = manifest_of(out);
    // The video holds one frame for each present of the two scenes and then the credits. Frame
    // indexes start at 0, so the number of presents is also the index of the first credits frame.
    const int64_t presents = manifest["counts"]["presents"]["intro"].get<int64_t>() +
                             manifest["counts"]["presents"]["main_scene"].get<int64_t>();
    const int64_t frames = manifest["counts"]["video_frames"];
    const int64_t last = frames - 1;
    // One frame in each scene, the first and a late credits frame.
    const Decoded d = decode_keeping(out / "brindlex.mp4", {40, 900, presents, last});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.info.video_streams, 1);
    EXPECT_EQ(d.info.audio_streams, 1);
    // The chapters' text track, which players that read QuickTime's chapters take them from.
    EXPECT_EQ(d.info.other_streams, 1);
    // The scenes' chapters, each from its first frame: the main scene from present 315, the credits
    // from the first frame after the scenes.
    const std::vector<Chapter> chapters = chapters_of(out / "brindlex.mp4");
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].title, "intro");
    EXPECT_EQ(chapters[1].title, "main scene");
    EXPECT_EQ(chapters[2].title, "credits");
    EXPECT_DOUBLE_EQ(chapters[0].start, 0);
    // The run goes at 70 presents a second, so 315 intro presents put the main scene at 4.5 s, and
    // 2655 presents put the credits at about 37.93 s.
    EXPECT_NEAR(chapters[1].start, manifest["counts"]["presents"]["intro"].get<double>() / 70, 1e-6);
    EXPECT_NEAR(chapters[2].start, static_cast<double>(presents) / 70, 1e-6);
    EXPECT_NEAR(chapters[2].end, static_cast<double>(frames) / 70, 1e-6);
    EXPECT_EQ(d.info.video_codec, "h264");
    EXPECT_EQ(d.info.audio_codec, "aac");
    EXPECT_EQ(d.info.pixel_format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(d.info.width, 640);
    EXPECT_EQ(d.info.height, 480);
    // Cross-multiplied, so that 70/1 and an unreduced 140/2 both pass.
    EXPECT_EQ(d.info.frame_rate.num, 70 * d.info.frame_rate.den);
    EXPECT_EQ(d.info.frames, frames);
    EXPECT_EQ(presents, 2655);

    // As long as music.wav to within one frame; the sound itself to within one sample.
    const std::vector<int16_t> wav = wav_samples(out / "music.wav");
    // Each 16-bit value counts as one moment in time, which holds because the sound has a single
    // channel.
    const double wav_seconds = static_cast<double>(wav.size()) / opl2_sample_rate_hz;
    EXPECT_EQ(manifest["counts"]["samples"], wav.size());
    EXPECT_NEAR(d.info.video_seconds, wav_seconds, 1.0 / 70);
    // Together with the line above, this says the video may run past the music by up to one frame
    // but may not stop short of it: the last frame has to cover the final samples.
    EXPECT_GE(d.info.video_seconds, wav_seconds);
    EXPECT_NEAR(d.info.audio_seconds, wav_seconds, 1.0 / 48000);
    EXPECT_EQ(d.info.audio_start_seconds, 0.0);
    EXPECT_EQ(d.info.sample_rate, 48000);

    expect_frame_close(d, 40, out / "frames" / "000040.png");
    expect_frame_close(d, 900, out / "frames" / "000900.png");
    expect_frame_close(d, presents, out / "credits.png");
    expect_frame_close(d, last, out / "credits.png");

    // The audio starts on the WAV's first sample: the music, brought to 48 kHz, lines up at lag 0.
    std::vector<float> reference(d.info.audio.size());
    // Resamples the WAV to 48 kHz by linear interpolation, to set beside the decoded AAC. Output
    // sample i falls at i * 49716 / 48000 in the WAV: sample 48000 lands exactly on 49716, while
    // sample 1 lands at 1.03575, a mix of samples 1 and 2. Positions past the end count as
    // silence, as the decoded audio may be longer.
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double at = static_cast<double>(i) * opl2_sample_rate_hz / 48000.0;
        const auto k = static_cast<std::size_t>(at);
        const double f = at - static_cast<double>(k);
        const double a = k < wav.size() ? wav[k] : 0, b = k + 1 < wav.size() ? wav[k + 1] : 0;
        // Dividing by 32768 brings 16-bit samples into the -1 to 1 range that float audio uses.
        reference[i] = static_cast<float>((a + f * (b - a)) / 32768.0);
    }
    // The window below covers samples 480000 to 527999, and lags of up to 48 push the last read to
    // 528047. More than 12 s of audio, 576000 samples, keeps that within both vectors.
    ASSERT_GT(d.info.audio.size(), 48000u * 12);
    double correlation = 0;
    // The search covers 48 samples either way, 1 ms at 48 kHz. The lag alone proves little, since
    // some lag wins even between unrelated sounds, so the correlation is checked as well.
    EXPECT_EQ(best_lag(reference, d.info.audio, 48000 * 10, 48000, 48, correlation), 0);
    EXPECT_GT(correlation, 0.95);
}

TEST(RecordVideo, TheDefaultIs1600x1200InFourByThreeWithTheIndexFirst) {
    const TempDir tmp("video");
    const fs::path out = tmp / "out";
    // Esc from the start: one intro frame, one sweep of the main scene, no wait.
    const ChildResult r = record(out, {"--video", "--escape-at", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json manifest = manifest_of(out);
    // Frame 0 is the single intro present, frames 1 to 180 are the main scene, and 181 is the
    // first credits frame. Frame 120 therefore lies inside the main scene.
    const Decoded d = decode_keeping(out / "brindlex.mp4", {0, 120, 181});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.info.width, 1600);
    EXPECT_EQ(d.info.height, 1200);
    // FFmpeg reports a numerator of 0 when the stream states no sample aspect, which players show
    // as square dots, so both forms are accepted.
    EXPECT_TRUE(d.info.sample_aspect.num == d.info.sample_aspect.den || d.info.sample_aspect.num == 0);
    EXPECT_TRUE(d.info.profile == FF_PROFILE_H264_MAIN || d.info.profile == FF_PROFILE_H264_HIGH) << d.info.profile;
    EXPECT_GE(d.info.moov_offset, 0);
    // With the moov index ahead of the mdat media data, a player can start before it has the whole
    // file.
    EXPECT_LT(d.info.moov_offset, d.info.mdat_offset);
    EXPECT_EQ(d.info.frames, manifest["counts"]["video_frames"].get<int64_t>());
    EXPECT_EQ(manifest["counts"]["presents"]["main_scene"], 180);
    expect_frame_close(d, 0, out / "frames" / "000000.png");
    expect_frame_close(d, 120, out / "frames" / "000120.png");
    expect_frame_close(d, 181, out / "credits.png");
}

TEST(RecordVideo, SameOptionsSameBytesInEveryFile) {
    const TempDir tmp("video");
    const std::vector<std::string> options = {"--video", "--video-size", "320x240", "--no-frames", "--escape-at", "20"};
    ASSERT_EQ(record(tmp / "a", options).status, 0);
    // The second on one core only: the encoder's threads are fixed, not the machine's.
    std::vector<std::string> argv = {"/usr/bin/taskset",   "-c",     "0", BRINDLEX_BINARY, "--record",
                                     (tmp / "b").string(), "--seed", "1"};
    // Without taskset its three words are removed, which leaves the binary as argv[0]. The test
    // then still compares two plain runs, though both may use every core.
    if (!fs::exists(argv[0])) argv.erase(argv.begin(), argv.begin() + 3);
    argv.insert(argv.end(), options.begin(), options.end());
    ASSERT_EQ(run_program(argv).status, 0);
    std::set<std::string> names;
    // This listing doesn't descend into folders, so a frames folder would appear as a name of its
    // own and break the comparison below. It also shows that --no-frames left none.
    for (const auto& entry : fs::directory_iterator(tmp / "a")) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"README.txt", "SHA256SUMS", "brindlex.mp4", "credits.png", "credits.txt",
                                            "music.dro", "music.wav", "record.json"}));
    for (const std::string& name : names) EXPECT_EQ(read_file(tmp / "a" / name), read_file(tmp / "b" / name)) << name;
}

TEST(RecordVideo, TheManifestListsEveryOtherFileAsItIs) {
    const TempDir tmp("video");
    const fs::path out = tmp / "out";
    ASSERT_EQ(record(out, {"--video", "--video-size", "320x240", "--escape-at", "20"}).status, 0);
    const nlohmann::json manifest = manifest_of(out);
    std::set<std::string> listed;
    // Size and hash are computed again from the bytes on disk, so a file changed after it was
    // entered in the manifest fails here.
    for (const auto& file : manifest["files"]) {
        const std::string name = file["name"];
        listed.insert(name);
        const std::vector<uint8_t> bytes = read_file(out / name);
        EXPECT_EQ(file["size"], bytes.size()) << name;
        EXPECT_EQ(file["sha256"], sha256_hex(bytes.data(), bytes.size())) << name;
    }
    std::set<std::string> present;
    // Paths are taken relative to the record, so a frame reads frames/000000.png, the form the
    // manifest uses for its names.
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) present.insert(fs::relative(entry.path(), out).string());
    // The manifest can't hold its own hash, and SHA256SUMS contains the manifest's sum, so it can
    // only be finished after the manifest. Neither can be listed.
    present.erase("record.json");
    present.erase("SHA256SUMS");
    EXPECT_EQ(listed, present);
    EXPECT_EQ(manifest["options"]["escape_at"], 20);
    EXPECT_EQ(manifest["options"]["seed"], 1);
    EXPECT_EQ(manifest["options"]["video_size"], "320x240");
    EXPECT_EQ(manifest["data_files"].size(), 2u);
    for (const auto& data : manifest["data_files"]) EXPECT_EQ(data["status"], "ok") << data["name"];
    EXPECT_EQ(manifest["counts"]["chip_writes"].get<int64_t>() > 0, true);
    EXPECT_EQ(manifest["durations_seconds"]["release"], 1.0);
}

TEST(RecordVideo, MissingDataIsNamedInTheManifest) {
    const TempDir tmp("video");
    const fs::path data = tmp / "data";
    fs::create_directories(data);
    // One data file is cut to 1000 bytes and the other is not created at all, which gives the two
    // states checked below. The temporary stream closes at the end of this statement, so the file
    // is complete before the binary reads it.
    std::ofstream(data / "brindlex.d00", std::ios::binary) << std::string(1000, 'x');
    // Run directly and not through record, which would pass a seed. The exit status is still
    // expected to be 0: unusable data is noted in the manifest and doesn't stop the record.
    const ChildResult r = run_program({BRINDLEX_BINARY, "--record", (tmp / "out").string(), "--escape-at", "0",
                                       "--data", data.string(), "--no-frames", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");  // --quiet: no summary
    const nlohmann::json manifest = manifest_of(tmp / "out");
    EXPECT_EQ(manifest["data_files"][0]["status"], "short");
    EXPECT_EQ(manifest["data_files"][0]["size"], 1000);
    EXPECT_EQ(manifest["data_files"][1]["status"], "missing");
    // The seed the clock gave, which is all the demo took of it.
    EXPECT_TRUE(manifest["options"]["seed"].is_number_unsigned());
    EXPECT_FALSE(fs::exists(tmp / "out" / "frames"));
    EXPECT_FALSE(fs::exists(tmp / "out" / "brindlex.mp4"));
}

// The archive copy decodes to the record itself: every frame as 2 x 2 blocks in the middle of the text
// screen's 720 x 400, the credits dot for dot for as long as the MP4 shows them, and music.wav's samples.
TEST(RecordVideo, LosslessCopyDecodesToTheFramesTheCreditsAndTheWav) {
    const TempDir tmp("video");
    const fs::path out = tmp / "out";
    // The lossless quality is enough to ask for a video, without --video, and it produces only the
    // Matroska file.
    const ChildResult r = record(out, {"--escape-at", "40", "--video-quality", "lossless", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(fs::exists(out / "brindlex.mp4"));
    const nlohmann::json manifest = manifest_of(out);
    EXPECT_EQ(manifest["options"]["video_quality"], "lossless");
    EXPECT_EQ(manifest["options"]["video_size"], "720x400");
    const int64_t presents = manifest["counts"]["presents"]["intro"].get<int64_t>() +
                             manifest["counts"]["presents"]["main_scene"].get<int64_t>();
    const IndexedPng credits = read_indexed_png((out / "credits.png").string());
    // An ASSERT because the lambda below indexes the credits with rows of 720 dots, and another
    // width would read the wrong dots or run past the end.
    ASSERT_EQ(credits.width, 720u);

    // What the copy must show at frame i, as RGB.
    auto expected = [&](int64_t i, int x, int y) {
        if (i < presents) {
            // The loaded frame is kept between calls, because the lambda runs for each of a
            // frame's 288000 dots and would otherwise read the PNG again each time. This works
            // well because the decoder delivers frames in order.
            static IndexedPng frame;
            static int64_t loaded = -1;
            if (loaded != i) {
                char name[32];
                std::snprintf(name, sizeof name, "frames/%06lld.png", static_cast<long long>(i));
                frame = read_indexed_png((out / name).string());
                loaded = i;
            }
            // The 320-dot picture is doubled to 640 and centred in 720, which leaves 40 black
            // columns on each side.
            if (x < 40 || x >= 680) return png_color{0, 0, 0};
            // Each source dot covers a 2 x 2 block. The dot at x = 43, y = 5 comes from column (43
            // - 40) / 2 = 1 and row 5 / 2 = 2, which is index 2 * 320 + 1 = 641.
            return frame.palette[frame.pixels[static_cast<std::size_t>(y / 2 * 320 + (x - 40) / 2)]];
        }
        return credits.palette[credits.pixels[static_cast<std::size_t>(y * 720 + x)]];
    };
    DecodedMp4 d;
    std::string error;
    int64_t wrong_frames = 0;
    ASSERT_TRUE(decode_mp4((out / "brindlex.mkv").string(),
                           [&](int64_t i, const uint8_t* rgb, int stride) {
                               for (int y = 0; y < 400; ++y)
                                   for (int x = 0; x < 720; ++x) {
                                       const uint8_t* dot = rgb + y * stride + 3 * x;
                                       const png_color want = expected(i, x, y);
                                       if (dot[0] != want.red || dot[1] != want.green || dot[2] != want.blue) {
                                           ++wrong_frames;
                                           // Leaving at the first wrong dot makes the counter
                                           // count frames, not dots, and saves comparing the rest
                                           // of a frame that has already failed.
                                           return;
                                       }
                                   }
                           },
                           d, error))
        << error;
    EXPECT_EQ(wrong_frames, 0);
    EXPECT_EQ(d.video_codec, "ffv1");
    EXPECT_EQ(d.audio_codec, "flac");
    EXPECT_EQ(d.width, 720);
    EXPECT_EQ(d.height, 400);
    // FLAC keeps the music at its own rate. The MP4's sound is brought to 48000 Hz instead, so its
    // samples can't be compared exactly as they are here.
    EXPECT_EQ(d.sample_rate, 49716);
    // This matters beside the wrong-frame count, which would also be 0 for a video with no frames
    // at all.
    EXPECT_EQ(d.frames, manifest["counts"]["video_frames"].get<int64_t>());
    EXPECT_EQ(d.frames - presents, manifest["counts"]["credits_frames"].get<int64_t>());

    DecodedDigest digest;
    ASSERT_TRUE(digest_video((out / "brindlex.mkv").string(), digest, error)) << error;
    const std::vector<uint8_t> wav = read_file(out / "music.wav");
    // The dots have an aspect of 5:6, since 640 / 400 = 1.6 and 1.6 * 5 / 6 = 4 / 3. Multiplying
    // crosswise accepts an unreduced fraction.
    EXPECT_EQ(digest.aspect_num * 6, digest.aspect_den * 5);  // 640 x 400 shown at 4:3
    EXPECT_EQ(digest.samples, manifest["counts"]["samples"].get<uint64_t>());
    EXPECT_EQ(digest.audio_sha256, sha256_hex(wav.data() + 44, wav.size() - 44));

    // And --verify holds it, decoding both copies.
    const ChildResult v = run_program({BRINDLEX_BINARY, "--verify", out.string()});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
}

// The same options and data make the same record, whichever folder the data was read from, and a folder
// whose name is not UTF-8 stops nothing.
TEST(RecordVideo, SameRecordFromAnyDataFolder) {
    const TempDir tmp("video");
    // The bytes 0xff and 0xfe can't occur in valid UTF-8. A path like this would make JSON
    // serialisation throw if it were put into the manifest as it is.
    const fs::path folders[] = {tmp / "data", tmp / "other \xff\xfe folder"};
    std::vector<std::map<std::string, std::vector<uint8_t>>> records;
    for (const fs::path& data : folders) {
        fs::create_directories(data);
        for (const char* name : {"brindlex.d00", "brindlex.d01"})
            fs::copy_file(fs::path(FIXTURE_DIR) / "oracle" / name, data / name);
        const fs::path out = data / "out";
        const ChildResult r = record(out, {"--escape-at", "3", "--data", data.string(), "--no-frames", "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) files[fs::relative(entry.path(), out).string()] = read_file(entry.path());
        records.push_back(files);
    }
    ASSERT_EQ(records[0].size(), records[1].size());
    // Sizes were compared first, so a name found in only one record shows up here: operator[]
    // gives an empty entry for it, which differs from the other's bytes. Comparing inside
    // EXPECT_TRUE keeps gtest from printing whole files on a failure.
    for (const auto& [name, bytes] : records[0]) EXPECT_TRUE(records[1][name] == bytes) << name;
    const std::string json(records[0]["record.json"].begin(), records[0]["record.json"].end());
    // The temporary folder is part of both data paths, so finding it would mean the manifest
    // depends on where the data lay.
    EXPECT_EQ(json.find(tmp.path().string()), std::string::npos) << json;
    EXPECT_EQ(json.find("time_of_day"), std::string::npos) << json;
}

TEST(RecordVideo, OnATerminalOneLineShowsThePhaseAndWhatIsLeftUnlessQuiet) {
    const TempDir tmp("video");
    int status = -1;
    const std::string shown = run_on_terminal({BRINDLEX_BINARY, "--record", (tmp / "out").string(), "--video",
                                               "--video-size", "320x240", "--no-frames", "--escape-at", "400"},
                                              status);
    ASSERT_EQ(status, 0) << shown;
    // Always at least the first update of a phase; "left" once an estimate can be made.
    for (const char* part : {"\rintro  frame 1 of ", "\rmain scene  frame ", "\rencoding  frame ", " spent"})
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
    // The line is wiped before the summary, which is the last line.
    const std::size_t summary = shown.find("\r\x1b[Kbrindlex: wrote ");
    ASSERT_NE(summary, std::string::npos) << shown;
    // The search starts just after the summary's own carriage return. The next one found must be
    // that of the line ending, so no progress update is drawn after the summary. The terminal
    // turns each newline into \r\n.
    EXPECT_EQ(shown.find('\r', summary + 1), shown.find("\r\n", summary)) << shown;

    const std::string quiet = run_on_terminal(
        {BRINDLEX_BINARY, "--record", (tmp / "quiet").string(), "--no-frames", "--escape-at", "0", "--quiet"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(quiet, "");
    EXPECT_TRUE(fs::exists(tmp / "quiet" / "record.json"));
}

// Each phase counts what it does against a total that never moves, and its last update reaches it.
TEST(RecordVideo, EachPhaseOfTheProgressLineEndsOnItsTotal) {
    const TempDir tmp("progress");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> last;  // each phase's last update, as shown
    };
    // The totals follow from 70 presents a second. Stopping at 2 s gives 140, stopping at 6 s
    // gives 420 - 315 = 105 in the main scene, and stopping at 45 s gives 3150 - 2655 = 495 in the
    // credits. Esc at 50 still shows frames 0 to 50, so 51. A later start doesn't shorten the
    // intro's count, since the run is still played from its beginning.
    const std::vector<Case> cases = {
        {{},
         {"intro  frame 315 of 315", "main scene  frame 2340 of 2340", "credits  frame 1609 of 1609",
          "encoding  file 6 of 6"}},
        {{"--escape-at", "50"}, {"intro  frame 51 of 51", "main scene  frame 180 of 180", "encoding  file 6 of 6"}},
        {{"--video", "--video-size", "320x240", "--no-frames", "--fps", "35"},
         {"intro  frame 315 of 315", "main scene  frame 2340 of 2340", "credits  frame 619 of 619",
          "encoding  frame 3309 of 3309"}},
        // Clips: each phase ends at the stop, in the intro, the main scene or the credits wait.
        {{"--stop-at", "2"}, {"intro  frame 140 of 140", "encoding  file 6 of 6"}},
        {{"--start-at", "3", "--stop-at", "6"},
         {"intro  frame 315 of 315", "main scene  frame 105 of 105", "encoding  file 6 of 6"}},
        {{"--no-frames", "--stop-at", "45"},
         {"intro  frame 315 of 315", "main scene  frame 2340 of 2340", "credits  frame 495 of 495",
          "encoding  file 6 of 6"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::string> argv = {BRINDLEX_BINARY, "--record", (tmp / std::to_string(n++)).string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        int status = -1;
        const std::string shown = run_on_terminal(argv, status);
        ASSERT_EQ(status, 0) << shown;
        // The updates, one per carriage return, cut to "phase  unit N of T".
        std::vector<std::string> last;
        std::string phase, total;
        for (std::size_t at = 0; (at = shown.find('\r', at)) != std::string::npos; ++at) {
            // An update ends at the next carriage return or escape sequence. If neither follows,
            // find_first_of gives npos, and the huge length makes substr take the rest of the
            // output.
            const std::string line = shown.substr(at + 1, shown.find_first_of("\r\x1b", at + 1) - at - 1);
            const std::size_t of = line.find(" of ");
            // Skips what follows a carriage return but isn't an update, such as a line ending or
            // the wipe before the summary.
            if (of == std::string::npos) continue;
            // Cuts at the first double space after " of ", which drops the time figures. Double
            // spaces separate the fields because a name such as "main scene" contains a single
            // one.
            const std::string count = line.substr(0, line.find("  ", of));
            const std::string name = count.substr(0, count.find("  "));
            const std::string this_total = count.substr(of + 4);
            // A new name opens a new entry and its total is taken as it is. Within a phase the
            // entry is overwritten, so it ends up holding the last update.
            if (name != phase) {
                last.push_back(count);
                phase = name;
            } else {
                EXPECT_EQ(this_total, total) << "the total moved in " << count;
                last.back() = count;
            }
            total = this_total;
        }
        // Comparing the whole list also checks the order of the phases and that no unexpected one
        // appears, such as credits after an early Esc.
        EXPECT_EQ(last, c.last) << shown;
    }
}

TEST(RecordVideo, TheProgressLinesEstimateOfTheFramesIsCloseToWhatARecordHolds) {
    const TempDir tmp("video");
    struct Case {
        uint64_t fps;
        // -1 stands for a run without Esc: the option is then left out, while
        // expected_record_frames still receives the -1.
        int64_t escape_at;
    };
    for (const Case& c : {Case{70, -1}, Case{35, -1}, Case{100, -1}, Case{70, 50}, Case{70, 1000}}) {
        const fs::path out = tmp / ("out-" + std::to_string(c.fps) + "-" + std::to_string(c.escape_at));
        std::vector<std::string> argv = {BRINDLEX_BINARY,       "--record",    out.string(), "--fps",
                                         std::to_string(c.fps), "--no-frames", "--quiet"};
        if (c.escape_at >= 0) argv.insert(argv.end(), {"--escape-at", std::to_string(c.escape_at)});
        ASSERT_EQ(run_program(argv).status, 0);
        const double seconds = manifest_of(out)["durations_seconds"]["music"];
        const auto frames = static_cast<double>(expected_record_frames(c.fps, c.escape_at));
        // The music's length in the finished manifest, multiplied by the frame rate, is the
        // measure. The estimate may miss it by two frames at any of the rates.
        EXPECT_NEAR(frames, seconds * static_cast<double>(c.fps), 2.0) << c.fps << " fps, Esc at " << c.escape_at;
    }
}

// A clip of a 16:9 video at 30 frames a second from 3 s to 6 s, over the intro's end at 4.5 s
// (present 315): each frame k shows present 210 + floor(k * 70 / 30), the one on screen at its time,
// between black bars; it lasts 3 s to the sample, with a chapter for each scene.
TEST(RecordVideo, AClipAtItsOwnRateShowsThePresentOnScreenAtEachFrame) {
    const TempDir tmp("video");
    const fs::path out = tmp / "out";
    const ChildResult r =
        record(out, {"--video", "--video-size", "640x360", "--video-fps", "30", "--start-at", "3", "--stop-at", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Not frame 0 nor 89, whose presents have a neighbour outside the clip to hold them against.
    const std::set<int64_t> wanted = {1, 2, 44, 45, 46, 88};
    const Decoded d = decode_keeping(out / "brindlex.mp4", wanted);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.info.width, 640);
    EXPECT_EQ(d.info.height, 360);
    EXPECT_EQ(d.info.sample_aspect.num, d.info.sample_aspect.den);
    EXPECT_EQ(d.info.frame_rate.num, 30 * d.info.frame_rate.den);
    // 3 s at 30 frames a second. The lengths below are compared exactly, because a clip's sound is
    // cut at its stop.
    EXPECT_EQ(d.info.frames, 90);
    EXPECT_DOUBLE_EQ(d.info.video_seconds, 3.0);
    EXPECT_DOUBLE_EQ(d.info.audio_seconds, 3.0);
    auto png_of = [&](int64_t present) {
        // The PNGs keep their numbers from the whole run, so the clip's first present is
        // frames/000210.png and not 000000.png.
        char name[32];
        std::snprintf(name, sizeof name, "frames/%06lld.png", static_cast<long long>(present));
        return out / name;
    };
    for (const int64_t k : wanted) {
        // Multiplying before the integer division gives the floor. For k = 44, 3080 / 30 = 102, so
        // present 312; rounding 102.67 would give 313. For k = 45 the result is exactly 105, so
        // present 315, the first of the main scene.
        const int64_t present = 210 + k * 70 / 30;
        expect_frame_close(d, k, png_of(present));
        // And closer to it than to the presents beside it, which the rounding of k * 70 / 30 would give.
        auto error_of = [&](int64_t p) {
            return compare(d.kept.at(k), d.stride, d.info.width, d.info.height, read_indexed_png(png_of(p).string()))
                .mean_absolute;
        };
        // The limits in expect_frame_close are loose enough that a neighbouring present could pass
        // them too. Only comparing the errors shows that the right one was chosen.
        const double own = error_of(present);
        EXPECT_LT(own, error_of(present - 1)) << "frame " << k;
        EXPECT_LT(own, error_of(present + 1)) << "frame " << k;
    }
    const std::vector<Chapter> chapters = chapters_of(out / "brindlex.mp4");
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, "intro");
    EXPECT_DOUBLE_EQ(chapters[0].start, 0.0);
    EXPECT_EQ(chapters[1].title, "main scene");
    // The scene begins at 4.5 s of the run and the clip at 3 s, so chapter times count from the
    // clip's start. That is frame 45 at 30 fps.
    EXPECT_DOUBLE_EQ(chapters[1].start, 1.5);
    EXPECT_DOUBLE_EQ(chapters[1].end, 3.0);
    const nlohmann::json manifest = manifest_of(out);
    EXPECT_EQ(manifest["manifest_version"], 2);
    EXPECT_EQ(manifest["options"]["video_fps"], 30);
    EXPECT_EQ(manifest["counts"]["video_frames"], 90);
}

// The lossless copy takes the rate too, and holds the credits' chapter where the clip reaches them.
TEST(RecordVideo, TheLosslessCopyOfAClipHasItsRateAndChapters) {
    const TempDir tmp("video");
    const fs::path out = tmp / "out";
    const ChildResult r = record(out, {"--video-quality", "lossless", "--video-fps", "50", "--no-frames", "--start-at",
                                       "37", "--stop-at", "39"});
    ASSERT_EQ(r.status, 0) << r.err;
    DecodedDigest digest;
    std::string error;
    ASSERT_TRUE(digest_video((out / "brindlex.mkv").string(), digest, error)) << error;
    // 2 s at 50 frames a second. The sound below is 2 s at the chip's own rate, exact to the
    // sample.
    EXPECT_EQ(digest.frames.size(), 100u);
    EXPECT_EQ(digest.samples, uint64_t{2 * opl2_sample_rate_hz});
    const std::vector<Chapter> chapters = chapters_of(out / "brindlex.mkv");
    // The intro ends at 4.5 s, long before this clip starts, so it must get no chapter.
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, "main scene");
    EXPECT_EQ(chapters[1].title, "credits");
    // The credits from the first frame at or after the text mode's switch, 37.93 s: frame 47 of the clip at 50 fps.
    EXPECT_DOUBLE_EQ(chapters[1].start, 47 / 50.0);
}

// sha256sum -c, as anyone checks a copy without brindlex: whole, it passes; one byte changed, it fails
// naming that file.
TEST(RecordVideo, SHA256SUMSChecksEveryFileWithTheStandardTool) {
    NEEDS_PROGRAM("sha256sum", "coreutils");
    const TempDir tmp("video");
    const fs::path out = tmp / "out";
    // Half a second is enough, but it has to contain present 90, at about 1.29 s, because
    // frames/000090.png is altered below.
    ASSERT_EQ(record(out, {"--video", "--video-size", "320x240", "--start-at", "1", "--stop-at", "1.5"}).status, 0);
    std::set<std::string> listed;
    const std::string sums = read_file_bytes(out / "SHA256SUMS");
    // Each line has 64 hex digits, two separator characters and then the name, so the name starts
    // at 66 and is end - at - 66 characters long.
    for (std::size_t at = 0, end; (end = sums.find('\n', at)) != std::string::npos; at = end + 1)
        listed.insert(sums.substr(at + 66, end - at - 66));
    std::set<std::string> present;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) present.insert(fs::relative(entry.path(), out).string());
    // Only the sums file itself is left out, as it can't hold its own hash. Unlike in the
    // manifest, record.json has to be listed.
    present.erase("SHA256SUMS");
    EXPECT_EQ(listed, present);
    // The names in the list are relative, so the tool has to run inside the record's folder.
    const ChildResult whole = run_program({find_program("sha256sum"), "-c", "--quiet", "SHA256SUMS"}, out.string());
    EXPECT_EQ(whole.status, 0) << whole.out << whole.err;
    for (const char* name : {"music.dro", "record.json", "frames/000090.png"}) {
        SCOPED_TRACE(name);
        // The first five letters, "music", "recor" and "frame", differ, so each case gets a folder
        // of its own and a fresh copy with just one altered file.
        const fs::path copy = tmp / ("flipped " + std::string(name).substr(0, 5));
        fs::copy(out, copy, fs::copy_options::recursive);
        std::string bytes = read_file_bytes(copy / name);
        // Flipping the lowest bit of the middle byte keeps the file's size, so only the hash can
        // show the change.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        std::ofstream(copy / name, std::ios::binary | std::ios::trunc) << bytes;
        const ChildResult flipped =
            run_program({find_program("sha256sum"), "-c", "--quiet", "SHA256SUMS"}, copy.string());
        EXPECT_EQ(flipped.status, 1);
        // --quiet drops the OK lines, so an exact match shows that this file failed and no other
        // did. The tool's closing warning goes to standard error.
        EXPECT_EQ(flipped.out, std::string(name) + ": FAILED\n");
    }
}

TEST(RecordVideo, OptionsItCannotTakeAreRefusedWithStatusTwo) {
    const TempDir tmp("video");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string out = (tmp / "out").string();
    // Each case breaks one rule, and the size limits are tested just past each edge. Between 5.001
    // s and 5.002 s lie positions 350.07 and 350.14 at 70 a second, so no present starts there. An
    // odd size such as 641 can't be halved for the colour planes of the yuv420p format.
    for (const Case& c : std::vector<Case>{
             {{"--video"}, "--video needs --record"},
             {{"--record", out, "--video-size", "640x480"}, "--video-size needs --video"},
             {{"--record", out, "--video", "--video-size", "3842x2160"}, "3840x2160"},
             {{"--record", out, "--video", "--video-size", "3840x2162"}, "3840x2160"},
             {{"--record", out, "--video-fps", "60"}, "--video-fps needs --video"},
             {{"--record", out, "--video", "--video-fps", "241"}, "1 to 240"},
             {{"--record", out, "--video", "--video-fps", "0"}, "1 to 240"},
             {{"--video-fps", "60"}, "--video-fps needs --record"},
             {{"--record", out, "--stop-at", "0"}, "is not after --start-at 0 s"},
             {{"--record", out, "--start-at", "5", "--stop-at", "5"}, "is not after --start-at 5 s"},
             {{"--record", out, "--start-at", "5.001", "--stop-at", "5.002"}, "leaves no frame after the start"},
             {{"--record", out, "--stop-at", "100"}, "past the end of the run"},
             {{"--stop-at", "10"}, "--stop-at needs --record"},
             {{"--record", out, "--video", "--video-size", "641x480"}, "even"},
             {{"--record", out, "--video", "--video-size", "640"}, "960x720"},
             {{"--record", out, "--video", "--video-size", "x480"}, "960x720"},
             {{"--record", out, "--video", "--fps", "500"}, "240"},
         }) {
        std::vector<std::string> argv = {BRINDLEX_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildResult r = run_program(argv);
        EXPECT_EQ(r.status, 2) << c.message;
        // Only the first line of the error output is searched, so the message must come first and
        // can't be matched by help text further down.
        const std::string first_line = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first_line.find(c.message), std::string::npos) << r.err;
        // All the cases share one folder that must not exist after any of them, so an option has
        // to be refused before anything is created on disk.
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
}

}  // namespace
