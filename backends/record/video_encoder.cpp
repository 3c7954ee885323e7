#include "backends/record/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct IoDeleter {
    void operator()(AVIOContext* io) const {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};

// The muxer's view of a VideoOutput: a position in it, and the first failure's message.
struct OutputCursor {
    VideoOutput* output = nullptr;
    uint64_t position = 0;
    std::string error;
};

int cursor_write(void* opaque, uint8_t* data, int size) {
    auto* c = static_cast<OutputCursor*>(opaque);
    if (!c->output->write_at(c->position, data, static_cast<std::size_t>(size), c->error)) return AVERROR(EIO);
    c->position += static_cast<uint64_t>(size);
    return size;
}

int cursor_read(void* opaque, uint8_t* data, int size) {
    auto* c = static_cast<OutputCursor*>(opaque);
    std::size_t got = 0;
    if (!c->output->read_at(c->position, data, static_cast<std::size_t>(size), got, c->error)) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    c->position += got;
    return static_cast<int>(got);
}

int64_t cursor_seek(void* opaque, int64_t offset, int whence) {
    auto* c = static_cast<OutputCursor*>(opaque);
    const auto size = static_cast<int64_t>(c->output->size());
    int64_t to = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: to = static_cast<int64_t>(c->position) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    c->position = static_cast<uint64_t>(to);
    return to;
}

constexpr int io_buffer_bytes = 1 << 16;

AVIOContext* make_io(OutputCursor& cursor, bool writable) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_bytes));
    if (!buffer) return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, io_buffer_bytes, writable ? 1 : 0, &cursor, cursor_read,
                                         writable ? cursor_write : nullptr, cursor_seek);
    if (!io) av_free(buffer);
    return io;
}

// The muxer reads the file back to move its index to the front: through the same output.
struct ReadBack {
    OutputCursor* writer = nullptr;
    OutputCursor cursor;
    std::unique_ptr<AVIOContext, IoDeleter> io;
};

int open_reader(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    auto* r = static_cast<ReadBack*>(format->opaque);
    if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
    r->cursor = OutputCursor{r->writer->output, 0, ""};
    r->io.reset(make_io(r->cursor, false));
    if (!r->io) return AVERROR(ENOMEM);
    *pb = r->io.get();
    return 0;
}

int close_reader(AVFormatContext* format, AVIOContext*) {
    static_cast<ReadBack*>(format->opaque)->io.reset();
    return 0;
}
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct ScaleDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The palette through swscale as a 256 x 1 picture, so that the colours follow FFmpeg's own
// BT.709 matrix and rounding, the one its decoders undo.
bool palette_to_yuv(const uint8_t* palette, YuvPalette& out) {
    std::unique_ptr<SwsContext, ScaleDeleter> sws(
        sws_getContext(256, 1, AV_PIX_FMT_RGB24, 256, 1, AV_PIX_FMT_YUV444P,
                       SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!sws) return false;
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* in[1] = {palette};
    const int in_stride[1] = {dac_bytes};
    uint8_t* planes[3] = {out.y.data(), out.u.data(), out.v.data()};
    const int strides[3] = {256, 256, 256};
    return sws_scale(sws.get(), in, in_stride, 0, 1, planes, strides) == 1;
}

// A key frame every four seconds or so, on frame numbers alone, so that a player can seek.
uint64_t keyframe_interval(int fps) { return static_cast<uint64_t>(4 * fps); }

}  // namespace

const char* video_file_name(const VideoSettings& settings) {
    return settings.lossless ? "brindlex.mkv" : "brindlex.mp4";
}

LosslessPlacement lossless_placement(int width, int height) {
    const int scale = std::max(1, std::min(lossless_width / width, lossless_height / height));
    return {scale, (lossless_width - scale * width) / 2, (lossless_height - scale * height) / 2};
}

