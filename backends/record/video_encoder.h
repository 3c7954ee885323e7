#pragma once
// An MP4 of the run made in process with FFmpeg's libraries: H.264 (x264) in 4:2:0 and AAC at 48 kHz,
// the index moved to the front of the file so that it plays while it downloads. Same input, same bytes:
// every encoder and the muxer run bit-exact, with a fixed number of threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/record/video_output.h"
#include "backends/record/video_picture.h"
#include "platform/sound_chip.h"

// The lossless archive copy's one size: the 720 x 400 of the VGA's text screen, in which the credits
// stand dot for dot and each 320 x 200 frame as 2 x 2 blocks, 640 x 400 with 40 black columns each side.
constexpr int lossless_width = 720;
constexpr int lossless_height = 400;

struct VideoSettings {
    // The archive copy: FFV1 (RGB, every frame a key frame) and FLAC at the chip's own rate in Matroska,
    // decoding to the record's frames and music.wav's samples exactly. Size and quality are fixed then.
    bool lossless = false;
    int width = 1600;  // 5 x 6 target pixels for each of 320 x 200: the 4:3 screen, crisp
    int height = 1200;
    int fps = 70;
    int audio_input_rate_hz = opl2_sample_rate_hz;
    int audio_rate_hz = 48000;
    int audio_bit_rate = 160000;
    // Chosen by measurement (bench/video.md): the fastest preset, with the 8 x 8 transform and
    // CABAC back on for the High profile and a sixth less size at the same picture.
    std::string preset = "ultrafast";
    int crf = 23;
    std::string x264_params = "8x8dct=1:cabac=1";
    // Fixed rather than taken from the machine: x264's output depends on its thread count.
    int threads = 4;
};

// OUT/brindlex.mp4, or OUT/brindlex.mkv for the lossless copy.
const char* video_file_name(const VideoSettings& settings);

// Where a picture of width x height stands in the lossless copy: each of its pixels a scale x scale
// block from (left, top), the largest whole scale that fits, centred.
struct LosslessPlacement {
    int scale, left, top;
};
LosslessPlacement lossless_placement(int width, int height);

// Where the screen stands in a frame of the MP4. A frame of 16:9 or wider, which players and sites
// show with square pixels whatever its mark says, has the 4:3 picture at its full height between
// black bars, its pixels square. Any other frame is filled, its pixels marked with the shape that
// shows it at 4:3 (square for 4:3 itself).
struct PictureArea {
    int left = 0, width = 0;
    int aspect_num = 1, aspect_den = 1;  // the shape of a pixel of the frame
};
PictureArea picture_area(int width, int height);

// The largest video, 4K UHD.
constexpr int max_video_width = 3840;
constexpr int max_video_height = 2160;

// The ways a video size can be refused, or "" if the encoder takes it: both even (4:2:0), from
// 320 x 200 to 3840 x 2160.
std::string video_size_problem(int width, int height);

// A chapter of the video: its title and the frame it starts on. It lasts to the next one's start.
struct VideoChapter {
    std::string title;
    uint64_t first_frame = 0;
};

// The settings and the libraries' versions as one line, for the record's manifest.
std::string video_description(const VideoSettings& settings);

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Sets up both encoders and writes the header; false with a message naming the file. The
    // output must outlive the encoder.
    bool open(VideoOutput& output, const VideoSettings& settings, std::string& error);
    // The picture shown from frame `index` on; frames left out since the last picture repeat it.
    // Any source size is scaled to fill the whole frame. An index before the next frame is refused.
    bool add_picture(uint64_t index, const PictureView& picture, std::string& error);
    // Mono 16-bit samples at the input rate, the first one at time 0.
    bool add_audio(const int16_t* samples, std::size_t count, std::string& error);
    // Repeats the last picture up to `frame_count` frames, at most `limit` of them in this call;
    // false only on failure. Lets a caller show progress through a long still end.
    bool repeat_until(uint64_t frame_count, uint64_t limit, std::string& error);
    // Repeats the last picture up to `frame_count` frames, ends the audio exactly where its input
    // ended (at the output rate) and completes the file, with its chapters (in order, each starting
    // before frame_count).
    bool finish(uint64_t frame_count, std::string& error, const std::vector<VideoChapter>& chapters = {});

    uint64_t frames_sent() const;
    uint64_t frames_written() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
