#pragma once
// The record's frames on their way to disk. The simulation copies each present into a slot of a
// bounded ring and goes on; a pool of workers encodes the PNGs in any order; one writer thread
// writes them as frames/NNNNNN.png and hands each frame to the attached consumers, in present
// order. When every slot is in use the simulation waits, so memory stays flat however long the
// record. A frame equal to one of the last few distinct frames reuses its encoded bytes.
// Encoding is deterministic, so the files are the same bytes for any number of workers.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/record/output_folder.h"
#include "platform/display.h"

struct RecordedFrame {
    uint64_t index = 0;  // the present's number, from 0
    uint64_t time = 0;   // its virtual time, in the clock's units
    std::array<uint8_t, screen_bytes> pixels{};
    std::array<uint8_t, dac_bytes> palette{};  // 6-bit components as sent
};

// Something else made of the frames (a video): on the writer thread, every frame in order.
struct FrameConsumer {
    virtual ~FrameConsumer() = default;
    virtual bool frame(const RecordedFrame& frame, std::string& error) = 0;
};

// Encoders to run: 0 sizes the pool to the cores this process may run on.
unsigned default_png_workers();

class FramePipeline {
public:
    // Without pngs, no frames/ folder and no encoders: the frames only go to the consumers.
    explicit FramePipeline(unsigned workers = 0, bool pngs = true);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    void add_consumer(FrameConsumer* consumer) { consumers.push_back(consumer); }
    // The first frame submitted is present `first` (a record from a moment on); before start().
    void number_from(uint64_t first) { submitted = first_index = first; }
    // Makes frames/ in the folder and starts the threads.
    bool start(OutputFolder& folder, std::string& error);
    // The present's screen and palette, copied; waits for a free slot. False once the record
    // has failed: nothing more is written, and the caller should stop.
    bool submit(uint64_t time, const uint8_t* pixels, const uint8_t* palette6);
    bool failed() const { return has_failed.load(); }
    // Waits for every frame to be written; false with the first failure's message.
    bool finish(std::string& error);

    unsigned worker_count() const { return static_cast<unsigned>(workers.size()); }
    std::size_t slot_count() const { return slots.size(); }
    uint64_t frames_reused() const { return reused; }

private:
    enum class State { free, filled, encoded };
    struct Slot {
        RecordedFrame frame;
        State state = State::free;
        int64_t repeat_of = -1;  // an earlier frame with these very bytes
        std::vector<uint8_t> png;
    };
    struct Recent {
        uint64_t hash, index;
        RecordedFrame frame;
    };

    void encode_loop();
    void write_loop();
    bool write_frame(Slot& slot, std::string& error);
    void fail(const std::string& error);
    void stop_threads();
    int64_t find_repeat(const RecordedFrame& frame, uint64_t hash) const;
    void remember(const RecordedFrame& frame, uint64_t hash);

    unsigned requested_workers;
    bool write_pngs;
    OutputFolder* folder = nullptr;
    std::vector<FrameConsumer*> consumers;
    std::vector<Slot> slots;
    std::vector<std::thread> workers;
    std::thread writer;

    std::mutex mutex;
    std::condition_variable slot_freed, work_ready, frame_encoded;
    std::deque<std::size_t> work;  // filled slots waiting for an encoder
    uint64_t submitted = 0;
    uint64_t first_index = 0;
    bool closing = false;
    std::atomic<bool> has_failed{false};
    std::string first_error;

    // The last distinct frames as the simulation saw them; the writer keeps their PNGs in step.
    std::deque<Recent> recent;
    std::deque<std::pair<uint64_t, std::vector<uint8_t>>> recent_png;
    uint64_t reused = 0;
};
