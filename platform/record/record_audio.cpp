/*
 * Keeps a timed log of chip writes and turns it into a WAV and a DRO. The simulation side appends
 * to writes and, on each publish, hands the new ones to the Renderer with a horizon; the audio
 * thread renders up to each write, applies it, then renders on to the horizon. Only the inbox,
 * horizon and two flags are shared under the mutex, plus the atomic failed. finish sends the last
 * batch, joins the thread and only then closes the WAV and encodes the DRO from the full log.
 */
#include "platform/record/record_audio.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/opl2/opl2.h"
#include "platform/record/dro_writer.h"
#include "platform/record/wav_writer.h"

// Plays the log through the chip up to a horizon: no write can come before it any more.
struct RecordAudio::Renderer {
    explicit Renderer(uint64_t fps) { clock.fps = fps; }

    // Batches queue up if the renderer is behind, and the horizon only grows. last stays set once
    // given, so run() ends after rendering up to the final horizon.
    void take(std::vector<TimedWrite> batch, uint64_t horizon_samples, bool last_batch) {
        {
            const std::lock_guard lock(mutex);
            inbox.insert(inbox.end(), batch.begin(), batch.end());
            horizon = std::max(horizon, horizon_samples);
            last = last || last_batch;
        }
        wake.notify_one();
    }

    // Unlike last, this drops whatever is still queued; a batch already taken is rendered to its
    // end first.
    void stop() {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        wake.notify_one();
    }

    // Until the last batch is rendered, a write fails or stop() is called.
    void run() {
        std::vector<TimedWrite> batch;
        for (;;) {
            uint64_t target = 0;
            bool done = false;
            {
                std::unique_lock lock(mutex);
                // A new horizon is enough to wake without any writes, so held notes and silence
                // are rendered as time passes. rendered needs no lock because only run()'s thread
                // changes it.
                wake.wait(lock, [&] { return stopped || last || !inbox.empty() || horizon > rendered; });
                if (stopped) return;
                // Swapping takes the queue in one move, so rendering happens outside the lock and
                // the simulation is not held up by it.
                batch.swap(inbox);
                inbox.clear();
                target = horizon;
                done = last;
            }
            for (const TimedWrite& w : batch) {
                // Sound up to the write's sample is made with the old register values, so the
                // write is heard from that sample on. Writes falling on the same sample are
                // applied in order with no sound between them.
                if (!render_to(clock.to_rate(w.time, Opl2::sample_rate))) return;
                chip.write(w.reg, w.value);
            }
            batch.clear();
            if (!render_to(target)) return;
            if (done) return;
        }
    }

    // Renders in blocks of at most 4096 samples: 10000 samples go out as 4096, 4096 and 1808. A
    // position already reached renders nothing. The WAV gets each block before the consumers do,
    // and the first failure stops the rendering.
    bool render_to(uint64_t position) {
        while (rendered < position) {
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(position - rendered, block.size()));
            chip.render(block.data(), n);
            bool ok = wav.append(block.data(), n, error);
            for (std::size_t i = 0; ok && i < consumers.size(); ++i) ok = consumers[i]->samples(block.data(), n, error);
            if (!ok) {
                // Set after error has been filled in; the text itself is read only after the
                // thread is joined.
                failed = true;
                return false;
            }
            rendered += n;
        }
        return true;
    }

    VirtualClock clock;  // a copy for its rates only
    Opl2 chip;
    WavWriter wav;
    std::vector<AudioConsumer*> consumers;
    std::vector<int16_t> block = std::vector<int16_t>(4096);
    uint64_t rendered = 0;
    std::string error;
    std::atomic<bool> failed{false};

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<TimedWrite> inbox;
    uint64_t horizon = 0;  // in samples
    bool last = false;
    bool stopped = false;
};

// The clock is kept by reference, so it must outlive this object.
RecordAudio::RecordAudio(const VirtualClock& virtual_clock) : clock(virtual_clock) {}

RecordAudio::~RecordAudio() { abandon(); }

