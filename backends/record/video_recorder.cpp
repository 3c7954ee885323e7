#include "backends/record/video_recorder.h"

#include <algorithm>
#include <cstring>

#include "platform/display.h"
#include "platform/timer.h"

bool VideoRecorder::open(OutputFolder& folder, const VideoSettings& settings, std::string& error, uint64_t first_frame,
                         uint64_t demo_fps) {
    video_settings = settings;
    first = first_frame;
    presents_per_second = demo_fps > 0 ? demo_fps : static_cast<uint64_t>(settings.fps);
    return folder.create(video_file_name(settings), output.file, error, true) && encoder.open(output, settings, error);
}

uint64_t VideoRecorder::frame_at(uint64_t time) const {
    // A present lasts pit_input_hz units of virtual time, whatever the frame rate.
    const uint64_t origin = first * pit_input_hz;
    if (time <= origin) return 0;
    __extension__ using u128 = unsigned __int128;
    const u128 scaled = static_cast<u128>(time - origin) * static_cast<uint64_t>(video_settings.fps);
    const u128 unit = static_cast<u128>(pit_input_hz) * presents_per_second;
    return static_cast<uint64_t>((scaled + unit - 1) / unit);
}

bool VideoRecorder::send_pending(std::string& error) {
    pending = false;
    return encoder.add_picture(pending_index,
                               PictureView{screen_width, screen_height, pending_pixels.data(), palette8.data()}, error);
}

bool VideoRecorder::frame(const RecordedFrame& f, std::string& error) {
    const uint64_t index = frame_at(f.time);
    const std::lock_guard lock(mutex);
    if (pending && index > pending_index && !send_pending(error)) return false;
    for (std::size_t i = 0; i < palette8.size(); ++i) palette8[i] = vga_component_to_8bit(f.palette[i]);
    std::memcpy(pending_pixels.data(), f.pixels.data(), pending_pixels.size());
    pending_index = index;
    pending = true;
    return true;
}

bool VideoRecorder::samples(const int16_t* samples, std::size_t count, std::string& error) {
    const std::lock_guard lock(mutex);
    samples_in += count;
    return encoder.add_audio(samples, count, error);
}

uint64_t VideoRecorder::frame_count() const {
    const std::lock_guard lock(mutex);
    const auto fps = static_cast<uint64_t>(video_settings.fps);
    const auto rate = static_cast<uint64_t>(video_settings.audio_input_rate_hz);
    // Rounded up: at 70 fps and 48000 Hz, 48000 samples give 70 frames and 48001 give 71.
    return (samples_in * fps + rate - 1) / rate;
}

uint64_t VideoRecorder::frames_sent() const {
    const std::lock_guard lock(mutex);
    return encoder.frames_sent();
}

bool VideoRecorder::finish(const PictureView* credits, uint64_t credits_time, const std::vector<ChapterMark>& marks,
                           const std::function<void(uint64_t, uint64_t)>& progress, std::string& error) {
    const uint64_t total = frame_count();
    std::vector<VideoChapter> chapters;
    for (const ChapterMark& mark : marks) {
        const uint64_t at = frame_at(mark.time);
        if (at >= total) break;
        // A phase that starts on the same frame as the one before, or before the video, takes its place.
        if (!chapters.empty() && at <= chapters.back().first_frame) chapters.pop_back();
        chapters.push_back({mark.title, at});
    }
    const uint64_t credits_from = frame_at(credits_time);
    const bool show_credits = credits && credits_from < total;
    const std::lock_guard lock(mutex);
    // The last present stands until the credits replace it, or to the end; one that falls past the
    // end (a record stopped at a moment) is not seen.
    if (pending && pending_index < total && !(show_credits && credits_from <= pending_index) && !send_pending(error))
        return false;
    if (show_credits && !encoder.add_picture(credits_from, *credits, error)) return false;
    // A still end costs little, but it is a third of the video: show it pass.
    const auto step = static_cast<uint64_t>(video_settings.fps) / 4 + 1;
    while (encoder.frames_sent() < total) {
        if (!encoder.repeat_until(total, step, error)) return false;
        progress(encoder.frames_sent(), total);
    }
    return encoder.finish(total, error, chapters) && output.file.close(error);
}
