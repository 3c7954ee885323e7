/*
 * Samples arrive in blocks of any length and leave in frames of the encoder's size, with a FIFO
 * between them. The lossless path puts them into the FIFO unchanged; the AAC path resamples them
 * first. open() comes first, then add() as often as needed, then end() once. Two running counts
 * tie it together: samples_out gives each frame its timestamp, and with samples_in it lets end()
 * work out how much sound is still due.
 */
#include "backends/record/sound_stream.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <vector>

// An audio encoder as both streams want it: mono, single-threaded and bit-exact, so that a record
// is the same bytes every time; a bit rate of 0 leaves the encoder's own.
bool SoundStream::open_encoder(AVCodecID id, const char* name, AVSampleFormat format, int rate_hz, int64_t bit_rate,
                               bool global_header, std::string& problem) {
    // The name serves the messages only; the id picks the encoder.
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return av_fail(problem, std::string("this FFmpeg has no ") + name + " encoder");
    encoded.codec.reset(avcodec_alloc_context3(codec));
    if (!encoded.codec) return av_fail(problem, "cannot set up the audio encoder");
    AVCodecContext* c = encoded.codec.get();
    c->sample_fmt = format;
    c->sample_rate = rate_hz;
    c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    if (bit_rate) c->bit_rate = bit_rate;
    // One tick is one sample, so a timestamp is simply a count of samples.
    c->time_base = AVRational{1, rate_hz};
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    // Some containers keep the codec's setup data in the file header instead of the stream. The
    // encoder has to know this before it is opened.
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const std::string what = std::string("cannot open the ") + name + " encoder";
    return av_check(avcodec_open2(c, codec, nullptr), problem, what.c_str());
}

bool SoundStream::open_aac(bool global_header, std::string& problem) {
    return open_encoder(AV_CODEC_ID_AAC, "AAC", AV_SAMPLE_FMT_FLTP, settings.audio_rate_hz, settings.audio_bit_rate,
                        global_header, problem);
}

// Lossless at the chip's own rate: no resampler.
bool SoundStream::open_flac(bool global_header, std::string& problem) {
    return open_encoder(AV_CODEC_ID_FLAC, "FLAC", AV_SAMPLE_FMT_S16, settings.audio_input_rate_hz, 0, global_header,
                        problem);
}

bool SoundStream::open_resampler(std::string& problem) {
    // The output's layout, format and rate come first in this call, then the input's: 16-bit at
    // the input rate becomes planar float at the output rate.
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (!av_check(swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLTP, settings.audio_rate_hz, &mono, AV_SAMPLE_FMT_S16,
                                      settings.audio_input_rate_hz, 0, nullptr),
                  problem, "cannot set up the resampler"))
        return false;
    // Owned before swr_init(), so that a failure there still frees it.
    resampler.reset(swr);
    return av_check(swr_init(swr), problem, "cannot set up the resampler");
}

// Needs the encoder open, because opening it sets frame_size. The FIFO starts with room for four
// frames and grows when a write needs more.
bool SoundStream::allocate_frame(std::string& problem) {
    const AVCodecContext* c = encoded.codec.get();
    fifo.reset(av_audio_fifo_alloc(c->sample_fmt, 1, 4 * c->frame_size));
    frame.reset(av_frame_alloc());
    if (!fifo || !frame) return av_fail(problem, "out of memory");
    // Format, sample count and channel layout must be set before av_frame_get_buffer(), which
    // sizes the buffer from them.
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    frame->nb_samples = c->frame_size;
    if (!av_check(av_channel_layout_copy(&frame->ch_layout, &c->ch_layout), problem, "audio frame")) return false;
    return av_check(av_frame_get_buffer(frame.get(), 0), problem, "audio frame");
}

// The encoder opens first in both chains, as allocate_frame() reads its format and frame size.
// Lossless sound skips the resampler, which stays null.
bool SoundStream::open(const VideoSettings& video_settings, VideoMuxer& muxer, std::string& problem) {
    settings = video_settings;
    if (!encoded.packet) return av_fail(problem, "out of memory");
    if (settings.lossless)
        return open_flac(muxer.wants_global_header(), problem) && encoded.add_to(muxer, problem) &&
               allocate_frame(problem);
    return open_aac(muxer.wants_global_header(), problem) && encoded.add_to(muxer, problem) &&
           open_resampler(problem) && allocate_frame(problem);
}

