#include "backends/record/record_audio.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>

#include "backends/record/wav_writer.h"
#include "formats/dro_writer.h"
#include "machine/opl2.h"
#include "machine/run_sound.h"
#include "platform/printable.h"

namespace {

unsigned usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

struct Segment {
    uint64_t start = 0, end = 0;
    uint64_t from = 0;                    // where its warm-up starts
    std::vector<SampledWrite> registers;  // what was written before from, each register's last value in order
    std::vector<SampledWrite> writes;     // the writes from `from` to end
    std::vector<int16_t> samples;
    std::vector<uint8_t> start_state;  // of its chip at start, after the warm-up
    std::unique_ptr<Opl2> chip;        // as it is at end
    bool done = false;

    void render() {
        chip = std::make_unique<Opl2>();
        std::size_t next = 0;
        if (start > 0) {
            chip->set_sample_clock(from);
            for (const SampledWrite& w : registers) chip->write(w.reg, w.value);
            play_writes(*chip, writes, next, writes.size(), from, start, nullptr);
            start_state = chip->state();
        }
        samples.resize(static_cast<std::size_t>(end - start));
        play_writes(*chip, writes, next, writes.size(), start, end, samples.data());
    }
};

// The registers as written up to a point that only moves on: what a segment's chip starts from.
struct RegisterFile {
    std::array<uint8_t, 256> value{};
    std::array<uint64_t, 256> order{};  // 0: never written
    uint64_t count = 0;

    void write(const SampledWrite& w) {
        value[w.reg] = w.value;
        order[w.reg] = ++count;
    }
    std::vector<SampledWrite> in_order() const {
        std::vector<SampledWrite> list;
        for (int reg = 0; reg < 256; ++reg)
            if (order[reg] != 0) list.push_back({order[reg], static_cast<uint8_t>(reg), value[reg]});
        std::sort(list.begin(), list.end(), [](const SampledWrite& a, const SampledWrite& b) { return a.at < b.at; });
        return list;
    }
};

}  // namespace

