/*
 * Turns a run's pictures and sound into one video file, either H.264 with AAC in MP4 or FFV1 with
 * FLAC in Matroska. The encoder is a thin front: it checks arguments and order, then passes
 * pictures to a PictureStream and samples to a SoundStream, which both write through one shared
 * VideoMuxer. Calls go open, then pictures and audio, then finish, which is given the final frame
 * count. The first failure is kept in the shared state and makes later adding, repeating and
 * finishing calls fail too. The free functions work out names, sizes and placement without that
 * state.
 */
#include "backends/record/video_encoder.h"

#include <algorithm>
#include <cstdio>

#include "backends/record/picture_stream.h"
#include "backends/record/sound_stream.h"
#include "backends/record/video_muxer.h"

const char* video_file_name(const VideoSettings& settings) {
    return settings.lossless ? "brindlex.mkv" : "brindlex.mp4";
}

// Centres the picture at the largest whole-number scale that fits both ways, so every source pixel
// becomes an equal square block. The scale never drops below 1, so a picture larger than the
// canvas gets negative offsets. Width and height are divisors and must not be zero.
LosslessPlacement lossless_placement(int width, int height) {
    const int scale = std::max(1, std::min(lossless_width / width, lossless_height / height));
    return {scale, (lossless_width - scale * width) / 2, (lossless_height - scale * height) / 2};
}

