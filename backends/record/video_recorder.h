#pragma once
// OUT/brindlex.mp4 made beside the rest of the record: each video frame shows the present on the
// screen at its time, handed over by the frame pipeline's writer thread; the sound is the WAV's,
// handed over by the audio thread; at the end the credits picture stands until the music ends, so
// that the video lasts as long as music.wav to within one frame.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "backends/record/output_folder.h"
#include "backends/record/record_audio.h"
#include "backends/record/record_pipeline.h"
#include "backends/record/video_encoder.h"

// A phase of the run as a chapter of the video: its title and the virtual time it starts at.
struct ChapterMark {
    std::string title;
    uint64_t time = 0;
};

class VideoRecorder final : public FrameConsumer, public AudioConsumer {
public:
    // first_frame: the present the video starts with (a record from a moment on); demo_fps: the
    // rate of the presents, which the video's own (settings.fps) may differ from.
    bool open(OutputFolder& folder, const VideoSettings& settings, std::string& error, uint64_t first_frame = 0,
              uint64_t demo_fps = 0);
    bool frame(const RecordedFrame& frame, std::string& error) override;
    bool samples(const int16_t* samples, std::size_t count, std::string& error) override;
    // Once the frames and the sound are all in: the credits from virtual time credits_time on
    // (none if the run never showed them), repeated to the end of the music, the chapters from
    // their times; then the file is closed. progress(done, total) is called now and then.
    bool finish(const PictureView* credits, uint64_t credits_time, const std::vector<ChapterMark>& chapters,
                const std::function<void(uint64_t, uint64_t)>& progress, std::string& error);

    // The frames the video will have once the sound is all in: the music's length, rounded up.
    uint64_t frame_count() const;
    uint64_t frames_sent() const;
    const VideoSettings& settings() const { return video_settings; }
    // The first video frame whose time is at or after virtual time `time`: the one that shows what
    // the screen holds from then on. 0 for any time before the video starts.
    uint64_t frame_at(uint64_t time) const;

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
    bool send_pending(std::string& error);

    VideoSettings video_settings;
    FolderOutput output;
    VideoEncoder encoder;
    mutable std::mutex mutex;  // the writer and audio threads take turns
    uint64_t samples_in = 0;
    uint64_t first = 0;
    uint64_t presents_per_second = 0;
    // The last present, held until the next shows whether it is still on screen at its frame's
    // time: at a rate below the demo's, a present that another follows before then is never seen.
    bool pending = false;
    uint64_t pending_index = 0;
    std::array<uint8_t, screen_bytes> pending_pixels{};
    std::array<uint8_t, dac_bytes> palette8{};
};
