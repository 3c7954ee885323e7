#pragma once
// The video's sound, ending exactly where its input ended: the chip's mono 16-bit samples
// resampled to the output rate for AAC, or as they are for the lossless copy's FLAC.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "backends/record/video_encoder.h"
#include "backends/record/video_muxer.h"

class SoundStream {
public:
    bool open(const VideoSettings& settings, VideoMuxer& muxer, std::string& problem);
    // Mono 16-bit samples at the input rate, the first one at time 0.
    bool add(const int16_t* samples, std::size_t count, VideoMuxer& muxer, std::string& problem);
    // The last samples (for AAC the resampler's tail, cut or padded to the input's length at the
    // output rate) and what the encoder still holds, into the file.
    bool end(VideoMuxer& muxer, std::string& problem);

private:
    struct ResamplerDeleter {
        void operator()(SwrContext* s) const { swr_free(&s); }
    };
    struct FifoDeleter {
        void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
    };
    bool open_encoder(AVCodecID id, const char* name, AVSampleFormat format, int rate_hz, int64_t bit_rate,
                      bool global_header, std::string& problem);
    bool open_aac(bool global_header, std::string& problem);
    bool open_flac(bool global_header, std::string& problem);
    bool allocate_frame(std::string& problem);
    bool resample(const int16_t* samples, std::size_t count, VideoMuxer& muxer, std::string& problem);
    bool resampler_tail(std::string& problem);
    bool open_resampler(std::string& problem);
    bool send_frames(bool final_frame, VideoMuxer& muxer, std::string& problem);

    VideoSettings settings;
    EncodedStream encoded;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
    FramePtr frame;
    uint64_t samples_in = 0;  // input samples taken
    int64_t samples_out = 0;  // output samples handed to the encoder
};