std::string video_description(const VideoSettings& s) {
    const unsigned v = avcodec_version();
    char text[256];
    if (s.lossless) {
        // avcodec_version() packs major, minor and micro into one integer, hence the shifts and
        // masks. Text beyond the buffer is cut off, not overrun.
        std::snprintf(text, sizeof text,
                      "FFV1 (version 3, %d slices, every frame a key frame) %dx%d RGB at %d fps, frames 2 x 2 from "
                      "(40, 0), the text screen 1 x 1; FLAC %d Hz mono 16-bit; Matroska; libavcodec %u.%u.%u",
                      s.threads, lossless_width, lossless_height, s.fps, s.audio_input_rate_hz, v >> 16,
                      (v >> 8) & 0xFF, v & 0xFF);
        return text;
    }
    std::snprintf(text, sizeof text,
                  "H.264 (libx264, preset %s, crf %d%s%s, %d threads) %dx%d yuv420p BT.709 at %d fps; AAC %d Hz mono "
                  "%d kb/s; libavcodec %u.%u.%u",
                  s.preset.c_str(), s.crf, s.x264_params.empty() ? "" : ", ", s.x264_params.c_str(), s.threads, s.width,
                  s.height, s.fps, s.audio_rate_hz, s.audio_bit_rate / 1000, v >> 16, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

PictureArea picture_area(int width, int height) {
    PictureArea area;
    // Tests for 16:9 or wider without dividing; 64 bits keep the products from overflowing.
    // 854x480 passes (7686 >= 7680) and gets a picture 640 wide, with left = 107 rounded down to
    // 106.
    if (int64_t{width} * 9 >= int64_t{height} * 16) {
        // 4:3 of the height, even, and an even bar on the left so that no chroma sample straddles
        // the picture's edge.
        area.width = (height * 4 / 3 + 1) & ~1;
        area.left = ((width - area.width) / 2) & ~1;
        return area;
    }
    // Narrower than 16:9, the picture fills the width and the pixels' shape makes up the 4:3. For
    // 320x200 that is 800:960, reduced to 5:6, and 320 * 5/6 by 200 is 4:3.
    area.width = width;
    area.aspect_num = 4 * height;
    area.aspect_den = 3 * width;
    av_reduce(&area.aspect_num, &area.aspect_den, area.aspect_num, area.aspect_den, 1 << 16);
    return area;
}

// An empty result means the size is accepted; both limits are inclusive. Sizes must be even
// because yuv420p shares each chroma sample between 2 x 2 pixels.
std::string video_size_problem(int width, int height) {
    if (width < 320 || height < 200 || width > max_video_width || height > max_video_height)
        return "a video size goes from 320x200 to " + std::to_string(max_video_width) + "x" +
               std::to_string(max_video_height);
    if (width % 2 || height % 2) return "a video's width and height must be even";
    return "";
}

struct VideoEncoder::State {
    VideoSettings settings;
    std::string path;
    // Declared first, so that the file outlives the streams that write to it.
    VideoMuxer muxer;
    PictureStream video;
    SoundStream audio;
    // True from a written header until finish() succeeds, so finish() is refused both before a
    // good open and a second time.
    bool header_written = false;
    bool failed = false;

    // Every failure ends the video; its message names the file.
    bool fail(std::string& error, const std::string& problem) {
        failed = true;
        // A write that failed below says why better than the muxer can.
        error = !muxer.output_error().empty() ? muxer.output_error() : path + ": " + problem;
        return false;
    }
    bool open(VideoOutput& output, std::string& problem);
};

bool VideoEncoder::State::open(VideoOutput& output, std::string& problem) {
    problem = video_size_problem(settings.width, settings.height);
    if (!problem.empty()) return false;
    if (settings.fps < 1) return av_fail(problem, "the frame rate must be at least 1");
    // The muxer opens first because both streams are opened against it, and the header waits until
    // both have succeeded.
    if (!muxer.open(output, path, settings.lossless, problem) || !video.open(settings, muxer, problem) ||
        !audio.open(settings, muxer, problem))
        return false;
    // An MP4's edit lists, which trim the audio to the input's length, count in this unit: exact for
    // a sample and for a frame (the default, a millisecond, is neither).
    const int64_t timescale = settings.audio_rate_hz / av_gcd(settings.audio_rate_hz, settings.fps) * settings.fps;
    // The timescale is the least common multiple of the two rates: 48000 Hz and 70 fps give 4800 *
    // 70 = 336000, so a sample lasts 7 units and a frame 4800.
    if (!muxer.write_header(timescale, problem)) return false;
    header_written = true;
    return true;
}

VideoEncoder::VideoEncoder() : state(std::make_unique<State>()) {}
VideoEncoder::~VideoEncoder() = default;

uint64_t VideoEncoder::frames_sent() const { return state->video.frames_sent(); }
uint64_t VideoEncoder::frames_written() const { return state->video.frames_written(); }

bool VideoEncoder::open(VideoOutput& output, const VideoSettings& settings, std::string& error) {
    State& s = *state;
    s.settings = settings;
    // The lossless canvas has a fixed size, so the caller's width and height are replaced before
    // anything reads them.
    if (settings.lossless) {
        s.settings.width = lossless_width;
        s.settings.height = lossless_height;
    }
    s.path = output.name();
    // Failures come back as messages, one line each: the libraries' own stay off the terminal.
    av_log_set_level(AV_LOG_QUIET);
    std::string problem;
    // fail() returns false, so this yields true on success and otherwise false with the error
    // filled in. The other calls use the same pattern.
    return s.open(output, problem) || s.fail(error, problem);
}

bool VideoEncoder::add_picture(uint64_t index, const PictureView& view, std::string& error) {
    State& s = *state;
    if (s.failed) return s.fail(error, "the video already failed");
    // With frames_sent() at 5, index 4 is refused, while 5 or a later index goes on to show().
    if (index < s.video.frames_sent()) return s.fail(error, "frame " + std::to_string(index) + " comes after its time");
    if (!view.pixels || !view.palette || view.width < 2 || view.height < 2) return s.fail(error, "empty picture");
    std::string problem;
    return s.video.show(index, view, s.muxer, problem) || s.fail(error, problem);
}

bool VideoEncoder::add_audio(const int16_t* samples, std::size_t count, std::string& error) {
    State& s = *state;
    if (s.failed) return s.fail(error, "the video already failed");
    std::string problem;
    return s.audio.add(samples, count, s.muxer, problem) || s.fail(error, problem);
}

bool VideoEncoder::repeat_until(uint64_t frame_count, uint64_t limit, std::string& error) {
    State& s = *state;
    if (s.failed) return s.fail(error, "the video already failed");
    // Without a picture there is nothing to repeat, so this succeeds only when no further frames
    // are asked for.
    if (!s.video.has_picture()) return frame_count <= s.video.frames_sent() || s.fail(error, "no picture to show");
    std::string problem;
    return s.video.repeat_until(frame_count, limit, s.muxer, problem) || s.fail(error, problem);
}

bool VideoEncoder::finish(uint64_t frame_count, std::string& error, const std::vector<VideoChapter>& chapters) {
    State& s = *state;
    if (s.failed || !s.header_written) return s.fail(error, "the video already failed");
    if (frame_count < s.video.frames_sent()) return s.fail(error, "fewer frames than were given");
    if (!s.video.has_picture() && frame_count > 0) return s.fail(error, "no picture to show");
    // Chapters must start at strictly rising frames, all before the end: with 100 frames, starts
    // of 0, 40, 40 fail at the third, and so does a start of 100.
    for (std::size_t i = 0; i < chapters.size(); ++i)
        if (chapters[i].first_frame >= frame_count || (i > 0 && chapters[i].first_frame <= chapters[i - 1].first_frame))
            return s.fail(error, "chapter " + chapters[i].title + " is out of order or past the end");
    std::string problem;
    // The order matters: the last picture is held to the full length, both encoders are drained
    // into the file, and the trailer closes it last. The chain stops at the first step that fails,
    // leaving its message in problem.
    const bool done = s.video.repeat_until(frame_count, UINT64_MAX, s.muxer, problem) &&
                      s.video.end(s.muxer, problem) && s.audio.end(s.muxer, problem) &&
                      s.muxer.add_chapters(chapters, s.settings.fps, frame_count, problem) &&
                      s.muxer.write_trailer(problem);
    if (!done) return s.fail(error, problem);
    s.header_written = false;
    return true;
}
