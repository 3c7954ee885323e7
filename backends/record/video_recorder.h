#pragma once
// OUT/brindlex.mp4 made beside the rest of the record: each present is one frame at its virtual
// time, handed over by the frame pipeline's writer thread; the sound is the WAV's, handed over by
// the audio thread; at the end the credits picture stands until the music ends, so that the video
// lasts as long as music.wav to within one frame.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "backends/record/output_folder.h"
#include "backends/record/record_audio.h"
#include "backends/record/record_pipeline.h"
#include "backends/record/video_encoder.h"

class VideoRecorder final : public FrameConsumer, public AudioConsumer {
public:
    // first_frame: the present the video starts with (a record from a moment on).
    bool open(OutputFolder& folder, const VideoSettings& settings, std::string& error, uint64_t first_frame = 0);
    bool frame(const RecordedFrame& frame, std::string& error) override;
    bool samples(const int16_t* samples, std::size_t count, std::string& error) override;
    // Once the frames and the sound are all in: the credits from frame `credits_from` on (none if
    // the run never showed them), repeated to the end of the music; then the file is closed.
    // progress(done, total) is called now and then.
    bool finish(const PictureView* credits, uint64_t credits_from,
                const std::function<void(uint64_t, uint64_t)>& progress, std::string& error);

    // The frames the video will have once the sound is all in: the music's length, rounded up.
    uint64_t frame_count() const;
    uint64_t frames_sent() const;
    const VideoSettings& settings() const { return video_settings; }

private:
    class FolderOutput final : public VideoOutput {
    public:
        OutputFile file;
        bool write_at(uint64_t offset, const void* data, std::size_t size, std::string& error) override {
            return file.write_at(offset, data, size, error);
        }
        bool read_at(uint64_t offset, void* data, std::size_t size, std::size_t& got, std::string& error) override {
            return file.read_at(offset, data, size, got, error);
        }
        uint64_t size() const override { return file.bytes(); }
        std::string name() const override { return file.path(); }
    };

    VideoSettings video_settings;
    FolderOutput output;
    VideoEncoder encoder;
    mutable std::mutex mutex;  // the writer and audio threads take turns
    uint64_t samples_in = 0;
    uint64_t first = 0;
    std::array<uint8_t, dac_bytes> palette8{};
};