struct RecordAudio::Renderer {
    // Throws std::system_error if a thread cannot be had, with those started stopped again.
    explicit Renderer(unsigned thread_count) {
        try {
            for (unsigned i = 0; i < thread_count; ++i)
                chips.emplace_back([this] {
                    pthread_setname_np(pthread_self(), "rec-chip");
                    render_loop();
                });
            assembler = std::thread([this] {
                pthread_setname_np(pthread_self(), "rec-audio");
                assemble_loop();
            });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~Renderer() { stop(); }

    void add(std::unique_ptr<Segment> segment, bool last) {
        {
            const std::lock_guard lock(mutex);
            if (segment) segments[added++] = std::move(segment);
            closed = closed || last;
        }
        wake.notify_all();
    }

    void stop() {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        wake.notify_all();
        join();
    }

    void join() {
        for (std::thread& t : chips)
            if (t.joinable()) t.join();
        if (assembler.joinable()) assembler.join();
    }

    // Segments in order of their start; far ahead of the WAV only a few at a time, so that the
    // samples waiting to be written stay few.
    void render_loop() {
        for (;;) {
            Segment* segment;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] {
                    return stopped || (taken < added && taken < written + 2 * chips.size() + 1) ||
                           (closed && taken == added);
                });
                if (stopped || taken == added) return;
                segment = segments[taken++].get();
            }
            segment->render();
            {
                const std::lock_guard lock(mutex);
                segment->done = true;
            }
            wake.notify_all();
        }
    }

    void assemble_loop() {
        std::unique_ptr<Opl2> exact;  // the chip that rendered up to the next segment
        for (uint64_t k = 0;; ++k) {
            std::unique_ptr<Segment> segment;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopped || (k < added && segments[k]->done) || (closed && k == added); });
                if (stopped || k == added) return;
                segment = std::move(segments[k]);
                segments.erase(k);
            }
            if (exact && segment->start_state != exact->state()) {
                std::size_t next = static_cast<std::size_t>(
                    std::lower_bound(segment->writes.begin(), segment->writes.end(), segment->start,
                                     [](const SampledWrite& w, uint64_t at) { return w.at < at; }) -
                    segment->writes.begin());
                play_writes(*exact, segment->writes, next, segment->writes.size(), segment->start, segment->end,
                            segment->samples.data());
                segment->chip = std::move(exact);
                ++rendered_again;
            }
            exact = std::move(segment->chip);
            if (!deliver(segment->samples)) return;
            {
                const std::lock_guard lock(mutex);
                ++written;
            }
            wake.notify_all();
        }
    }

    bool deliver(const std::vector<int16_t>& all) {
        // What lies before the record's first sample was rendered only to bring the chip there.
        const auto skip = static_cast<std::size_t>(std::min<uint64_t>(all.size(), to_skip));
        to_skip -= skip;
        const int16_t* samples = all.data() + skip;
        const std::size_t count = all.size() - skip;
        bool ok = count == 0 || wav.append(samples, count, error);
        for (std::size_t i = 0; ok && count > 0 && i < consumers.size(); ++i)
            ok = consumers[i]->samples(samples, count, error);
        if (!ok) {
            const std::lock_guard lock(mutex);
            failed = true;
            stopped = true;  // the chips waiting for room stop too
        }
        if (!ok) wake.notify_all();
        return ok;
    }

    WavWriter wav;
    uint64_t to_skip = 0;
    std::vector<AudioConsumer*> consumers;
    std::string error;
    std::atomic<bool> failed{false};
    std::atomic<uint64_t> rendered_again{0};
    // The simulation's: the writes with their samples not yet before every segment's warm-up,
    // and the registers as those before it left them.
    std::deque<SampledWrite> log;
    RegisterFile registers;

    std::mutex mutex;
    std::condition_variable wake;
    std::map<uint64_t, std::unique_ptr<Segment>> segments;
    uint64_t added = 0, taken = 0, written = 0;
    bool closed = false;
    bool stopped = false;
    std::vector<std::thread> chips;
    std::thread assembler;
};

RecordAudio::RecordAudio(const VirtualClock& virtual_clock, const AudioSplit& how) : clock(virtual_clock), split(how) {
    const unsigned cores = usable_cores();
    // Two chips at least, so that no one chain of segments is the whole sound; fewer, longer
    // segments where cores are few and each warm-up costs more than it saves.
    if (split.threads == 0) split.threads = std::clamp(cores * 3 / 4, 2u, 8u);
    if (split.segment_samples == 0) split.segment_samples = (cores <= 2 ? 16 : 6) * uint64_t{Opl2::sample_rate};
}

RecordAudio::~RecordAudio() { abandon(); }

void RecordAudio::write(uint8_t reg, uint8_t value) {
    // The chip hears writes in the order sent, so a time can never run backwards, nor before
    // what the renderer has been told is settled.
    uint64_t t = std::max(clock.now, published);
    if (!writes.empty()) t = std::max(t, writes.back().time);
    if (t < stop_time) writes.push_back({t, reg, value});
}

bool RecordAudio::start(OutputFolder& folder, std::string& error) {
    if (clock.fps == 0) {
        error = folder.unfinished_path() + "/music.wav: the frame rate is 0, so there is no time to record";
        return false;
    }
    renderer = std::make_unique<Renderer>(split.threads);
    renderer->consumers = consumers;
    renderer->to_skip = first_sample;
    return renderer->wav.open(folder, "music.wav", Opl2::sample_rate, error);
}