std::string video_description(const VideoSettings& s) {
    const unsigned v = avcodec_version();
    char text[256];
    if (s.lossless) {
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

std::string video_size_problem(int width, int height) {
    if (width < 320 || height < 200 || width > 1600 || height > 1200)
        return "a video size goes from 320x200 to 1600x1200";
    if (width % 2 || height % 2) return "a video's width and height must be even";
    return "";
}

struct VideoEncoder::State {
    VideoSettings settings;
    std::string path;
    OutputCursor cursor;
    ReadBack reader;
    std::unique_ptr<AVIOContext, IoDeleter> io;
    std::unique_ptr<AVFormatContext, FormatDeleter> format;
    std::unique_ptr<AVCodecContext, CodecDeleter> video, audio;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    std::unique_ptr<AVFrame, FrameDeleter> picture, audio_frame;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
    std::map<std::pair<int, int>, NearestScaler> scalers;

    std::array<uint8_t, dac_bytes> palette{};
    YuvPalette yuv;
    bool have_palette = false;
    std::vector<uint8_t> last_pixels;
    int last_width = 0, last_height = 0;
    bool have_picture = false;

    uint64_t next_frame = 0;
    uint64_t written = 0;
    uint64_t audio_in = 0;  // input samples taken
    int64_t audio_out = 0;  // output samples handed to the encoder
    bool header_written = false;
    bool failed = false;

    bool fail(std::string& error, const std::string& what) {
        failed = true;
        // A write that failed below says why better than the muxer can.
        error = !cursor.error.empty()          ? cursor.error
                : !reader.cursor.error.empty() ? reader.cursor.error
                                               : path + ": " + what;
        return false;
    }
    bool check(int code, std::string& error, const char* what) {
        if (code >= 0) return true;
        return fail(error, std::string(what) + ": " + av_message(code));
    }

    bool open_video(std::string& error);
    bool open_audio(std::string& error);
    bool open_lossless_video(std::string& error);
    bool open_lossless_audio(std::string& error);
    bool add_stream(AVCodecContext* c, AVStream*& stream, std::string& error);
    bool allocate_picture(std::string& error);
    bool allocate_audio_frame(std::string& error);
    void place(const PictureView& view);
    bool finish_file(std::string& error);
    bool drain(AVCodecContext* codec, AVStream* stream, std::string& error);
    bool send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error);
    bool convert(const PictureView& view, bool& repeat, std::string& error);
    bool send_audio_frames(bool final_frame, std::string& error);
    bool send_picture(bool repeat, std::string& error);
};

bool VideoEncoder::State::open_video(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return fail(error, "this FFmpeg has no libx264 encoder");
    video.reset(avcodec_alloc_context3(codec));
    if (!video) return fail(error, "cannot set up the video encoder");
    AVCodecContext* c = video.get();
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    // Any size shows as the 4:3 screen; a 4:3 size has square pixels.
    AVRational aspect{4 * settings.height, 3 * settings.width};
    av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, 1 << 16);
    c->sample_aspect_ratio = aspect;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->thread_count = settings.threads;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", settings.preset.c_str(), 0);
    av_opt_set_double(c->priv_data, "crf", settings.crf, 0);
    // Key frames come where send_picture puts them, and a repeated picture never becomes one.
    av_opt_set(c->priv_data, "forced-idr", "1", 0);
    std::string params = "keyint=infinite";
    if (!settings.x264_params.empty()) params += ":" + settings.x264_params;
    av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
    if (!check(avcodec_open2(c, codec, nullptr), error, "cannot open the H.264 encoder")) return false;
    return add_stream(c, video_stream, error) && allocate_picture(error);
}

bool VideoEncoder::State::allocate_audio_frame(std::string& error) {
    AVCodecContext* c = audio.get();
    fifo.reset(av_audio_fifo_alloc(c->sample_fmt, 1, 4 * c->frame_size));
    audio_frame.reset(av_frame_alloc());
    if (!fifo || !audio_frame) return fail(error, "out of memory");
    audio_frame->format = c->sample_fmt;
    audio_frame->sample_rate = c->sample_rate;
    audio_frame->nb_samples = c->frame_size;
    if (!check(av_channel_layout_copy(&audio_frame->ch_layout, &c->ch_layout), error, "audio frame")) return false;
    return check(av_frame_get_buffer(audio_frame.get(), 0), error, "audio frame");
}

