/*
 * Feeds one encoder from two threads, with a mutex around each use after open. Frames are numbered
 * from their virtual time, and the samples counted on the way set the video's final length. finish
 * fills the gap up to that length with the last picture.
 */
#include "backends/record/video_recorder.h"

#include "platform/display.h"
#include "platform/timer.h"

bool VideoRecorder::open(OutputFolder& folder, const VideoSettings& settings, std::string& error,
                         uint64_t first_frame) {
    video_settings = settings;
    first = first_frame;
    // The file must exist first, because opening the encoder already writes the header.
    return folder.create(video_file_name(settings), output.file, error, true) && encoder.open(output, settings, error);
}

// The frame must not come before `first`, as the index is unsigned: present 5 with `first` at 2
// becomes index 3. The palette is converted outside the lock because only this method uses
// palette8.
bool VideoRecorder::frame(const RecordedFrame& f, std::string& error) {
    for (std::size_t i = 0; i < palette8.size(); ++i) palette8[i] = vga_component_to_8bit(f.palette[i]);
    // A frame lasts pit_input_hz units of virtual time, whatever the frame rate.
    const uint64_t index = f.time / pit_input_hz - first;
    const std::lock_guard lock(mutex);
    return encoder.add_picture(index, PictureView{screen_width, screen_height, f.pixels.data(), palette8.data()},
                               error);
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

bool VideoRecorder::finish(const PictureView* credits, uint64_t credits_from,
                           const std::function<void(uint64_t, uint64_t)>& progress, std::string& error) {
    // Taken before the lock, since frame_count locks the same mutex, which is not recursive. The
    // progress callback runs under the lock, so it must not call frame_count or frames_sent.
    const uint64_t total = frame_count();
    const std::lock_guard lock(mutex);
    credits_from = credits_from > first ? credits_from - first : 0;
    if (credits && credits_from < total && !encoder.add_picture(credits_from, *credits, error)) return false;
    // A still end costs little, but it is a third of the video: show it pass.
    const auto step = static_cast<uint64_t>(video_settings.fps) / 4 + 1;
    while (encoder.frames_sent() < total) {
        if (!encoder.repeat_until(total, step, error)) return false;
        progress(encoder.frames_sent(), total);
    }
    return encoder.finish(total, error) && output.file.close(error);
}
