/*
 * Opens a video, decodes its picture and sound streams and hashes what comes out. digest_video()
 * feeds packets to the two decoders in file order, then drains both; every picture gets its own
 * hash, while the sound runs into a single one. Results are added to the digest as they come, so
 * the caller passes a fresh one and ignores it after a failure.
 */
#include "backends/record/video_digest.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <memory>

#include "formats/sha256.h"

namespace {

// Owns everything FFmpeg allocates here. The free functions accept null pointers, so
// digest_video() can return at any step, with only part of this set up.
struct Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ~Input() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }
};

// The context is a reference into Input, so one that was allocated but failed to open is still
// freed there.
bool open_decoder(const AVStream* stream, AVCodecContext*& context) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0) return false;
    context->thread_count = 1;
    return avcodec_open2(context, codec, nullptr) >= 0;
}

// The bytes of each row a picture shows, without the decoder's padding.
std::string picture_digest(const AVFrame* frame) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    Sha256 hash;
    const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame->format));
    for (int plane = 0; plane < planes; ++plane) {
        // Planes 1 and 2 may have fewer rows. In 4:2:0 a height of 200 gives 100 chroma rows, and
        // an odd 5 rounds up to 3; for planar RGB the shift is 0 and all planes keep the full
        // height.
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
        // The bytes the width really takes up; the frame's own linesize may be larger because of
        // alignment.
        const int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(frame->format), frame->width, plane);
        for (int y = 0; y < rows; ++y)
            hash.update(frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane],
                        static_cast<std::size_t>(bytes));
    }
    // The picture's size is not hashed; the digest carries it separately.
    return hash.hex();
}

}  // namespace

bool digest_video(const std::string& path, DecodedDigest& digest, std::string& error) {
    Input in;
    auto fail = [&](const std::string& what) {
        error = path + ": " + what;
        return false;
    };
    if (!in.frame || !in.packet) return fail("out of memory");
    if (avformat_open_input(&in.format, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open it");
    if (avformat_find_stream_info(in.format, nullptr) < 0) return fail("no stream information");
    const int video_index = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio_index = av_find_best_stream(in.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video_index < 0 || !open_decoder(in.format->streams[video_index], in.video))
        return fail("no video stream that decodes");
    if (audio_index < 0 || !open_decoder(in.format->streams[audio_index], in.audio))
        return fail("no sound that decodes");
    // Checked before decoding, because the hash below takes two bytes per sample from the first
    // plane.
    if (in.audio->sample_fmt != AV_SAMPLE_FMT_S16 || in.audio->ch_layout.nb_channels != 1)
        return fail("its sound is not 16-bit mono");
    digest.width = in.video->width;
    digest.height = in.video->height;
    // Takes the container's aspect into account as well as the codec's; 0/1 means unknown.
    const AVRational aspect = av_guess_sample_aspect_ratio(in.format, in.format->streams[video_index], nullptr);
    digest.aspect_num = aspect.num;
    digest.aspect_den = aspect.den;
    Sha256 sound;
    // One packet may give no frame or several, so frames are collected after each send, which also
    // makes room in the decoder for the next packet.
    auto take = [&](AVCodecContext* context, const AVPacket* packet) {
        if (avcodec_send_packet(context, packet) < 0) return false;
        for (int got; (got = avcodec_receive_frame(context, in.frame)) >= 0;) {
            if (context == in.video) {
                digest.frames.push_back(picture_digest(in.frame));
            } else {
                // As a WAV holds them: little-endian, the order of every machine brindlex is built for.
                sound.update(in.frame->data[0], static_cast<std::size_t>(in.frame->nb_samples) * 2);
                digest.samples += static_cast<uint64_t>(in.frame->nb_samples);
            }
            av_frame_unref(in.frame);
        }
        return true;
    };
    for (int read; (read = av_read_frame(in.format, in.packet)) >= 0;) {
        bool ok = true;
        // Packets of other streams, such as subtitles or a second sound track, are passed over.
        if (in.packet->stream_index == video_index) ok = take(in.video, in.packet);
        if (in.packet->stream_index == audio_index) ok = take(in.audio, in.packet);
        // Released before the result is looked at, so a failure doesn't keep the packet's data.
        av_packet_unref(in.packet);
        if (!ok) return fail("does not decode");
    }
    // A null packet starts draining. Without it, frames still held in a decoder would be missing
    // from the digest.
    if (!take(in.video, nullptr) || !take(in.audio, nullptr)) return fail("does not decode to its end");
    digest.audio_sha256 = sound.hex();
    return true;
}
