#pragma once
// The video's container over a VideoOutput, through FFmpeg's muxer with I/O of our own: MP4, or
// Matroska for the lossless copy. Each stream is added from its encoder and packets are
// interleaved; at the end the MP4's index moves to the front, which reads the file back through
// the same output.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/record/av_support.h"
#include "backends/record/video_output.h"

struct VideoChapter;

class VideoMuxer {
public:
    VideoMuxer();
    ~VideoMuxer();
    VideoMuxer(const VideoMuxer&) = delete;
    VideoMuxer& operator=(const VideoMuxer&) = delete;

    // Sets up the container writing to `output`, which must outlive it; nothing is written yet.
    bool open(VideoOutput& output, const std::string& name, bool matroska, std::string& problem);
    // Encoders must put their headers in the container rather than in the stream.
    bool wants_global_header() const;
    AVStream* new_stream();
    // An MP4's edit lists, which trim the streams, count in `timescale` units a second.
    bool write_header(int64_t timescale, std::string& problem);
    bool write(AVPacket* packet, std::string& problem);
    // Chapters, each from its first frame to the next one's (the last to frame_count), at `fps`
    // frames a second; the container writes them with its index at the end.
    bool add_chapters(const std::vector<VideoChapter>& chapters, int fps, uint64_t frame_count, std::string& problem);
    bool write_trailer(std::string& problem);
    // The output's own message for a failed write or read back, which says why better than the
    // muxer can; empty if there was none.
    const std::string& output_error() const;

private:
    struct Io;
    std::unique_ptr<Io> io;
    AVFormatContext* format = nullptr;
    bool matroska = false;
};

// One stream of the file: its encoder, and every packet the encoder gives out written to it.
struct EncodedStream {
    CodecPtr codec;
    AVStream* stream = nullptr;
    PacketPtr packet{av_packet_alloc()};
    uint64_t packets_written = 0;

    // The opened encoder's stream in the file.
    bool add_to(VideoMuxer& muxer, std::string& problem);
    // One frame in, or nullptr for the end, and what comes out into the file.
    bool encode(const AVFrame* frame, VideoMuxer& muxer, std::string& problem);
};
