/*
 * Records one run of the demo in virtual time. The demo's own calls drive it: a present hands the
 * screen to the frame pipeline and moves the clock on by a frame, an idle wait moves it to the
 * next tick, and after either the sound log is published up to the new time. Along the way the
 * backend notes where the phases begin, and after the run it works out from these times what the
 * record holds. The closing files are then written in a fixed order, and the folder is committed
 * or discarded as a whole. record_demo keeps the order this needs: outputs added, open, attach,
 * run, finish.
 */
#include "backends/record/record_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "formats/png_writer.h"
#include "formats/sha256.h"
#include "machine/moment.h"
#include "machine/opl2.h"
#include "machine/run_sound.h"
#include "machine/vga_font.h"
#include "platform/printable.h"

#ifndef BRINDLEX_ADPLUG_VERSION
// Lets the file compile where the build does not define the version; the manifest then says
// "unknown".
#define BRINDLEX_ADPLUG_VERSION "unknown"
#endif

// The sound recorder is missing from this list because the header initializes it from clock and
// options.audio_split, so both must stay declared before it.
RecordBackend::RecordBackend(const RecordOptions& opts)
    : options(opts),
      seed(static_cast<uint16_t>(seeded_time_of_day(opts.timing))),
      frames(opts.png_workers, opts.frames),
      progress(ProgressLine::for_stderr(opts.quiet)) {
    // Set before any moment is worked out, since moment_at and moment_at_sample are given this
    // rate.
    clock.fps = options.timing.fps;
    // The moment is given as a count of units and the units in a second, here nanoseconds. A start
    // of 0 leaves `start` empty, which the rest of the code takes as a record of the whole run.
    if (options.timing.start_at_ns > 0) start = moment_at(options.timing.start_at_ns, 1'000'000'000, clock.fps);
    if (options.stop_at_ns > 0) {
        stop = moment_at(options.stop_at_ns, 1'000'000'000, clock.fps);
        // The stop is the time of its sample, not the nanoseconds asked for, so that the held Esc
        // and the end of the sound fall on the same sample.
        stop_time = moment_at_sample(stop->sample, clock.fps).time;
        audio.stop_at(stop_time);
    }
}

// The order matters: the folder comes first because the rest writes into it, then the numbering
// and the consumers are set, and only then do the encoders start.
bool RecordBackend::open(std::string& error) {
    if (!folder.open(options.out_dir, options.overwrite, error)) return false;
    const uint64_t first_frame = start ? start->present : 0;
    if (start) {
        frames.number_from(first_frame);
        audio.start_from(start->sample, start->millis);
    }
    if (options.video) {
        VideoSettings settings;
        settings.width = options.video_width;
        settings.height = options.video_height;
        // A video rate of 0 means the run's own rate; write_manifest makes the same choice.
        settings.fps = static_cast<int>(options.video_fps > 0 ? options.video_fps : options.timing.fps);
        settings.lossless = options.video_lossless;
        video = std::make_unique<VideoRecorder>();
        // The video is given both the first frame's number and the run's rate, since its own rate
        // may differ from the one frames are presented at.
        if (!video->open(folder, settings, error, first_frame, options.timing.fps)) return false;
        // One recorder takes both streams, and they reach it on different threads: frames on the
        // writer's, samples on the audio thread.
        frames.add_consumer(video.get());
        audio.add_consumer(video.get());
    }
    // The sound's threads are not started if the frames' start fails.
    return frames.start(folder, error) && audio.start(folder, error);
}

void RecordBackend::vga_changed(VgaChange change) {
    // A later switch to text mode replaces the time of an earlier one. It stays 0 if there was
    // none, so it has a meaning only together with credits_screen.
    if (change == VgaChange::mode_switched && mode == VgaMode::text) text_mode_time = clock.now;
    if (change != VgaChange::frame_presented) return;
    // Presents are numbered from 0 and the stop is excluded: with a start at present 100 and a
    // stop at 250, frames 100 to 249 are submitted, 150 in all.
    const bool before_stop = !stop || clock.presents < stop->present;
    const bool shown = (!start || clock.presents >= start->present) && before_stop;
    if (shown && !failed()) frames.submit(clock.now, vram.data(), dac.data());
    // Counts presents before the record's start too, but none from the stop on, so that it never
    // exceeds the clamped totals it is subtracted from.
    if (phase == RunPhase::intro && before_stop) ++intro_presents;
    // The frame was submitted with the time it appeared at, so the clock moves only now.
    // Publishing comes after that, because it declares every write before the clock's present time
    // logged.
    clock.advance_frame();
    audio.publish();
    show_progress();
}

void RecordBackend::install(TickHandler handler) {
    clock.install(handler);
    // Kept so that remove() can count the ticks this handler was installed for.
    tick_at_install = clock.next_tick;
}

uint64_t RecordBackend::ticks_until(uint64_t tick) const {
    if (!stop) return tick;
    // Treats tick k as falling at k times the length of one tick, and rounds up to count those
    // strictly before the stop. With ticks 10 units apart, a stop at 25 gives (25 + 9) / 10 = 3,
    // the ticks at 0, 10 and 20; a stop at 30 gives 3 as well, as the tick at 30 is outside.
    const uint64_t one = clock.tick_time(1);
    return std::min(tick, (stop_time + one - 1) / one);
}

void RecordBackend::remove() {
    // Adds to the total, as a handler may be installed more than once, and reads next_tick before
    // the clock drops the handler. Both ends are clamped: installed at tick 5 and removed at 40
    // with 30 ticks before the stop, it adds 25; installed after the stop, it adds 0.
    ticks_heard += ticks_until(clock.next_tick) - ticks_until(tick_at_install);
    clock.remove();
}

void RecordBackend::phase_started(RunPhase run_phase) {
    // The release must not replace the credits here: run_end() tests for the credits phase to tell
    // whether the scenes ended at the text-mode switch.
    if (run_phase == RunPhase::release) return;
    phase = run_phase;
    if (run_phase == RunPhase::main_scene) main_scene_from = clock.presents;
    if (run_phase == RunPhase::credits) {
        // A copy, so that what the demo does to the text screen after this does not change the
        // credits picture.
        credits_screen = text;
        credits_wait_time = clock.now;
    }
}

void RecordBackend::idle() {
    // Waiting takes no real time: the clock jumps straight to the next tick.
    clock.advance_to_next_tick();
    audio.publish();
    show_progress();
}

// Files written at the end when there is no video to encode: credits.txt, credits.png, the
// sound's two, README.txt, record.json and SHA256SUMS.
constexpr uint64_t closing_files = 6;

// Each phase counts what it does: the scenes their presents, the credits the frames of their
// wait, the end the video's frames or else the closing files. A clip's count stops at its stop,
// where the line stands until the encoding: the run after it only hurries to its end.
void RecordBackend::show_progress() {
    if (!progress.enabled()) return;
    // Once the closing files are being written the phases no longer count, and the total is the
    // video's frames or, without a video, the closing steps.
    if (encoding) {
        if (video)
            progress.update(encoding_step, video->frames_sent(), video->frame_count());
        else
            progress.update(encoding_step, files_finished, closing_files, "file");
        return;
    }
    // The first call past the stop still goes through, to show the final counts; later ones return
    // here.
    if (clock.now >= stop_time) {
        if (stopped_shown) return;
        stopped_shown = true;
    }
    const uint64_t presents = stop ? std::min(clock.presents, stop->present) : clock.presents;
    const char* name = phase_name(phase);
    switch (phase) {
    case RunPhase::intro: progress.update(name, intro_presents, options.expected_intro_presents); break;
    case RunPhase::main_scene:
        progress.update(name, presents - intro_presents, options.expected_main_scene_presents);
        break;
    case RunPhase::credits:
    case RunPhase::release: {
        // Dividing the time by pit_input_hz gives frames, rounded up so that a frame begun counts.
        // Taking off the presents leaves those of the wait: 150.2 frames into the run after 100
        // presents, it shows 151 - 100 = 51. The test below keeps the unsigned difference from
        // wrapping.
        const uint64_t now = stop ? std::min(clock.now, clock.frame_time(stop->present)) : clock.now;
        const uint64_t frame = (now + pit_input_hz - 1) / pit_input_hz;
        progress.update(name, frame > presents ? frame - presents : 0, options.expected_credits_frames);
        break;
    }
    }
}

uint8_t RecordBackend::read_scan_code() {
    // A failed record ends the demo the way a viewer would, without encoding another frame.
    if (failed()) return scan_code_escape;
    // Nothing from the stop on is kept: the demo may as well end.
    if (clock.now >= stop_time) return scan_code_escape;
    // Depends on the number of presents and not on a real key or clock, so the same options press
    // Esc at the same present.
    return escape_held(options.timing.escape_at, clock.presents) ? scan_code_escape : 0;
}

// Needs the sound log closed, since audio.end() is fixed only then.
RecordBackend::RunEnd RecordBackend::run_end() const {
    RunEnd end;
    end.scenes = phase == RunPhase::credits ? text_mode_time : clock.now;
    end.wait = clock.now;
    end.sound = audio.end();
    // Both are needed: the credits wait was reached, and the switch to text came before the
    // sound's end.
    end.credits = credits_screen && text_mode_time < end.sound;
    // Stopped before the run's end: the record ends with the sound.
    end.scenes = std::min(end.scenes, end.sound);
    // In a clip the run goes on past the sound's end. With the sound ending at 500, the text
    // switch at 700 and the run over at 720, scenes and wait both become 500 and credits is false.
    // It also keeps wait from passing sound, which write_manifest relies on when it subtracts
    // them.
    end.wait = std::min(end.wait, end.sound);
    return end;
}

bool RecordBackend::write_credits_picture(const TextPicture& credits, std::string& error) {
    std::vector<uint8_t> png;
    // Encoded in memory first. An encoding error does not name the file, so the path is put before
    // it.
    if (!encode_text_picture_png(credits, png, error)) {
        error = folder.unfinished_path() + "/credits.png: " + error;
        return false;
    }
    return folder.write_file("credits.png", png.data(), png.size(), error);
}

// The phases the record holds, from the frame each first shows; one that began before the record
// starts it.
std::vector<ChapterMark> RecordBackend::chapters(const RunEnd& end) const {
    std::vector<ChapterMark> marks{{phase_name(RunPhase::intro), 0}};
    // A main scene whose first present is the stop or later has no frame in the record and gets no
    // mark. Times here count from the run's start, even in a clip that starts later.
    if (main_scene_from && (!stop || *main_scene_from < stop->present))
        marks.push_back({phase_name(RunPhase::main_scene), clock.frame_time(*main_scene_from)});
    if (end.credits) marks.push_back({phase_name(RunPhase::credits), text_mode_time});
    return marks;
}

bool RecordBackend::finish_video(const TextPicture& credits, const RunEnd& end, std::string& error) {
    if (!video) return true;
    // The view only points into `credits`, which must outlive the call to finish.
    const PictureView view{text_pixel_width, text_pixel_height, credits.pixels.data(), credits.palette.data()};
    return video->finish(
        end.credits ? &view : nullptr, text_mode_time, chapters(end),
        [&](uint64_t done, uint64_t total) { progress.update(encoding_step, done, total); }, error);
}

// Lists what the folder holds at this moment, so each file the manifest should name must be
// written before this is called.
bool RecordBackend::write_manifest(const RunEnd& end, std::string& error) {
    RecordManifest m;
    m.program_version = options.program_version;
    m.program_commit = options.program_commit;
    m.checksums = true;
    m.seed = seed;
    m.fps = options.timing.fps;
    // A negative value means that no Esc was asked for, and the manifest leaves it unset.
    if (options.timing.escape_at >= 0) m.escape_at = options.timing.escape_at;
    m.frames = options.frames;
    m.video = options.video;
    m.video_lossless = options.video_lossless;
    m.video_width = options.video_width;
    m.video_height = options.video_height;
    m.video_fps = options.video_fps > 0 ? options.video_fps : options.timing.fps;
    for (const RecordOptions::DataFile& f : options.data_files)
        m.data_files.push_back(describe_data_file(f.name, f.path, f.bytes_read));
    m.chip_emulator = "Nuked OPL3, driven as an OPL2 at its native rate";
    m.chip_library = "libadplug";
    m.chip_library_version = BRINDLEX_ADPLUG_VERSION;
    m.chip_rate_hz = Opl2::sample_rate;
    m.font_name = vga_font_name;
    m.font_sha256 = vga_font_sha256();
    m.intro_presents = intro_presents;
    // Both counts stop at the stop, so this cannot wrap: 900 presents, a stop at 700 and 300 of
    // intro give 400.
    m.main_scene_presents = (stop ? std::min(clock.presents, stop->present) : clock.presents) - intro_presents;
    m.ticks = ticks_heard;
    m.chip_writes = audio.writes.size();
    m.samples = clock.to_rate(end.sound, Opl2::sample_rate);
    if (start) {
        m.start = ManifestStart{seconds_text(options.timing.start_at_ns), start->present, start->sample,
                                options.timing.start_at_ns};
        // music.wav begins at the start's sample, so a sound that ends 3 s into the run with a
        // start at 1 s has 149148 - 49716 = 99432 samples, or 2 s.
        m.samples -= start->sample;
    }
    if (stop) m.stop = ManifestStart{seconds_text(options.stop_at_ns), stop->present, stop->sample, options.stop_at_ns};
    const double unit = static_cast<double>(clock.units_per_second());
    m.scenes_seconds = static_cast<double>(end.scenes) / unit;
    // The wait counts from when the credits began to wait, not from the text switch, and is 0 if
    // the record ended before that.
    m.credits_seconds =
        credits_screen && credits_wait_time < end.wait ? static_cast<double>(end.wait - credits_wait_time) / unit : 0;
    m.release_seconds = static_cast<double>(end.sound - end.wait) / unit;
    m.music_seconds = static_cast<double>(m.samples) / Opl2::sample_rate;
    if (video) {
        m.video_frames = video->frame_count();
        const uint64_t credits_from = video->frame_at(text_mode_time);
        // The credits run from the video frame at the text switch to the last: 1000 frames with
        // the switch at 900 give 100. The comparison guards the unsigned subtraction.
        m.credits_frames = end.credits && m.video_frames > credits_from ? m.video_frames - credits_from : 0;
        m.video_seconds = static_cast<double>(m.video_frames) / static_cast<double>(m.video_fps);
        m.video_encoder = video_description(video->settings());
    }
    for (const WrittenFile& f : folder.files()) {
        // Hashed as it was written where it was written front to back (the frames); else read back.
        ManifestFile entry{f.name, f.bytes, f.sha256};
        if (entry.sha256.empty() && !folder.hash_file(f.name, entry.size, entry.sha256, error)) return false;
        m.files.push_back(entry);
    }
    const std::string json = manifest_json(m);
    return folder.write_file("record.json", json.data(), json.size(), error);
}

std::string RecordBackend::summary() const {
    std::string line = "brindlex: wrote " + folder.out_path() + ":";
    const uint64_t last = stop ? std::min(stop->present, clock.presents) : clock.presents;
    // Capped by `last`, so a run of 80 presents with a start at 100 reports 0 frames instead of
    // wrapping.
    const uint64_t first = start ? std::min(start->present, last) : 0;
    if (options.frames) line += " " + std::to_string(last - first) + " frames in frames/,";
    // The same condition as in write_outputs, so that the line names these two files only when
    // they were written.
    if (!stop || run_end().credits) line += " credits.txt, credits.png,";
    line += " music.wav, music.dro,";
    if (video) {
        char size[64];
        std::snprintf(size, sizeof size, " (%dx%d, %llu frames at %d fps),", options.video_width, options.video_height,
                      static_cast<unsigned long long>(video->frame_count()), video->settings().fps);
        line += std::string(" ") + video_file_name(video->settings()) + size;
    }
    return line + " README.txt, record.json, SHA256SUMS";
}

// Everything after the frames, in order; then record.json, which lists them all, and SHA256SUMS,
// which covers it too.
bool RecordBackend::write_outputs(std::string& error) {
    const RunEnd end = run_end();
    // From here show_progress() reports the closing work instead of the run's phase.
    encoding = true;
    // A video's length is known once the sound is whole: its first update comes from its encoder.
    if (!video) show_progress();
    // Returns true so that it can stand in the && chains below. The sound's two files count as one
    // step, and the two credits steps count even when a clip skips their files, so the total
    // always comes to closing_files.
    auto finished_one = [&] {
        ++files_finished;
        if (!video) show_progress();
        return true;
    };
    // A record stopped before the credits has none.
    const bool credit_files = !stop || end.credits;
    const std::string dump = text_grid_dump(text);
    if (credit_files && !folder.write_file("credits.txt", dump.data(), dump.size(), error)) return false;
    finished_one();
    // The screen as the credits wait began, which the video shows too.
    const TextPicture credits = draw_text_picture(credits_screen.value_or(text), vga_font(), true, true);
    // The sound is finished before the video, whose length depends on it. The first failure ends
    // the chain with its message in `error`.
    if ((credit_files && !write_credits_picture(credits, error)) || !finished_one() ||
        !audio.finish(folder, end.sound, error) || !finished_one() || !finish_video(credits, end, error))
        return false;
    // After the video and before the manifest, so that files the finishers write are listed and
    // hashed like the others.
    for (RecordFinisher* f : finishers)
        if (!f->finish(folder, end.sound, error)) return false;
    // The commit is last: until it succeeds the record is still the unfinished folder, which
    // finish() discards on failure.
    return write_readme(end, error) && finished_one() && write_manifest(end, error) && finished_one() &&
           write_checksums(error) && finished_one() && folder.commit(error);
}

// A short text for whoever finds the folder: what each file is and how to check it, with no path
// or time in it, so that it is the same for the same options.
bool RecordBackend::write_readme(const RunEnd& end, std::string& error) {
    std::string t = "A record of the demo brindlex " + options.program_version;
    if (!options.program_commit.empty()) t += " (source " + options.program_commit + ")";
    t += ": its run with seed " + std::to_string(seed) + " at " + std::to_string(options.timing.fps) +
         " frames a second";
    if (start) t += ", from " + seconds_text(options.timing.start_at_ns) + " s";
    if (stop) t += " to " + seconds_text(options.stop_at_ns) + " s";
    t += ".\n\n";
    auto line = [&t](const std::string& name, const std::string& what) {
        std::string padded = "  " + name;
        // resize cuts as well as pads, so with the two leading spaces a name may have at most 20
        // characters; frames/NNNNNN.png takes 17.
        padded.resize(22, ' ');
        t += padded + what + "\n";
    };
    if (options.frames)
        line("frames/NNNNNN.png", "each frame the demo showed, 320 x 200 with its palette, numbered in the run");
    if (!stop || end.credits) {
        line("credits.txt", "the credits' text screen as text");
        line("credits.png", "the same screen as a 720 x 400 picture");
    }
    line("music.wav", "the sound chip's music, 16-bit mono at 49716 Hz");
    line("music.dro", "every write to the sound chip with its time (DOSBox raw OPL, v2.0)");
    if (video) {
        const VideoSettings& v = video->settings();
        line(video_file_name(v),
             std::string(v.lossless ? "the lossless copy (FFV1 and FLAC), " : "the video with sound, ") +
                 std::to_string(v.lossless ? lossless_width : v.width) + " x " +
                 std::to_string(v.lossless ? lossless_height : v.height) + " at " + std::to_string(v.fps) +
                 " frames a second, with chapters");
    }
    line(readme_file_name, "this text");
    line(manifest_file_name, "how the record was made and of what: options, data, counts, each file's SHA-256");
    line(checksums_file_name, "the SHA-256 of every other file");
    t += "\nThat no file has changed since, in this folder:\n\n    sha256sum -c SHA256SUMS\n\n"
         "That the demo makes them again, with the data the record was made from (brindlex " +
         options.program_version + " or later):\n\n    brindlex --verify .\n";
    return folder.write_file(readme_file_name, t.data(), t.size(), error);
}

// Runs after record.json is written, so that its sum is included. SHA256SUMS is not yet in the
// folder's list and so does not list itself.
bool RecordBackend::write_checksums(std::string& error) {
    std::vector<ManifestFile> files;
    for (const WrittenFile& f : folder.files()) {
        ManifestFile entry{f.name, f.bytes, f.sha256};
        if (entry.sha256.empty() && !folder.hash_file(f.name, entry.size, entry.sha256, error)) return false;
        files.push_back(entry);
    }
    const std::string sums = checksums_text(files);
    return folder.write_file(checksums_file_name, sums.data(), sums.size(), error);
}

bool RecordBackend::finish(std::string& error) {
    // The notes keyed off by the stop ring on for one second; the sound's last segments render
    // while the last frames are written.
    audio.close_log(release_end_time(clock));
    // Waits for the frames before looking at the sound. If the frames failed, their message is the
    // one kept.
    bool written = frames.finish(error);
    if (written && audio.failed()) {
        audio.finish(folder, clock.now, error);  // for its message
        written = false;
    }
    if (!written || !write_outputs(error)) {
        // The progress line is cleared before the caller prints its message, and rendering is
        // stopped before the folder is discarded.
        progress.clear();
        audio.abandon();
        folder.discard();
        return false;
    }
    progress.clear();
    return true;
}

int record_demo(const RecordOptions& options, int (*run_demo)(),
                const std::function<void(RecordBackend&)>& add_outputs) {
    RecordBackend backend(options);
    // Outputs are added before open(), which starts the threads that feed them.
    if (add_outputs) add_outputs(backend);
    std::string error;
    int status = 0;
    // A thread or memory the system will not give ends the record like a full disk: its
    // unfinished folder goes as the backend does.
    try {
        if (!backend.open(error)) {
            // Tells the two statuses apart: 1 once the unfinished folder exists, as the record
            // itself failed, and 2 before that, as OUT cannot be used.
            if (backend.folder_made()) {
                std::fprintf(stderr, "brindlex: recording failed, nothing kept: %s\n", printable(error).c_str());
                return 1;
            }
            std::fprintf(stderr, "brindlex: cannot record into %s\n", printable(error).c_str());
            return 2;
        }
        // The core is pointed at the backend only once it is ready to record.
        backend.attach();
        status = run_demo();
        if (!backend.finish(error)) {
            std::fprintf(stderr, "brindlex: recording failed, nothing kept: %s\n", printable(error).c_str());
            return 1;
        }
    } catch (const std::system_error& e) {
        // std::thread reports a thread it cannot start with this exception.
        std::fprintf(stderr, "brindlex: recording failed, nothing kept: cannot start a thread: %s\n",
                     e.code().message().c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "brindlex: recording failed, nothing kept: out of memory\n");
        return 1;
    }
    // The record is whole either way; the status tells a script that its summary went nowhere.
    if (!options.quiet && (std::printf("%s\n", printable(backend.summary()).c_str()) < 0 || std::fflush(stdout) != 0)) {
        std::fprintf(stderr, "brindlex: %s is whole, but its summary cannot be written: %s\n",
                     printable(backend.out_path()).c_str(), std::strerror(errno));
        return 1;
    }
    // A whole record returns the demo's own status, which need not be 0.
    return status;
}
