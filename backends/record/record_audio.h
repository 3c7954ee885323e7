#pragma once
// What the chip is sent in record mode, kept with its virtual time: rendered to music.wav by the
// emulated OPL2 and logged to music.dro.
//
// The chip's emulation is the longest chain of work in a record, so the WAV is cut into segments
// rendered side by side as the virtual clock passes them. A segment's chip starts a little early
// (the warm-up), from the registers as written so far, and is used only if its whole state at the
// segment's start equals that of the chip that rendered up to there: then every sample it renders
// is the one a single chip would render. Otherwise that chip renders the segment itself. So the
// WAV is the same bytes for any number of threads.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/record/output_folder.h"
#include "machine/virtual_clock.h"
#include "platform/sound_chip.h"

// Something else made of the record's sound (a video's audio track): on the audio thread, the
// WAV's samples in order.
struct AudioConsumer {
    virtual ~AudioConsumer() = default;
    virtual bool samples(const int16_t* samples, std::size_t count, std::string& error) = 0;
};

// How the WAV is cut: 0 picks from the cores this process may use.
struct AudioSplit {
    unsigned threads = 0;
    uint64_t segment_samples = 0;
    uint64_t warmup_samples = 2 * uint64_t{opl2_sample_rate_hz};
};

struct RecordAudio {
    explicit RecordAudio(const VirtualClock& virtual_clock, const AudioSplit& split = {});
    ~RecordAudio();
    RecordAudio(const RecordAudio&) = delete;
    RecordAudio& operator=(const RecordAudio&) = delete;

    void write(uint8_t reg, uint8_t value);
    void add_consumer(AudioConsumer* consumer) { consumers.push_back(consumer); }
    // A record from a moment on: music.wav starts at this sample of the run, and music.dro with the
    // registers as written before it, then the writes from it on, its times counted from start_ms.
    void start_from(uint64_t sample, uint64_t start_ms) {
        first_sample = sample;
        first_ms = start_ms;
    }
    // A record that ends at a moment: no write from virtual time `time` on is heard, and the sound
    // ends there (or before, if the run ends first).
    void stop_at(uint64_t time) { stop_time = time; }
    // Creates music.wav and starts the threads that render it.
    bool start(OutputFolder& folder, std::string& error);
    // The clock has reached its present time: every write before it is logged, and the segments
    // it has passed can be rendered.
    void publish();
    // No write comes any more: the rest up to end_time (see finish) can be rendered.
    void close_log(uint64_t end_time);
    // Once the log is closed: where the sound ends, end_time or the last write if that came later.
    uint64_t end() const { return sound_end; }
    // Writes music.wav and music.dro covering time 0 (the program start) to end_time, or to the
    // last write if that came later. The WAV has to_rate(end, opl2_sample_rate_hz) samples and each
    // write takes effect from sample to_rate(time, opl2_sample_rate_hz) on; the DRO places each write at to_rate(time,
    // 1000) ms and ends with the silence up to to_rate(end, 1000) ms.
    bool finish(OutputFolder& folder, uint64_t end_time, std::string& error);
    // A write of music.wav failed on the audio thread; finish() gives the message.
    bool failed() const;
    // Stops rendering at once (the record has failed elsewhere).
    void abandon();
    // Segments whose chip did not start in step and were rendered by the one before (for tests).
    uint64_t segments_rendered_again() const;

    const VirtualClock& clock;
    struct TimedWrite {
        uint64_t time;
        uint8_t reg, value;
    };
    std::vector<TimedWrite> writes;

private:
    struct Renderer;
    void dispatch_to(uint64_t horizon_samples);
    uint64_t end_of(uint64_t end_time) const;

    AudioSplit split;
    std::vector<AudioConsumer*> consumers;
    std::unique_ptr<Renderer> renderer;
    uint64_t first_sample = 0, first_ms = 0;
    uint64_t stop_time = UINT64_MAX;
    std::size_t converted = 0;  // writes given a sample position so far
    uint64_t published = 0;     // no write may come before this time any more
    uint64_t dispatched = 0;    // samples handed to the renderer
    bool log_closed = false;
    uint64_t sound_end = 0;  // fixed when the log closes
};
