#pragma once
// What the chip is sent in record mode, kept with its virtual time: rendered to music.wav by the
// emulated OPL2 and logged to music.dro. Once started, the WAV is rendered on its own thread as
// the clock passes each write, so the chip's emulation runs beside the simulation.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/record/output_folder.h"
#include "platform/virtual_clock.h"

// Something else made of the record's sound (a video's audio track): on the audio thread, the
// WAV's samples in order.
struct AudioConsumer {
    virtual ~AudioConsumer() = default;
    virtual bool samples(const int16_t* samples, std::size_t count, std::string& error) = 0;
};

struct RecordAudio {
    explicit RecordAudio(const VirtualClock& virtual_clock);
    ~RecordAudio();
    RecordAudio(const RecordAudio&) = delete;
    RecordAudio& operator=(const RecordAudio&) = delete;

    void write(uint8_t reg, uint8_t value);
    void add_consumer(AudioConsumer* consumer) { consumers.push_back(consumer); }
    // Creates music.wav and renders it on a thread of its own from here on.
    bool start(OutputFolder& folder, std::string& error);
    // The clock has reached its present time: every write before it is logged.
    void publish();
    // Writes music.wav and music.dro covering time 0 (the program start) to end_time, or to the
    // last write if that came later. The WAV has to_rate(end, 49716) samples and each write takes
    // effect from sample to_rate(time, 49716) on; the DRO places each write at to_rate(time, 1000)
    // ms and ends with the silence up to to_rate(end, 1000) ms.
    bool finish(OutputFolder& folder, uint64_t end_time, std::string& error);
    // A write of music.wav failed on the audio thread; finish() gives the message.
    bool failed() const;
    // Stops rendering at once (the record has failed elsewhere).
    void abandon();

    const VirtualClock& clock;
    struct TimedWrite {
        uint64_t time;
        uint8_t reg, value;
    };
    std::vector<TimedWrite> writes;

private:
    struct Renderer;
    void hand_over(uint64_t horizon, bool last);
    bool join(std::string& error);

    std::vector<AudioConsumer*> consumers;
    std::unique_ptr<Renderer> renderer;
    std::thread thread;
    std::size_t handed = 0;  // writes given to the renderer
    uint64_t published = 0;  // no write may come before this time any more
};
