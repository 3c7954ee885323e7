/*
 * A single call makes one pass over the file: it notes the stream parameters, feeds each packet to
 * the decoder of its stream, then drains the decoders. Facts and samples collect in the caller's
 * DecodedMp4, while pictures leave one at a time through a callback, so only one converted picture
 * is held in memory. Afterwards the file is opened again as plain bytes to find its top-level
 * boxes. Counts and lists are added to and not reset, so each call needs a fresh DecodedMp4.
 */
#pragma once
// Reads an MP4 back with FFmpeg's libraries: what its streams are, every video frame as RGB
// and all of its audio, for the tests and the encoder measurements.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Filled in as decoding proceeds, so after a failure it holds whatever had been found by then.
struct DecodedMp4 {
    int video_streams = 0, audio_streams = 0, other_streams = 0;
    std::string video_codec, audio_codec;
    int profile = 0;
    int width = 0, height = 0;
    AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
    AVRational frame_rate{0, 1};
    AVRational sample_aspect{0, 1};
    int64_t frames = 0;
    double video_seconds = 0;  // from the stream's own duration
    int sample_rate = 0, channels = 0;
    double audio_start_seconds = 0;
    double audio_seconds = 0;  // from the stream's own duration
    // The first channel, from the first sample (the encoder's priming is cut by the edit list) to the
    // stream's duration (FFmpeg decodes the last frame whole; players stop where the edit list ends).
    std::vector<float> audio;
    // -1 means the box was not met. The index comes first when moov_offset is the smaller of two
    // found offsets.
    int64_t moov_offset = -1, mdat_offset = -1;  // where the two top-level boxes begin
    std::vector<int64_t> key_frames;             // the frames a player can start from, by index
};

