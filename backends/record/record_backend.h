#pragma once
// Headless backend: virtual time, every present written as a PNG, the text screen as credits.txt
// and credits.png, the chip's writes as music.wav and music.dro, on request an MP4 of it all, and
// record.json last. The record is made in an unfinished folder and becomes OUT only when whole
// (see output_folder.h); frames and sound are encoded on threads of their own (see
// record_pipeline.h and record_audio.h) while the simulation runs on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/record/output_folder.h"
#include "backends/record/progress_line.h"
#include "backends/record/record_audio.h"
#include "backends/record/record_manifest.h"
#include "backends/record/record_pipeline.h"
#include "backends/record/video_recorder.h"
#include "machine/moment.h"
#include "machine/text_screen.h"
#include "machine/vga_adapter.h"
#include "machine/virtual_clock.h"
#include "platform/platform.h"
#include "platform/run_timing.h"

struct RecordOptions {
    RunTiming timing;
    std::string out_dir;
    bool overwrite = false;       // replace an earlier record under out_dir, at the very end
    unsigned png_workers = 0;     // 0: one per core
    AudioSplit audio_split;       // how the WAV is cut for its threads
    bool frames = true;           // OUT/frames/*.png
    bool video = false;           // OUT/brindlex.mp4
    bool video_lossless = false;  // OUT/brindlex.mkv instead
    int video_width = 1600;
    int video_height = 1200;
    uint32_t video_fps = 0;        // the video's frames a second; 0: the run's own
    uint64_t stop_at_ns = 0;       // the moment of virtual time the record ends at; 0: the run's end
    bool quiet = false;            // no progress line and no closing summary
    uint64_t expected_frames = 0;  // the whole record's, for the progress line's estimate
    // Each phase's, for the progress line's totals.
    uint64_t expected_intro_presents = 0, expected_main_scene_presents = 0, expected_credits_frames = 0;
    // For the manifest.
    std::string program_version;
    std::string program_commit;  // empty if the build does not know it
    struct DataFile {
        std::string name, path;
        uint64_t bytes_read;  // what the demo takes of it
    };
    std::vector<DataFile> data_files;
};

// Something that completes the record once every frame and sample is in: called in order of
// attachment after music.wav, music.dro and the video, before record.json (always the last file)
// and the rename to OUT.
struct RecordFinisher {
    virtual ~RecordFinisher() = default;
    virtual bool finish(OutputFolder& folder, uint64_t end_time, std::string& error) = 0;
};

// Other outputs attach before open(): add_frame_consumer (every frame, in order, on the writer
// thread), add_audio_consumer (every sample, on the audio thread), add_finisher. The folder a
// finisher is given lists every file written, with its size.
class RecordBackend final : public VgaAdapter, public Keyboard, public SoundChip, public Timer, public RunPhases {
public:
    explicit RecordBackend(const RecordOptions& options);
    void add_frame_consumer(FrameConsumer* consumer) { frames.add_consumer(consumer); }
    void add_audio_consumer(AudioConsumer* consumer) { audio.add_consumer(consumer); }
    void add_finisher(RecordFinisher* finisher) { finishers.push_back(finisher); }
    // Makes the unfinished folder and starts the encoders; false with a message if it cannot.
    bool open(std::string& error);
    // Points the core at this backend until it is destroyed.
    void attach() { attachment.emplace(*this); }
    // After the run: one second of release, then the text screen and the audio files, and the
    // folder becomes OUT. False with the first failure's message; nothing is then left under OUT.
    bool finish(std::string& error);
    // Something could not be written: no frame is encoded any more and Esc is held, so the
    // demo ends as soon as it can.
    bool failed() const { return frames.failed() || audio.failed(); }
    // "brindlex: wrote OUT: ...", for standard output once the record is whole.
    std::string summary() const;
    // The unfinished folder was made: a failure from here on is the record's, not OUT's.
    bool folder_made() const { return folder.is_open(); }
    const std::string& out_path() const { return folder.out_path(); }
    // Segments of the sound whose chip did not start in step and were rendered again.
    uint64_t audio_segments_rendered_again() const { return audio.segments_rendered_again(); }

    uint8_t read_scan_code() override;
    void write(uint8_t reg, uint8_t value) override { audio.write(reg, value); }

    void install(TickHandler handler) override;
    void remove() override;
    void idle() override;
    uint32_t time_of_day() override { return seed; }

    void phase_started(RunPhase run_phase) override;

private:
    void vga_changed(VgaChange change) override;
    // Where the run ended on the virtual clock, worked out once it is over.
    struct RunEnd {
        uint64_t scenes = 0;   // the text-mode switch, or the end if the run never got there
        uint64_t wait = 0;     // the credits wait over: the notes are keyed off
        uint64_t sound = 0;    // one second of release later, or the last write if later
        bool credits = false;  // the record reaches the credits
    };
    RunEnd run_end() const;
    void show_progress();
    uint64_t files_finished = 0;  // of the files written at the end, without a video
    bool write_credits_picture(const TextPicture& credits, std::string& error);
    bool finish_video(const TextPicture& credits, const RunEnd& end, std::string& error);
    bool write_manifest(const RunEnd& end, std::string& error);
    bool write_readme(const RunEnd& end, std::string& error);
    bool write_checksums(std::string& error);
    std::vector<ChapterMark> chapters(const RunEnd& end) const;
    // Of the ticks up to `tick`, those before the record's end.
    uint64_t ticks_until(uint64_t tick) const;
    bool write_outputs(std::string& error);

    RecordOptions options;
    // The time of day's low 16 bits, all the demo keeps of it: read once, the manifest gives it.
    uint16_t seed;
    VirtualClock clock;
    OutputFolder folder;
    FramePipeline frames;
    RecordAudio audio{clock, options.audio_split};
    std::vector<RecordFinisher*> finishers;
    // From timing.start_at_ns: the run from its start unseen, its files from there (frames keep
    // their whole-run numbers).
    std::optional<Moment> start;
    // From stop_at_ns: no present from stop->present on, no sample from stop->sample on; Esc is
    // held from stop_time (that sample's) on, so that the run after it, which nothing shows, is short.
    std::optional<Moment> stop;
    uint64_t stop_time = UINT64_MAX;
    bool stopped_shown = false;  // the progress line has shown where the clip stops
    std::optional<PlatformAttachment> attachment;
    std::unique_ptr<VideoRecorder> video;

    // Where the run is, for the progress line and the manifest.
    RunPhase phase = RunPhase::intro;  // the release counts as the credits
    bool encoding = false;
    ProgressLine progress;
    uint64_t intro_presents = 0;
    std::optional<uint64_t> main_scene_from;  // its first present
    uint64_t tick_at_install = 0, ticks_heard = 0;
    uint64_t text_mode_time = 0;
    std::optional<TextGrid> credits_screen;  // as the credits wait began
    uint64_t credits_wait_time = 0;
};

// A whole record: the backend made, given its other outputs by add_outputs, opened, attached, the
// demo run, the record finished. Messages go to stderr; the status is the demo's, 2 if OUT cannot
// be used, 1 if the record failed.
int record_demo(const RecordOptions& options, int (*run_demo)(),
                const std::function<void(RecordBackend&)>& add_outputs = {});
