#pragma once
// The video's picture, one frame per index, a picture standing until the next one comes: scaled
// into 4:2:0 frames for x264, or for the lossless copy placed in whole pixels for FFV1.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backends/record/video_encoder.h"
#include "backends/record/video_muxer.h"
#include "backends/record/video_picture.h"

class PictureStream {
public:
    bool open(const VideoSettings& settings, VideoMuxer& muxer, std::string& problem);
    // `view` from frame `index` on; the frames before it repeat the last picture.
    bool show(uint64_t index, const PictureView& view, VideoMuxer& muxer, std::string& problem);
    // The last picture again, up to `frame_count` frames and at most `limit` of them.
    bool repeat_until(uint64_t frame_count, uint64_t limit, VideoMuxer& muxer, std::string& problem);
    // What the encoder still holds, into the file.
    bool end(VideoMuxer& muxer, std::string& problem);

    bool has_picture() const { return have_picture; }
    uint64_t frames_sent() const { return next_frame; }
    uint64_t frames_written() const { return encoded.packets_written; }

private:
    bool open_h264(bool global_header, std::string& problem);
    bool open_ffv1(bool global_header, std::string& problem);
    void place(const PictureView& view);
    bool convert(const PictureView& view, bool& repeat, std::string& problem);
    bool send_picture(bool repeat, VideoMuxer& muxer, std::string& problem);

    VideoSettings settings;
    EncodedStream encoded;
    FramePtr picture;
    std::map<std::pair<int, int>, NearestScaler> scalers;
    std::array<uint8_t, dac_bytes> palette{};
    YuvPalette yuv;
    bool have_palette = false;
    std::vector<uint8_t> last_pixels;
    int last_width = 0, last_height = 0;
    bool have_picture = false;
    uint64_t next_frame = 0;
};