bool VideoEncoder::State::add_stream(AVCodecContext* c, AVStream*& stream, std::string& error) {
    stream = avformat_new_stream(format.get(), nullptr);
    if (!stream) return fail(error, "cannot add a stream");
    stream->time_base = c->time_base;
    if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->avg_frame_rate = c->framerate;
        stream->sample_aspect_ratio = c->sample_aspect_ratio;
    }
    return check(avcodec_parameters_from_context(stream->codecpar, c), error, "stream parameters");
}

bool VideoEncoder::State::allocate_picture(std::string& error) {
    AVCodecContext* c = video.get();
    picture.reset(av_frame_alloc());
    if (!picture) return fail(error, "out of memory");
    picture->format = c->pix_fmt;
    picture->width = c->width;
    picture->height = c->height;
    picture->color_range = c->color_range;
    picture->colorspace = c->colorspace;
    picture->color_primaries = c->color_primaries;
    picture->color_trc = c->color_trc;
    picture->sample_aspect_ratio = c->sample_aspect_ratio;
    return check(av_frame_get_buffer(picture.get(), 0), error, "video frame");
}

bool VideoEncoder::State::open_lossless_video(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!codec) return fail(error, "this FFmpeg has no FFV1 encoder");
    video.reset(avcodec_alloc_context3(codec));
    if (!video) return fail(error, "cannot set up the video encoder");
    AVCodecContext* c = video.get();
    c->width = lossless_width;
    c->height = lossless_height;
    // The palette's own 8-bit values, untouched by any conversion to luma and chroma.
    c->pix_fmt = AV_PIX_FMT_0RGB32;
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    // 2 x 2 blocks of 320 x 200 fill 640 x 400, which the screen showed at 4:3: pixels 5 wide for 6 high.
    c->sample_aspect_ratio = AVRational{5, 6};
    c->color_range = AVCOL_RANGE_JPEG;
    c->colorspace = AVCOL_SPC_RGB;
    c->gop_size = 1;
    // Threads work on slices, whose number is fixed: the bytes do not depend on the machine.
    c->thread_count = settings.threads;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->level = 3;
    av_opt_set_int(c->priv_data, "slices", settings.threads, 0);
    av_opt_set_int(c->priv_data, "slicecrc", 1, 0);
    if (!check(avcodec_open2(c, codec, nullptr), error, "cannot open the FFV1 encoder")) return false;
    return add_stream(c, video_stream, error) && allocate_picture(error);
}

bool VideoEncoder::State::open_lossless_audio(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (!codec) return fail(error, "this FFmpeg has no FLAC encoder");
    audio.reset(avcodec_alloc_context3(codec));
    if (!audio) return fail(error, "cannot set up the audio encoder");
    AVCodecContext* c = audio.get();
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = settings.audio_input_rate_hz;
    c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    c->time_base = AVRational{1, settings.audio_input_rate_hz};
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!check(avcodec_open2(c, codec, nullptr), error, "cannot open the FLAC encoder")) return false;
    if (!add_stream(c, audio_stream, error)) return false;
    return allocate_audio_frame(error);
}

// Each pixel as a block of whole pixels, never resampled.
void VideoEncoder::State::place(const PictureView& view) {
    const LosslessPlacement at = lossless_placement(view.width, view.height);
    uint8_t* const origin = picture->data[0];
    const int stride = picture->linesize[0];
    for (int y = 0; y < lossless_height; ++y) std::memset(origin + y * stride, 0, 4 * lossless_width);
    for (int y = 0; y < view.height; ++y) {
        const uint8_t* row = view.pixels + static_cast<std::ptrdiff_t>(y) * view.width;
        uint8_t* first = origin + (at.top + y * at.scale) * stride + 4 * at.left;
        for (int x = 0; x < view.width; ++x) {
            const uint8_t* rgb = view.palette + 3 * row[x];
            // 0RGB in a native 32-bit word: blue, green, red, then the unused byte, in memory.
            const uint8_t dot[4] = {rgb[2], rgb[1], rgb[0], 0};
            for (int copy = 0; copy < at.scale; ++copy) std::memcpy(first + 4 * (x * at.scale + copy), dot, 4);
        }
        for (int copy = 1; copy < at.scale; ++copy)
            std::memcpy(first + copy * stride, first, static_cast<std::size_t>(4 * view.width * at.scale));
    }
}