// Whole encoder frames from the buffer; the last one, at the end, may be short.
bool SoundStream::send_frames(bool final_frame, VideoMuxer& muxer, std::string& problem) {
    const int frame_size = encoded.codec->frame_size;
    // With a frame size of 1024 and 2500 samples buffered, two frames go out and 452 samples wait
    // for the next call; on the final call they go out as a short third frame.
    while (av_audio_fifo_size(fifo.get()) >= frame_size || (final_frame && av_audio_fifo_size(fifo.get()) > 0)) {
        const int n = std::min(frame_size, av_audio_fifo_size(fifo.get()));
        // The encoder may still hold a reference to the last frame's buffer, and filling it in
        // place would change sound already handed over.
        if (!av_check(av_frame_make_writable(frame.get()), problem, "audio frame")) return false;
        frame->nb_samples = n;
        if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), n) != n)
            return av_fail(problem, "audio buffer");
        // The number of samples sent before this frame: 0, 1024, 2048 and so on for frames of
        // 1024.
        frame->pts = samples_out;
        samples_out += n;
        if (!encoded.encode(frame.get(), muxer, problem)) return false;
    }
    return true;
}

bool SoundStream::add(const int16_t* samples, std::size_t count, VideoMuxer& muxer, std::string& problem) {
    if (!settings.lossless) return resample(samples, count, muxer, problem);
    // The chip's own samples, as they are.
    void* planes[1] = {const_cast<int16_t*>(samples)};
    // The cast is there because the FIFO takes non-const pointers; it only reads from them. Mono
    // sound has a single plane.
    if (av_audio_fifo_write(fifo.get(), planes, static_cast<int>(count)) != static_cast<int>(count))
        return av_fail(problem, "out of memory");
    samples_in += count;
    return send_frames(false, muxer, problem);
}

// Works in pieces of at most 16384 samples, which keeps the float buffer small and each count
// within an int.
bool SoundStream::resample(const int16_t* samples, std::size_t count, VideoMuxer& muxer, std::string& problem) {
    std::vector<float> out;
    constexpr std::size_t chunk = 1 << 14;
    for (std::size_t done = 0; done < count;) {
        const int n = static_cast<int>(std::min(chunk, count - done));
        // An upper bound that includes what the resampler holds back from earlier input. The real
        // number is got, which may be smaller, so only that many go to the FIFO.
        out.resize(static_cast<std::size_t>(swr_get_out_samples(resampler.get(), n)));
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples + done)};
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int got = swr_convert(resampler.get(), planes, static_cast<int>(out.size()), in, n);
        if (!av_check(got, problem, "resampling failed")) return false;
        if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes), got) != got)
            return av_fail(problem, "out of memory");
        done += static_cast<std::size_t>(n);
        // Counts input samples, not resampled ones: resampler_tail() works out the final length
        // from it.
        samples_in += static_cast<uint64_t>(n);
        if (!send_frames(false, muxer, problem)) return false;
    }
    return true;
}

// The order matters: the tail goes into the FIFO, the FIFO is emptied down to its short last
// frame, and only then does the null frame tell the encoder to give up what it holds.
bool SoundStream::end(VideoMuxer& muxer, std::string& problem) {
    if (!settings.lossless && !resampler_tail(problem)) return false;
    return send_frames(true, muxer, problem) && encoded.encode(nullptr, muxer, problem);
}

// For example, 75001 samples at 50000 Hz are 72000.96 at 48000 Hz, so the total is 72001.
bool SoundStream::resampler_tail(std::string& problem) {
    // The resampler's tail, then exactly as many samples as the input lasts at the output rate.
    const int64_t total = av_rescale_rnd(static_cast<int64_t>(samples_in), settings.audio_rate_hz,
                                         settings.audio_input_rate_hz, AV_ROUND_NEAR_INF);
    std::vector<float> tail(static_cast<std::size_t>(swr_get_out_samples(resampler.get(), 0)) + 1);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(tail.data())};
    // Null input makes the resampler release the samples it was holding back.
    const int got = swr_convert(resampler.get(), planes, static_cast<int>(tail.size()), nullptr, 0);
    if (!av_check(got, problem, "resampling failed")) return false;
    tail.resize(static_cast<std::size_t>(got));
    // What is left in the FIFO is taken out, so that it and the tail can be cut or padded as one
    // piece.
    std::vector<float> rest(static_cast<std::size_t>(av_audio_fifo_size(fifo.get())));
    uint8_t* rest_planes[1] = {reinterpret_cast<uint8_t*>(rest.data())};
    av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(rest_planes), static_cast<int>(rest.size()));
    rest.insert(rest.end(), tail.begin(), tail.end());
    // If 71680 of 72001 samples have been sent, 321 remain: a longer rest is cut, a shorter one
    // filled with silence. The floor of 0 keeps a negative difference from turning into a huge
    // size.
    rest.resize(static_cast<std::size_t>(std::max<int64_t>(0, total - samples_out)), 0.0f);
    rest_planes[0] = reinterpret_cast<uint8_t*>(rest.data());
    if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(rest_planes), static_cast<int>(rest.size())) !=
        static_cast<int>(rest.size()))
        return av_fail(problem, "out of memory");
    return true;
}