void RecordAudio::write(uint8_t reg, uint8_t value) {
    // The chip hears writes in the order sent, so a time can never run backwards, nor before
    // what the renderer has been told is settled.
    uint64_t t = std::max(clock.now, published);
    if (!writes.empty()) t = std::max(t, writes.back().time);
    writes.push_back({t, reg, value});
}

// Opens the WAV but starts no thread; the first publish does that. The consumer list is copied
// here, so consumers must be added before this call.
bool RecordAudio::start(OutputFolder& folder, std::string& error) {
    if (clock.fps == 0) {
        error = folder.unfinished_path() + "/music.wav: the frame rate is 0, so there is no time to record";
        return false;
    }
    renderer = std::make_unique<Renderer>(clock.fps);
    renderer->consumers = consumers;
    if (!renderer->wav.open(folder, "music.wav", Opl2::sample_rate, error)) return false;
    return true;
}

// Copies only the writes not yet given: with handed at 3 and five logged, entries 3 and 4 go. The
// log itself is kept whole for the DRO.
void RecordAudio::hand_over(uint64_t horizon, bool last) {
    std::vector<TimedWrite> batch(writes.begin() + static_cast<std::ptrdiff_t>(handed), writes.end());
    handed = writes.size();
    renderer->take(std::move(batch), clock.to_rate(horizon, Opl2::sample_rate), last);
}

// Does nothing until start has made the renderer. published is raised before the hand-over, so a
// later write cannot be stamped earlier than the horizon the renderer was given.
void RecordAudio::publish() {
    if (!thread.joinable()) {
        if (!renderer) return;
        thread = std::thread([r = renderer.get()] {
            pthread_setname_np(pthread_self(), "rec-audio");
            r->run();
        });
    }
    published = std::max(published, clock.now);
    hand_over(published, false);
}

bool RecordAudio::failed() const { return renderer && renderer->failed.load(); }

// Harmless to repeat: after the join the thread is no longer joinable. The destructor relies on
// this, as the thread uses the renderer.
void RecordAudio::abandon() {
    if (!thread.joinable()) return;
    renderer->stop();
    thread.join();
}

// With no publish there is no thread, so the rendering runs here on the caller's. The last batch
// must be handed over first, or this would wait forever.
bool RecordAudio::join(std::string& error) {
    if (thread.joinable())
        thread.join();
    else
        renderer->run();
    if (!renderer->error.empty()) {
        error = renderer->error;
        return false;
    }
    return true;
}

namespace {

bool write_dro(OutputFolder& folder, const VirtualClock& clock, const std::vector<RecordAudio::TimedWrite>& writes,
               uint64_t end_time, std::string& error) {
    std::vector<DroWrite> log;
    log.reserve(writes.size());
    // Each write's milliseconds come from its own absolute time, so rounding never accumulates.
    for (const RecordAudio::TimedWrite& w : writes) log.push_back({clock.to_rate(w.time, 1000), w.reg, w.value});
    const DroFile dro = encode_dro(log, clock.to_rate(end_time, 1000));
    if (dro.dropped > 0)
        std::fprintf(stderr,
                     "%s/music.dro: %llu writes to registers an OPL2 does not have left out (too many registers)\n",
                     folder.unfinished_path().c_str(), static_cast<unsigned long long>(dro.dropped));
    return folder.write_file("music.dro", dro.bytes.data(), dro.bytes.size(), error);
}

}  // namespace

// Also works when start was never called. The end is the latest of end_time, the published time
// and the last write, so no logged write is cut off.
bool RecordAudio::finish(OutputFolder& folder, uint64_t end_time, std::string& error) {
    if (!renderer && !start(folder, error)) return false;
    uint64_t end = std::max(end_time, published);
    if (!writes.empty()) end = std::max(end, writes.back().time);
    hand_over(end, true);
    if (!join(error)) return false;
    if (!renderer->wav.close(clock.to_rate(end, Opl2::sample_rate), error)) return false;
    return write_dro(folder, clock, writes, end, error);
}