bool VideoEncoder::State::open_audio(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return fail(error, "this FFmpeg has no AAC encoder");
    audio.reset(avcodec_alloc_context3(codec));
    if (!audio) return fail(error, "cannot set up the audio encoder");
    AVCodecContext* c = audio.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = settings.audio_rate_hz;
    c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    c->bit_rate = settings.audio_bit_rate;
    c->time_base = AVRational{1, settings.audio_rate_hz};
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!check(avcodec_open2(c, codec, nullptr), error, "cannot open the AAC encoder")) return false;
    if (!add_stream(c, audio_stream, error)) return false;

    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (!check(swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLTP, settings.audio_rate_hz, &mono, AV_SAMPLE_FMT_S16,
                                   settings.audio_input_rate_hz, 0, nullptr),
               error, "cannot set up the resampler"))
        return false;
    resampler.reset(swr);
    if (!check(swr_init(swr), error, "cannot set up the resampler")) return false;

    return allocate_audio_frame(error);
}

bool VideoEncoder::State::drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (!check(got, error, "encoding failed")) return false;
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (codec == video.get()) ++written;
        if (!check(av_interleaved_write_frame(format.get(), packet.get()), error, "cannot write")) return false;
    }
}

bool VideoEncoder::State::send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
    if (!check(avcodec_send_frame(codec, frame), error, "encoding failed")) return false;
    return drain(codec, stream, error);
}

bool VideoEncoder::State::convert(const PictureView& view, bool& repeat, std::string& error) {
    const std::size_t bytes = static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height);
    const bool same_palette = have_palette && std::memcmp(palette.data(), view.palette, palette.size()) == 0;
    const bool same_pixels = have_picture && view.width == last_width && view.height == last_height &&
                             std::memcmp(last_pixels.data(), view.pixels, bytes) == 0;
    repeat = same_palette && same_pixels;
    if (repeat) return true;
    if (!same_palette) {
        std::memcpy(palette.data(), view.palette, palette.size());
        if (!settings.lossless && !palette_to_yuv(palette.data(), yuv))
            return fail(error, "cannot convert the palette");
        have_palette = true;
    }
    last_pixels.assign(view.pixels, view.pixels + bytes);
    last_width = view.width;
    last_height = view.height;
    have_picture = true;
    // The encoder may still hold the last frame: write into a buffer of our own.
    if (!check(av_frame_make_writable(picture.get()), error, "video frame")) return false;
    if (settings.lossless) {
        place(view);
        return true;
    }
    auto scaler = scalers.find({view.width, view.height});
    if (scaler == scalers.end())
        scaler = scalers
                     .emplace(std::pair{view.width, view.height},
                              NearestScaler(view.width, view.height, settings.width, settings.height))
                     .first;
    const PlanarTarget target{settings.width,   settings.height,  picture->data[0],    picture->linesize[0],
                              picture->data[1], picture->data[2], picture->linesize[1]};
    scaler->second.convert(view.pixels, yuv, target);
    return true;
}

bool VideoEncoder::State::send_picture(bool repeat, std::string& error) {
    AVFrame* frame = picture.get();
    frame->pts = static_cast<int64_t>(next_frame);
    const bool key = next_frame % keyframe_interval(settings.fps) == 0;
    ++next_frame;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    av_frame_remove_side_data(frame, AV_FRAME_DATA_REGIONS_OF_INTEREST);
    if (repeat && !key && !settings.lossless) {
        // The whole frame at the coarsest quantiser: nothing changed, so every block is skipped at once
        // instead of being refined frame after frame towards a perfect copy.
        AVFrameSideData* side =
            av_frame_new_side_data(frame, AV_FRAME_DATA_REGIONS_OF_INTEREST, sizeof(AVRegionOfInterest));
        if (!side) return fail(error, "out of memory");
        auto* region = reinterpret_cast<AVRegionOfInterest*>(side->data);
        *region = AVRegionOfInterest{sizeof(AVRegionOfInterest), 0, frame->height, 0, frame->width, AVRational{1, 1}};
    }
    return send(video.get(), video_stream, frame, error);
}