// Calls on_frame(index, rgb, stride) for every decoded frame that `wanted` takes (all if none is
// given), in order; false with a message on failure. Every frame is decoded and counted.
inline bool decode_mp4(
    const std::string& path, const std::function<void(int64_t, const uint8_t*, int)>& on_frame, DecodedMp4& out,
    std::string& error, const std::function<bool(int64_t)>& wanted = [](int64_t) { return true; }) {
    // Must start null so that FFmpeg allocates the context. A failed open frees it again, which is
    // why Cleanup is needed only after this step.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        error = path + ": cannot open";
        return false;
    }
    // Releases everything on every return below. The members start null or freshly allocated, and
    // FFmpeg's free functions accept null, so an exit before the decoders or the scaler exist is
    // fine too.
    struct Cleanup {
        explicit Cleanup(AVFormatContext*& format_context) : f(format_context) {}
        AVFormatContext*& f;
        AVCodecContext* v = nullptr;
        AVCodecContext* a = nullptr;
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        SwsContext* sws = nullptr;
        std::vector<uint8_t> rgb;
        ~Cleanup() {
            sws_freeContext(sws);
            av_packet_free(&packet);
            av_frame_free(&frame);
            avcodec_free_context(&v);
            avcodec_free_context(&a);
            avformat_close_input(&f);
        }
    } c(format);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        error = path + ": no stream information";
        return false;
    }
    // -1 stands for no such stream. With several of one kind, the last one is decoded and the
    // count tells how many there were.
    int video_index = -1, audio_index = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++out.video_streams;
            video_index = static_cast<int>(i);
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++out.audio_streams;
            audio_index = static_cast<int>(i);
        } else {
            ++out.other_streams;
        }
    }
    // ctx refers to a Cleanup member and is set before the checks, so a context that fails to open
    // is still freed.
    auto open_decoder = [&](int index, AVCodecContext*& ctx) {
        const AVCodecParameters* p = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        ctx = avcodec_alloc_context3(codec);
        return codec && ctx && avcodec_parameters_to_context(ctx, p) >= 0 && avcodec_open2(ctx, codec, nullptr) >= 0;
    };
    if (video_index < 0 || !open_decoder(video_index, c.v)) {
        error = path + ": no video stream that decodes";
        return false;
    }
    const AVStream* vs = format->streams[video_index];
    out.video_codec = avcodec_get_name(vs->codecpar->codec_id);
    out.profile = vs->codecpar->profile;
    out.width = vs->codecpar->width;
    out.height = vs->codecpar->height;
    out.pixel_format = static_cast<AVPixelFormat>(vs->codecpar->format);
    out.frame_rate = vs->avg_frame_rate;
    out.sample_aspect = vs->codecpar->sample_aspect_ratio;
    // Durations count ticks of the stream's time base: 25600 ticks of 1/12800 s are 2 seconds.
    out.video_seconds = static_cast<double>(vs->duration) * av_q2d(vs->time_base);
    if (audio_index >= 0) {
        if (!open_decoder(audio_index, c.a)) {
            error = path + ": the audio stream does not decode";
            return false;
        }
        const AVStream* as = format->streams[audio_index];
        out.audio_codec = avcodec_get_name(as->codecpar->codec_id);
        out.sample_rate = as->codecpar->sample_rate;
        out.channels = as->codecpar->ch_layout.nb_channels;
        out.audio_start_seconds =
            as->start_time == AV_NOPTS_VALUE ? 0 : static_cast<double>(as->start_time) * av_q2d(as->time_base);
        out.audio_seconds = static_cast<double>(as->duration) * av_q2d(as->time_base);
    }

    auto take_video = [&]() {
#if LIBAVUTIL_VERSION_MAJOR >= 58
        const bool key = (c.frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
        const bool key = c.frame->key_frame != 0;
#endif
        // out.frames is still this frame's own index here; it goes up only once the frame is
        // skipped or delivered.
        if (key) out.key_frames.push_back(out.frames);
        // A skipped frame saves the conversion but still counts, so later indexes stay true
        // positions in the video.
        if (!wanted(out.frames)) {
            ++out.frames;
            return;
        }
        // Reuses the scaler while size and format stay the same. Input and output sizes are equal,
        // so only the pixel format changes.
        c.sws = sws_getCachedContext(c.sws, c.frame->width, c.frame->height,
                                     static_cast<AVPixelFormat>(c.frame->format), c.frame->width, c.frame->height,
                                     AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT,
                                     nullptr, nullptr, nullptr);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Reads the picture as BT.709 in limited range and writes full range: luma 16 becomes 0
        // and 235 becomes 255. Without this, swscale would use its default BT.601 coefficients and
        // shift the colours. 1 << 16 is 1.0 in fixed point, leaving contrast and saturation alone.
        sws_setColorspaceDetails(c.sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
        const int stride = c.frame->width * 3;
        c.rgb.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(c.frame->height));
        uint8_t* planes[1] = {c.rgb.data()};
        const int strides[1] = {stride};
        sws_scale(c.sws, c.frame->data, c.frame->linesize, 0, c.frame->height, planes, strides);
        // The rows are packed without padding, and the next frame overwrites the buffer, so a
        // callback must copy any pixels it wants to keep.
        on_frame(out.frames++, c.rgb.data(), stride);
    };
    auto take_audio = [&]() {
        const float* samples = reinterpret_cast<const float*>(c.frame->extended_data[0]);
        out.audio.insert(out.audio.end(), samples, samples + c.frame->nb_samples);
    };
    // One packet may yield no frame or several, so frames are taken until the decoder has no more
    // to give. That also leaves it ready to accept the next packet. A null packet starts the final
    // drain.
    auto pump = [&](AVCodecContext* ctx, const AVPacket* packet) {
        if (avcodec_send_packet(ctx, packet) < 0) return false;
        while (avcodec_receive_frame(ctx, c.frame) >= 0) {
            if (ctx == c.v)
                take_video();
            else if (ctx->sample_fmt == AV_SAMPLE_FMT_FLTP || ctx->sample_fmt == AV_SAMPLE_FMT_FLT)
                take_audio();
            av_frame_unref(c.frame);
        }
        return true;
    };
    while (av_read_frame(format, c.packet) >= 0) {
        bool ok = true;
        if (c.packet->stream_index == video_index)
            ok = pump(c.v, c.packet);
        else if (c.packet->stream_index == audio_index)
            ok = pump(c.a, c.packet);
        // Comes before the failure check so the packet's data is released either way, including
        // for streams that are not decoded.
        av_packet_unref(c.packet);
        if (!ok) {
            error = path + ": a packet does not decode";
            return false;
        }
    }
    // Decoders hold frames back, for reordering for instance; without this drain the last ones
    // would be missing from the count.
    pump(c.v, nullptr);
    if (c.a) pump(c.a, nullptr);
    // Only ever shortens: 2 s at 48000 Hz is 96000 samples, so 94 decoded frames of 1024 (96256)
    // lose their last 256.
    const auto audio_samples = static_cast<std::size_t>(std::llround(out.audio_seconds * out.sample_rate));
    if (out.audio.size() > audio_samples) out.audio.resize(audio_samples);

    // The top-level boxes, to see whether the index comes first.
    FILE* file = std::fopen(path.c_str(), "rb");
    // Each box opens with a big-endian 32-bit size, header included, and a four-letter type, so
    // adding the size leads to the next box: a 32-byte box at 0 puts the next at 32.
    for (int64_t at = 0; file;) {
        uint8_t box[8];
        if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 || std::fread(box, 1, 8, file) != 8) break;
        const uint64_t size = uint64_t{box[0]} << 24 | uint64_t{box[1]} << 16 | uint64_t{box[2]} << 8 | box[3];
        if (std::memcmp(box + 4, "moov", 4) == 0) out.moov_offset = at;
        if (std::memcmp(box + 4, "mdat", 4) == 0) out.mdat_offset = at;
        // A size below 8 cannot step past its own header, and 0 would repeat the same box for
        // ever. The box's offset has already been noted by now.
        if (size < 8) break;
        at += static_cast<int64_t>(size);
    }
    if (file) std::fclose(file);
    return true;
}
