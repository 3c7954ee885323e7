/*
 * Tests a video encoder by running it and decoding what it wrote. Synthetic pictures and PCM
 * samples go through an encoder into a file in a temporary directory, and a decoder then reports
 * streams, timing, pixels and sound for comparison with the input. Each run that makes a video
 * keeps one order: create the file, open the encoder on it, add pictures by rising frame number,
 * add audio, then finish with the total frame count. A picture stays on screen until the next one,
 * so few pictures can fill many frames.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "backends/record/video_encoder.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/video_decode.h"

namespace fs = std::filesystem;

namespace {

// The framework builds a new fixture for each test, so tests can use the same file names without
// meeting each other's output.
class VideoEncoderTest : public ::testing::Test {
protected:
    // KEEP=1 leaves the videos behind to look at.
    void TearDown() override {
        // Tests only that the variable exists, so KEEP=0 keeps the files too. This runs before the
        // members are destroyed, while tmp can still be told to keep its directory.
        if (getenv("KEEP")) tmp.keep();
    }
    // Has to be declared before dir, which is initialised from it.
    TempDir tmp{"video"};
    fs::path dir = tmp.path();
};

// A picture whose every pixel tells where it is: a colour per 8 x 8 block of a 320 x 200 screen.
struct TestPicture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000);
    std::vector<uint8_t> palette = std::vector<uint8_t>(dac_bytes);
    // The frame number moves both the colour index and the red component, so a wrongly timed
    // picture can't pass for the right one. Between frames 3 and 4, modulo 256, a block's red
    // moves by 37 + 11 = 48, green by 91 and blue by -53, a mean difference of at least 64 per
    // component.
    explicit TestPicture(int frame) {
        for (int i = 0; i < 256; ++i) {
            palette[3 * i] = static_cast<uint8_t>(i * 37 + frame * 11);
            palette[3 * i + 1] = static_cast<uint8_t>(i * 91);
            // Goes below zero from i = 5 on; the cast wraps it modulo 256.
            palette[3 * i + 2] = static_cast<uint8_t>(255 - i * 53);
        }
        // There are 40 blocks across and 25 down, so the index wraps: the last block of frame 0 is
        // 24 * 40 + 39 = 999, stored as 231. Neighbours differ by one index, or by 40 vertically,
        // which makes a shifted or badly scaled picture show up.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<uint8_t>((y / 8) * 40 + x / 8 + frame);
    }
    // Hands out pointers into this picture's own vectors, so the picture must outlive the view. A
    // temporary lasts until the end of the full expression that uses it.
    PictureView view() const { return {320, 200, pixels.data(), palette.data()}; }
};

// The mean difference per component between a decoded frame and the picture it was made of.
double mean_error(const uint8_t* rgb, int stride, const TestPicture& picture, int width, int height) {
    // The expected image is the source scaled by picking a source column and row for each output
    // pixel, without blending, so smoothing at block edges counts as error.
    const std::vector<int> columns = nearest_source_indices(320, width);
    const std::vector<int> rows = nearest_source_indices(200, height);
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t p = picture.pixels[static_cast<std::size_t>(rows[y] * 320 + columns[x])];
            // The decoded rows are stride bytes apart, which may be more than 3 * width. Both
            // operands become int, so the difference can be negative before abs.
            for (int k = 0; k < 3; ++k) sum += std::abs(int(rgb[y * stride + 3 * x + k]) - picture.palette[3 * p + k]);
        }
    return sum / (3.0 * width * height);
}

// The error text has a meaning only when ok is false.
struct Encoded {
    bool ok = false;
    std::string error;
};

// Ten frames at 10 fps, the picture changing on frames 0, 3 and 4 and repeated after; 1.2 s of a tone.
Encoded encode_sample(const fs::path& path, const VideoSettings& settings, int frames = 12) {
    Encoded result;
    FileVideoOutput file;
    VideoEncoder encoder;
    // 6/5 of a second of input matches the default 12 frames at 10 fps.
    std::vector<int16_t> tone(static_cast<std::size_t>(settings.audio_input_rate_hz * 6 / 5));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] =
            static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / opl2_sample_rate_hz));
    // The chain stops at the first step that fails and leaves that step's message in the error.
    // The audio goes in as two pieces, the second taking the remainder, so an odd length loses no
    // sample and the join between calls is exercised.
    result.ok = file.create(path.string(), result.error) && encoder.open(file, settings, result.error) &&
                encoder.add_picture(0, TestPicture(0).view(), result.error) &&
                encoder.add_picture(3, TestPicture(3).view(), result.error) &&
                encoder.add_picture(4, TestPicture(4).view(), result.error) &&
                encoder.add_audio(tone.data(), tone.size() / 2, result.error) &&
                encoder.add_audio(tone.data() + tone.size() / 2, tone.size() - tone.size() / 2, result.error) &&
                encoder.finish(static_cast<uint64_t>(frames), result.error) && file.close(result.error);
    return result;
}

VideoSettings small_settings() {
    VideoSettings s;
    s.width = 640;
    s.height = 480;
    s.fps = 10;
    return s;
}

TEST_F(VideoEncoderTest, StreamsFramesAndTimingDecodeAsGiven) {
    const fs::path path = dir / "out.mp4";
    const Encoded e = encode_sample(path, small_settings());
    ASSERT_TRUE(e.ok) << e.error;

    // Which picture each frame should show: frames 1 and 2 repeat frame 0, 5 on repeat frame 4.
    const int shown[12] = {0, 0, 0, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    DecodedMp4 info;
    std::string error;
    std::vector<double> errors;
    ASSERT_TRUE(decode_mp4(
        path.string(),
        [&](int64_t index, const uint8_t* rgb, int stride) {
            // The modulo keeps the lookup inside the array if more than 12 frames arrive; the
            // frame count is checked afterwards.
            errors.push_back(mean_error(rgb, stride, TestPicture(shown[index % 12]), 640, 480));
        },
        info, error))
        << error;
    EXPECT_EQ(info.video_streams, 1);
    EXPECT_EQ(info.audio_streams, 1);
    EXPECT_EQ(info.other_streams, 0);
    EXPECT_EQ(info.video_codec, "h264");
    EXPECT_TRUE(info.profile == FF_PROFILE_H264_MAIN || info.profile == FF_PROFILE_H264_HIGH) << info.profile;
    EXPECT_EQ(info.pixel_format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.sample_aspect.num, info.sample_aspect.den);  // 4:3 already: square pixels
    // Cross-multiplied, so the rate matches whether or not the fraction is reduced.
    EXPECT_EQ(info.frame_rate.num, 10 * info.frame_rate.den);
    EXPECT_EQ(info.frames, 12);
    EXPECT_NEAR(info.video_seconds, 1.2, 1e-9);
    ASSERT_EQ(errors.size(), 12u);
    // Blocks of strong colours at 2 x 2.4 pixels each: the coarsest case the default settings meet.
    for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_LT(errors[i], 6.0) << "frame " << i;
    // Plays while it downloads: the index comes before the media.
    EXPECT_GE(info.moov_offset, 0);
    // A negative offset would satisfy this comparison by itself, hence the check before it.
    EXPECT_LT(info.moov_offset, info.mdat_offset);
}

TEST_F(VideoEncoderTest, AudioIsResampledToTheInputsLengthAndStartsOnItsFirstSample) {
    const fs::path path = dir / "out.mp4";
    VideoSettings settings = small_settings();
    FileVideoOutput file;
    VideoEncoder encoder;
    std::string error;
    // Silence with one click at exactly 0.5 s of the input.
    std::vector<int16_t> samples(opl2_sample_rate_hz);
    samples[opl2_sample_rate_hz / 2] = 30000;
    ASSERT_TRUE(file.create(path.string(), error) && encoder.open(file, settings, error) &&
                encoder.add_picture(0, TestPicture(0).view(), error) &&
                encoder.add_audio(samples.data(), samples.size(), error) && encoder.finish(10, error))
        << error;
    DecodedMp4 info;
    ASSERT_TRUE(decode_mp4(
        path.string(), [](int64_t, const uint8_t*, int) {}, info, error))
        << error;
    EXPECT_EQ(info.audio_codec, "aac");
    EXPECT_EQ(info.sample_rate, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.audio_start_seconds, 0.0);
    EXPECT_EQ(info.audio_seconds, 1.0);
    // AAC works in blocks of 1024 samples and 48000 is no multiple of that, so an exact count
    // needs the codec's padding left out of the track.
    EXPECT_EQ(info.audio.size(), 48000u);
    std::size_t peak = 0;
    // Compares magnitudes, as coding and resampling spread the click into ripples of both signs.
    // Half a second at 48000 Hz is sample 24000, so an uncorrected codec delay would move the
    // peak.
    for (std::size_t i = 0; i < info.audio.size(); ++i)
        if (std::fabs(info.audio[i]) > std::fabs(info.audio[peak])) peak = i;
    EXPECT_NEAR(static_cast<double>(peak), 24000.0, 1.0);
}

TEST_F(VideoEncoderTest, SameInputSameBytes) {
    ASSERT_TRUE(encode_sample(dir / "a.mp4", small_settings()).ok);
    ASSERT_TRUE(encode_sample(dir / "b.mp4", small_settings()).ok);
    const std::vector<uint8_t> a = read_file(dir / "a.mp4");
    // Keeps two empty results from passing as equal.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, read_file(dir / "b.mp4"));
}

TEST_F(VideoEncoderTest, SizesThatAreNotFourByThreeStillShowAsFourByThree) {
    VideoSettings settings = small_settings();
    settings.width = 320;
    settings.height = 200;
    const Encoded e = encode_sample(dir / "small.mp4", settings);
    ASSERT_TRUE(e.ok) << e.error;
    DecodedMp4 info;
    std::string error;
    ASSERT_TRUE(decode_mp4((dir / "small.mp4").string(), [](int64_t, const uint8_t*, int) {}, info, error)) << error;
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 200);
    // 320 x 200 pixels of 5:6 fill 4:3.
    EXPECT_EQ(info.sample_aspect.num * 6, info.sample_aspect.den * 5);
}

TEST_F(VideoEncoderTest, RefusesWhatItCannotMake) {
    struct Case {
        int width, height;
        const char* message;
    };
    // Each size breaks a limit in one dimension, and the message must name that limit. 319 is odd
    // as well as too small, yet the smallest size has to be reported.
    for (const Case& c : {Case{3842, 2160, "3840x2160"}, Case{3840, 2162, "3840x2160"}, Case{319, 200, "320x200"},
                          Case{320, 198, "320x200"}, Case{641, 480, "even"}, Case{640, 481, "even"}}) {
        VideoSettings settings = small_settings();
        settings.width = c.width;
        settings.height = c.height;
        FileVideoOutput file;
        VideoEncoder encoder;
        std::string error;
        ASSERT_TRUE(file.create((dir / "x.mp4").string(), error)) << error;
        EXPECT_FALSE(encoder.open(file, settings, error)) << c.width << "x" << c.height;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    FileVideoOutput file;
    std::string error;
    EXPECT_FALSE(file.create("/nonexistent-dir/x.mp4", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.mp4"), std::string::npos) << error;

    // Uses the same object whose create() has just failed, so a failure must not prevent another
    // attempt.
    ASSERT_TRUE(file.create((dir / "y.mp4").string(), error)) << error;
    VideoEncoder backwards;
    ASSERT_TRUE(backwards.open(file, small_settings(), error)) << error;
    ASSERT_TRUE(backwards.add_picture(5, TestPicture(0).view(), error)) << error;
    // Frame numbers must strictly increase: repeating 5 is refused just as going back would be.
    EXPECT_FALSE(backwards.add_picture(5, TestPicture(1).view(), error));
    EXPECT_NE(error.find("frame 5"), std::string::npos) << error;
    EXPECT_FALSE(backwards.finish(10, error));  // a failed video stays failed
}

// The audio track lasts as long as its input, to the nearest output sample, rounded up from a half.
TEST_F(VideoEncoderTest, TheAudioLastsItsInputsLengthToTheNearestSample) {
    const VideoSettings settings = small_settings();
    for (const std::size_t input : {std::size_t{49716}, std::size_t{49717}, std::size_t{49741}, std::size_t{12345}}) {
        const fs::path path = dir / ("out-" + std::to_string(input) + ".mp4");
        FileVideoOutput file;
        VideoEncoder encoder;
        std::string error;
        // A constant level will do, since only the number of samples is checked. The video is 1 s
        // long in each case while the audio may be shorter or longer, so the audio must not be cut
        // or padded to fit the pictures.
        const std::vector<int16_t> samples(input, 1000);
        ASSERT_TRUE(file.create(path.string(), error) && encoder.open(file, settings, error) &&
                    encoder.add_picture(0, TestPicture(0).view(), error) &&
                    encoder.add_audio(samples.data(), samples.size(), error) && encoder.finish(10, error))
            << error;
        DecodedMp4 info;
        ASSERT_TRUE(decode_mp4(
            path.string(), [](int64_t, const uint8_t*, int) {}, info, error))
            << error;
        // At 49716 Hz in and 48000 Hz out, 49717 samples give 48000.97, rounded up to 48001, and
        // 49741 give 48024.14, rounded down to 48024.
        const double exact = static_cast<double>(input) * settings.audio_rate_hz / settings.audio_input_rate_hz;
        EXPECT_EQ(info.audio.size(), static_cast<std::size_t>(std::floor(exact + 0.5))) << input << " samples in";
    }
}

// A key frame every four seconds on frame numbers alone: the first of each interval, never the one
// before nor after, whether the picture changes there or repeats.
TEST_F(VideoEncoderTest, KeyFramesAreTheFirstOfEveryFourSeconds) {
    struct Case {
        int fps;
        uint64_t frames;
        std::vector<uint64_t> changes;  // the frames a new picture comes on
        std::vector<int64_t> keys;
    };
    // The interval is 4 * fps: 8 frames at 2 fps, 12 at 3 fps. The cases cover one picture held
    // throughout, changes on and around each boundary, a video that ends just before its next key
    // frame would be due, and boundaries that fall on repeated pictures.
    const Case cases[] = {
        {2, 18, {0}, {0, 8, 16}},
        {2, 17, {0, 7, 8, 9, 15, 16}, {0, 8, 16}},
        {2, 16, {0, 7, 9}, {0, 8}},
        {3, 25, {0, 11, 13, 23}, {0, 12, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.frames) + " frames");
        const fs::path path = dir / "keys.mp4";
        VideoSettings settings = small_settings();
        settings.fps = c.fps;
        FileVideoOutput file;
        VideoEncoder encoder;
        std::string error;
        bool ok = file.create(path.string(), error) && encoder.open(file, settings, error);
        // Each temporary picture is gone before the next call, so the frames that repeat it can't
        // depend on its buffers. Once ok is false the remaining calls are skipped and the first
        // error is kept.
        for (uint64_t frame : c.changes)
            ok = ok && encoder.add_picture(frame, TestPicture(static_cast<int>(frame)).view(), error);
        ok = ok && encoder.finish(c.frames, error) && file.close(error);
        ASSERT_TRUE(ok) << error;
        DecodedMp4 info;
        ASSERT_TRUE(decode_mp4(
            path.string(), [](int64_t, const uint8_t*, int) {}, info, error))
            << error;
        EXPECT_EQ(info.frames, static_cast<int64_t>(c.frames));
        EXPECT_EQ(info.key_frames, c.keys);
    }
}

}  // namespace