bool VideoEncoder::State::send_audio_frames(bool final_frame, std::string& error) {
    const int frame_size = audio->frame_size;
    while (av_audio_fifo_size(fifo.get()) >= frame_size || (final_frame && av_audio_fifo_size(fifo.get()) > 0)) {
        const int n = std::min(frame_size, av_audio_fifo_size(fifo.get()));
        if (!check(av_frame_make_writable(audio_frame.get()), error, "audio frame")) return false;
        audio_frame->nb_samples = n;
        if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(audio_frame->data), n) != n)
            return fail(error, "audio buffer");
        audio_frame->pts = audio_out;
        audio_out += n;
        if (!send(audio.get(), audio_stream, audio_frame.get(), error)) return false;
    }
    return true;
}

VideoEncoder::VideoEncoder() : state(std::make_unique<State>()) {}
VideoEncoder::~VideoEncoder() = default;

uint64_t VideoEncoder::frames_sent() const { return state->next_frame; }
uint64_t VideoEncoder::frames_written() const { return state->written; }

bool VideoEncoder::open(VideoOutput& output, const VideoSettings& settings, std::string& error) {
    State& s = *state;
    s.settings = settings;
    s.path = output.name();
    // Failures come back as messages, one line each: the libraries' own stay off the terminal.
    av_log_set_level(AV_LOG_QUIET);
    if (settings.lossless) {
        s.settings.width = lossless_width;
        s.settings.height = lossless_height;
    }
    const std::string size = video_size_problem(s.settings.width, s.settings.height);
    if (!size.empty()) return s.fail(error, size);
    if (settings.fps < 1) return s.fail(error, "the frame rate must be at least 1");
    AVFormatContext* format = nullptr;
    if (!s.check(avformat_alloc_output_context2(&format, nullptr, settings.lossless ? "matroska" : "mp4", nullptr),
                 error, "cannot set up the container"))
        return false;
    s.format.reset(format);
    format->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
    // Wait for both streams however far apart they arrive, so that the file is always interleaved.
    format->max_interleave_delta = 0;
    format->url = av_strdup(s.path.c_str());
    s.reader.writer = &s.cursor;
    format->opaque = &s.reader;
    format->io_open = open_reader;
    format->io_close2 = close_reader;
    s.cursor = OutputCursor{&output, 0, ""};
    s.io.reset(make_io(s.cursor, true));
    s.packet.reset(av_packet_alloc());
    if (!s.io || !s.packet || !format->url) return s.fail(error, "out of memory");
    format->pb = s.io.get();
    if (settings.lossless) {
        if (!s.open_lossless_video(error) || !s.open_lossless_audio(error)) return false;
        if (!s.check(avformat_write_header(format, nullptr), error, "cannot write the Matroska header")) return false;
        s.header_written = true;
        return true;
    }
    if (!s.open_video(error) || !s.open_audio(error)) return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    // The edit lists that trim the audio to the input's length count in this unit: exact for a
    // sample and for a frame (the default, a millisecond, is neither).
    const int64_t timescale = settings.audio_rate_hz / av_gcd(settings.audio_rate_hz, settings.fps) * settings.fps;
    av_dict_set_int(&options, "movie_timescale", timescale, 0);
    const int header = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (!s.check(header, error, "cannot write the MP4 header")) return false;
    s.header_written = true;
    return true;
}

bool VideoEncoder::add_picture(uint64_t index, const PictureView& view, std::string& error) {
    State& s = *state;
    if (s.failed) return s.fail(error, "the video already failed");
    if (index < s.next_frame) return s.fail(error, "frame " + std::to_string(index) + " comes after its time");
    if (!view.pixels || !view.palette || view.width < 2 || view.height < 2) return s.fail(error, "empty picture");
    // Frames left out show what was on the screen before.
    while (s.have_picture && s.next_frame < index)
        if (!s.send_picture(true, error)) return false;
    s.next_frame = index;
    bool repeat = false;
    if (!s.convert(view, repeat, error)) return false;
    return s.send_picture(repeat, error);
}