void RecordAudio::dispatch_to(uint64_t horizon_samples) {
    std::deque<SampledWrite>& log = renderer->log;
    for (; converted < writes.size(); ++converted) {
        const TimedWrite& w = writes[converted];
        log.push_back({sample_at(clock, w.time), w.reg, w.value});
    }
    auto first_at = [&log](uint64_t at) {
        return std::lower_bound(log.begin(), log.end(), at, [](const SampledWrite& w, uint64_t a) { return w.at < a; });
    };
    // Whole segments only until the end is known.
    // Once the end is known, what is left is cut finer, so that the sound ends soon after the run.
    const uint64_t length = log_closed ? std::clamp<uint64_t>((horizon_samples - dispatched) / split.threads,
                                                              split.warmup_samples / 2, split.segment_samples)
                                       : split.segment_samples;
    while (dispatched < horizon_samples && (log_closed || horizon_samples - dispatched >= split.segment_samples)) {
        auto segment = std::make_unique<Segment>();
        segment->start = dispatched;
        segment->end = std::min(horizon_samples, dispatched + length);
        segment->from = segment->start > split.warmup_samples ? segment->start - split.warmup_samples : 0;
        // Warm-ups only move on, so what lies before this one is needed by none to come.
        while (!log.empty() && log.front().at < segment->from) {
            renderer->registers.write(log.front());
            log.pop_front();
        }
        segment->registers = renderer->registers.in_order();
        segment->writes.assign(log.begin(), first_at(segment->end));
        dispatched = segment->end;
        renderer->add(std::move(segment), false);
    }
}

void RecordAudio::publish() {
    if (!renderer || log_closed) return;
    published = std::max(published, std::min(clock.now, stop_time));
    dispatch_to(sample_at(clock, published));
}

uint64_t RecordAudio::end_of(uint64_t end_time) const {
    uint64_t end = std::max(end_time, published);
    if (!writes.empty()) end = std::max(end, writes.back().time);
    return end;
}

void RecordAudio::close_log(uint64_t end_time) {
    if (!renderer || log_closed) return;
    log_closed = true;
    sound_end = std::min(end_of(end_time), stop_time);
    dispatch_to(sample_at(clock, sound_end));
    renderer->add(nullptr, true);
}

bool RecordAudio::failed() const { return renderer && renderer->failed.load(); }

uint64_t RecordAudio::segments_rendered_again() const { return renderer ? renderer->rendered_again.load() : 0; }

void RecordAudio::abandon() {
    if (renderer) renderer->stop();
}

namespace {

bool write_dro(OutputFolder& folder, const VirtualClock& clock, const std::vector<RecordAudio::TimedWrite>& writes,
               uint64_t end_time, uint64_t first_sample, uint64_t first_ms, std::string& error) {
    std::vector<DroWrite> log;
    log.reserve(writes.size());
    // From a moment on, the registers as the writes before it left them come first, at 0 ms.
    RegisterFile before;
    std::size_t i = 0;
    for (; i < writes.size() && sample_at(clock, writes[i].time) < first_sample; ++i)
        before.write({0, writes[i].reg, writes[i].value});
    for (const SampledWrite& w : before.in_order()) log.push_back({0, w.reg, w.value});
    // Each write's milliseconds come from its own absolute time, so rounding never accumulates.
    for (; i < writes.size(); ++i)
        log.push_back({clock.to_rate(writes[i].time, 1000) - first_ms, writes[i].reg, writes[i].value});
    const DroFile dro = encode_dro(log, clock.to_rate(end_time, 1000) - first_ms);
    if (dro.dropped > 0)
        std::fprintf(stderr,
                     "%s/music.dro: %llu writes to registers an OPL2 does not have left out (too many registers)\n",
                     printable(folder.unfinished_path()).c_str(), static_cast<unsigned long long>(dro.dropped));
    return folder.write_file("music.dro", dro.bytes.data(), dro.bytes.size(), error);
}

}  // namespace

bool RecordAudio::finish(OutputFolder& folder, uint64_t end_time, std::string& error) {
    if (!renderer && !start(folder, error)) return false;
    close_log(end_time);
    renderer->join();
    if (!renderer->error.empty()) {
        error = renderer->error;
        return false;
    }
    if (!renderer->wav.close(sample_at(clock, sound_end) - first_sample, error)) return false;
    return write_dro(folder, clock, writes, sound_end, first_sample, first_ms, error);
}
