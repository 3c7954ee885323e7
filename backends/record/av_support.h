#pragma once
// What the video's parts share of FFmpeg: owners for its objects, and its return codes as our
// messages. Each part reports a failure as `problem`, without the file's name, which the
// encoder adds.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

inline std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// True for a code that is no error; else false with "what: FFmpeg's reason".
inline bool av_check(int code, std::string& problem, const char* what) {
    if (code >= 0) return true;
    problem = std::string(what) + ": " + av_message(code);
    return false;
}

// False with `what`, for the failures FFmpeg gives no code for.
inline bool av_fail(std::string& problem, std::string what) {
    problem = std::move(what);
    return false;
}