bool VideoEncoder::add_audio(const int16_t* samples, std::size_t count, std::string& error) {
    State& s = *state;
    if (s.failed) return s.fail(error, "the video already failed");
    if (s.settings.lossless) {
        // The chip's own samples, as they are.
        void* planes[1] = {const_cast<int16_t*>(samples)};
        if (av_audio_fifo_write(s.fifo.get(), planes, static_cast<int>(count)) != static_cast<int>(count))
            return s.fail(error, "out of memory");
        s.audio_in += count;
        return s.send_audio_frames(false, error);
    }
    std::vector<float> out;
    constexpr std::size_t chunk = 1 << 14;
    for (std::size_t done = 0; done < count;) {
        const int n = static_cast<int>(std::min(chunk, count - done));
        out.resize(static_cast<std::size_t>(swr_get_out_samples(s.resampler.get(), n)));
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples + done)};
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int got = swr_convert(s.resampler.get(), planes, static_cast<int>(out.size()), in, n);
        if (!s.check(got, error, "resampling failed")) return false;
        if (av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(planes), got) != got)
            return s.fail(error, "out of memory");
        done += static_cast<std::size_t>(n);
        s.audio_in += static_cast<uint64_t>(n);
        if (!s.send_audio_frames(false, error)) return false;
    }
    return true;
}

bool VideoEncoder::repeat_until(uint64_t frame_count, uint64_t limit, std::string& error) {
    State& s = *state;
    if (s.failed) return s.fail(error, "the video already failed");
    if (!s.have_picture) return frame_count <= s.next_frame || s.fail(error, "no picture to show");
    for (uint64_t n = 0; n < limit && s.next_frame < frame_count; ++n)
        if (!s.send_picture(true, error)) return false;
    return true;
}

bool VideoEncoder::finish(uint64_t frame_count, std::string& error) {
    State& s = *state;
    if (s.failed || !s.header_written) return s.fail(error, "the video already failed");
    if (frame_count < s.next_frame) return s.fail(error, "fewer frames than were given");
    if (!s.have_picture && frame_count > 0) return s.fail(error, "no picture to show");
    while (s.next_frame < frame_count)
        if (!s.send_picture(true, error)) return false;
    if (!s.send(s.video.get(), s.video_stream, nullptr, error)) return false;
    if (s.settings.lossless) return s.send_audio_frames(true, error) && s.finish_file(error);

    // The resampler's tail, then exactly as many samples as the input lasts at the output rate.
    const int64_t total = av_rescale_rnd(static_cast<int64_t>(s.audio_in), s.settings.audio_rate_hz,
                                         s.settings.audio_input_rate_hz, AV_ROUND_NEAR_INF);
    std::vector<float> tail(static_cast<std::size_t>(swr_get_out_samples(s.resampler.get(), 0)) + 1);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(tail.data())};
    const int got = swr_convert(s.resampler.get(), planes, static_cast<int>(tail.size()), nullptr, 0);
    if (!s.check(got, error, "resampling failed")) return false;
    tail.resize(static_cast<std::size_t>(got));
    std::vector<float> rest(static_cast<std::size_t>(av_audio_fifo_size(s.fifo.get())));
    uint8_t* rest_planes[1] = {reinterpret_cast<uint8_t*>(rest.data())};
    av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void**>(rest_planes), static_cast<int>(rest.size()));
    rest.insert(rest.end(), tail.begin(), tail.end());
    rest.resize(static_cast<std::size_t>(std::max<int64_t>(0, total - s.audio_out)), 0.0f);
    rest_planes[0] = reinterpret_cast<uint8_t*>(rest.data());
    if (av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(rest_planes), static_cast<int>(rest.size())) !=
        static_cast<int>(rest.size()))
        return s.fail(error, "out of memory");
    return s.send_audio_frames(true, error) && s.finish_file(error);
}

bool VideoEncoder::State::finish_file(std::string& error) {
    if (!send(audio.get(), audio_stream, nullptr, error)) return false;
    if (!check(av_write_trailer(format.get()), error, "cannot complete the video")) return false;
    avio_flush(io.get());
    if (io->error < 0 || !cursor.error.empty()) return fail(error, "cannot write");
    header_written = false;
    return true;
}
