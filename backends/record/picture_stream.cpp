#include "backends/record/picture_stream.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstddef>
#include <cstring>

namespace {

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

bool PictureStream::open_h264(bool global_header, std::string& problem) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return av_fail(problem, "this FFmpeg has no libx264 encoder");
    encoded.codec.reset(avcodec_alloc_context3(codec));
    if (!encoded.codec) return av_fail(problem, "cannot set up the video encoder");
    AVCodecContext* c = encoded.codec.get();
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    // Any size shows as the 4:3 screen.
    const PictureArea area = picture_area(settings.width, settings.height);
    c->sample_aspect_ratio = AVRational{area.aspect_num, area.aspect_den};
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->thread_count = settings.threads;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", settings.preset.c_str(), 0);
    av_opt_set_double(c->priv_data, "crf", settings.crf, 0);
    // Key frames come where send_picture puts them, and a repeated picture never becomes one.
    av_opt_set(c->priv_data, "forced-idr", "1", 0);
    std::string params = "keyint=infinite";
    if (!settings.x264_params.empty()) params += ":" + settings.x264_params;
    av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
    return av_check(avcodec_open2(c, codec, nullptr), problem, "cannot open the H.264 encoder");
}

bool PictureStream::open_ffv1(bool global_header, std::string& problem) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!codec) return av_fail(problem, "this FFmpeg has no FFV1 encoder");
    encoded.codec.reset(avcodec_alloc_context3(codec));
    if (!encoded.codec) return av_fail(problem, "cannot set up the video encoder");
    AVCodecContext* c = encoded.codec.get();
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
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->level = 3;
    av_opt_set_int(c->priv_data, "slices", settings.threads, 0);
    av_opt_set_int(c->priv_data, "slicecrc", 1, 0);
    return av_check(avcodec_open2(c, codec, nullptr), problem, "cannot open the FFV1 encoder");
}

bool PictureStream::open(const VideoSettings& video_settings, VideoMuxer& muxer, std::string& problem) {
    settings = video_settings;
    if (!encoded.packet) return av_fail(problem, "out of memory");
    const bool opened = settings.lossless ? open_ffv1(muxer.wants_global_header(), problem)
                                          : open_h264(muxer.wants_global_header(), problem);
    if (!opened || !encoded.add_to(muxer, problem)) return false;
    const AVCodecContext* c = encoded.codec.get();
    picture.reset(av_frame_alloc());
    if (!picture) return av_fail(problem, "out of memory");
    picture->format = c->pix_fmt;
    picture->width = c->width;
    picture->height = c->height;
    picture->color_range = c->color_range;
    picture->colorspace = c->colorspace;
    picture->color_primaries = c->color_primaries;
    picture->color_trc = c->color_trc;
    picture->sample_aspect_ratio = c->sample_aspect_ratio;
    return av_check(av_frame_get_buffer(picture.get(), 0), problem, "video frame");
}

bool PictureStream::convert(const PictureView& view, bool& repeat, std::string& problem) {
    const std::size_t bytes = static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height);
    const bool same_palette = have_palette && std::memcmp(palette.data(), view.palette, palette.size()) == 0;
    const bool same_pixels = have_picture && view.width == last_width && view.height == last_height &&
                             std::memcmp(last_pixels.data(), view.pixels, bytes) == 0;
    repeat = same_palette && same_pixels;
    if (repeat) return true;
    if (!same_palette) {
        std::memcpy(palette.data(), view.palette, palette.size());
        if (!settings.lossless && !palette_to_yuv(palette.data(), yuv))
            return av_fail(problem, "cannot convert the palette");
        have_palette = true;
    }
    last_pixels.assign(view.pixels, view.pixels + bytes);
    last_width = view.width;
    last_height = view.height;
    have_picture = true;
    // The encoder may still hold the last frame: write into a buffer of our own.
    if (!av_check(av_frame_make_writable(picture.get()), problem, "video frame")) return false;
    if (settings.lossless) {
        place(view);
        return true;
    }
    auto scaler = scalers.find({view.width, view.height});
    if (scaler == scalers.end()) {
        const PictureArea area = picture_area(settings.width, settings.height);
        scaler = scalers
                     .emplace(std::pair{view.width, view.height}, NearestScaler(view.width, view.height, settings.width,
                                                                                settings.height, area.left, area.width))
                     .first;
    }
    const PlanarTarget target{settings.width,   settings.height,  picture->data[0],    picture->linesize[0],
                              picture->data[1], picture->data[2], picture->linesize[1]};
    scaler->second.convert(view.pixels, yuv, target);
    return true;
}

// Each pixel as a block of whole pixels, never resampled.
void PictureStream::place(const PictureView& view) {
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

bool PictureStream::send_picture(bool repeat, VideoMuxer& muxer, std::string& problem) {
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
        if (!side) return av_fail(problem, "out of memory");
        auto* region = reinterpret_cast<AVRegionOfInterest*>(side->data);
        *region = AVRegionOfInterest{sizeof(AVRegionOfInterest), 0, frame->height, 0, frame->width, AVRational{1, 1}};
    }
    return encoded.encode(frame, muxer, problem);
}

bool PictureStream::show(uint64_t index, const PictureView& view, VideoMuxer& muxer, std::string& problem) {
    // Frames left out show what was on the screen before.
    while (have_picture && next_frame < index)
        if (!send_picture(true, muxer, problem)) return false;
    next_frame = index;
    bool repeat = false;
    return convert(view, repeat, problem) && send_picture(repeat, muxer, problem);
}

bool PictureStream::repeat_until(uint64_t frame_count, uint64_t limit, VideoMuxer& muxer, std::string& problem) {
    for (uint64_t n = 0; n < limit && next_frame < frame_count; ++n)
        if (!send_picture(true, muxer, problem)) return false;
    return true;
}

bool PictureStream::end(VideoMuxer& muxer, std::string& problem) { return encoded.encode(nullptr, muxer, problem); }
