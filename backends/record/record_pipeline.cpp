/*
 * Frames travel through a ring of slots, each going from free to filled to encoded and back to
 * free. submit() copies a frame, looks for a repeat and queues the rest; encode_loop() compresses
 * queued slots; write_loop() takes the slots in index order. One mutex guards the slot states, the
 * queue and the closing flag, while a slot's contents are used outside it by the stage its state
 * names. Consumers and numbering come before start(), then submit() from a single thread, then
 * finish(). The first failure wakes all the threads and ends the run.
 */
#include "backends/record/record_pipeline.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/frame_hash.h"
#include "formats/png_writer.h"

namespace {

// Far enough back to catch the demo's repeats (the same frame again, or 36 frames later).
constexpr std::size_t recent_frames = 48;

// Only a quick filter: find_repeat() still compares the bytes when two hashes agree.
uint64_t hash_of(const RecordedFrame& f) {
    return frame_hash(f.pixels.data(), f.pixels.size(), f.palette.data(), f.palette.size());
}

// Index and time are left out, since a repeat differs in both.
bool same_picture(const RecordedFrame& a, const RecordedFrame& b) {
    return a.pixels == b.pixels && a.palette == b.palette;
}

}  // namespace

// The affinity mask counts the cores this process is allowed, which may be fewer than the machine
// has. The fallback can report 0, hence the floor of 1.
unsigned default_png_workers() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

FramePipeline::FramePipeline(unsigned worker_count, bool pngs)
    : requested_workers(!pngs               ? 0
                        : worker_count == 0 ? default_png_workers()
                                            : worker_count),
      write_pngs(pngs) {}

// Destroying a std::thread that is still joinable ends the program, so the threads are joined here
// even when finish() was not called; after finish() this finds nothing to join.
FramePipeline::~FramePipeline() { stop_threads(); }

bool FramePipeline::start(OutputFolder& out, std::string& error) {
    folder = &out;
    if (write_pngs && !folder->make_folder("frames", error)) return false;
    // Two slots per worker and two more, at least 4: 8 workers get 18, none get 4. The ring is
    // built before the threads start and keeps its size, because they hold references into it.
    slots = std::vector<Slot>(std::max<std::size_t>(4, 2 * std::size_t{requested_workers} + 2));
    // Named, so that a profile or top shows which stage is busy.
    writer = std::thread([this] {
        pthread_setname_np(pthread_self(), "rec-write");
        write_loop();
    });
    for (unsigned i = 0; i < requested_workers; ++i)
        workers.emplace_back([this] {
            pthread_setname_np(pthread_self(), "rec-png");
            encode_loop();
        });
    return true;
}

int64_t FramePipeline::find_repeat(const RecordedFrame& frame, uint64_t hash) const {
    // Newest first, so the nearest equal frame is the one named.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
        if (it->hash == hash && same_picture(it->frame, frame)) return static_cast<int64_t>(it->index);
    return -1;
}

void FramePipeline::remember(const RecordedFrame& frame, uint64_t hash) {
    // Holds distinct frames only. write_frame() drops and adds PNGs by the same rule in the same
    // order, so a frame found here still has its PNG when the writer gets to the repeat.
    if (recent.size() == recent_frames) recent.pop_front();
    recent.push_back({hash, frame.index, frame});
}

bool FramePipeline::submit(uint64_t time, const uint8_t* pixels, const uint8_t* palette6) {
    Slot* slot;
    {
        std::unique_lock lock(mutex);
        // With 18 slots, frame 20 takes slot 2 and waits until frame 2 is written.
        slot = &slots[submitted % slots.size()];
        slot_freed.wait(lock, [&] { return slot->state == State::free || has_failed; });
        if (has_failed) return false;
    }
    // No lock is needed for the copy: a free slot belongs to this thread until its state changes
    // below.
    RecordedFrame& f = slot->frame;
    f.index = submitted;
    f.time = time;
    std::memcpy(f.pixels.data(), pixels, f.pixels.size());
    std::memcpy(f.palette.data(), palette6, f.palette.size());
    slot->repeat_of = -1;
    if (write_pngs) {
        const uint64_t hash = hash_of(f);
        slot->repeat_of = find_repeat(f, hash);
        if (slot->repeat_of < 0) remember(f, hash);
    }
    // A repeat, or a run without PNGs, has nothing to encode and goes straight to the writer.
    const bool ready = slot->repeat_of >= 0 || !write_pngs;
    {
        // The count and the state change under one lock, so the writer can't see a frame counted
        // but not yet handed over.
        const std::lock_guard lock(mutex);
        ++submitted;
        if (ready) {
            slot->state = State::encoded;
        } else {
            slot->state = State::filled;
            work.push_back(static_cast<std::size_t>(slot - slots.data()));
        }
    }
    if (ready)
        frame_encoded.notify_all();
    else
        work_ready.notify_one();
    return true;
}

void FramePipeline::encode_loop() {
    std::string error;
    for (;;) {
        std::size_t index;
        {
            std::unique_lock lock(mutex);
            work_ready.wait(lock, [&] { return !work.empty() || closing || has_failed; });
            // Closing alone doesn't end a worker: it goes on until the queue is empty, so queued
            // frames still get encoded.
            if (has_failed || work.empty()) return;
            index = work.front();
            work.pop_front();
        }
        // Encoding runs outside the lock, so that workers compress side by side; the popped index
        // gives this worker the slot.
        Slot& slot = slots[index];
        if (!encode_indexed_png(slot.frame.pixels.data(), slot.frame.palette.data(), slot.png, error)) {
            char name[32];
            std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(slot.frame.index));
            fail(folder->unfinished_path() + "/frames/" + name + ": " + error);
            return;
        }
        {
            const std::lock_guard lock(mutex);
            slot.state = State::encoded;
        }
        frame_encoded.notify_all();
    }
}

bool FramePipeline::write_frame(Slot& slot, std::string& error) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/%06llu.png", static_cast<unsigned long long>(slot.frame.index));
    const std::vector<uint8_t>* png = &slot.png;
    // If frame 6 equals frame 5, frame 5's bytes are written again as 000006.png.
    if (slot.repeat_of >= 0) {
        const auto same = std::find_if(recent_png.begin(), recent_png.end(),
                                       [&](const auto& r) { return r.first == static_cast<uint64_t>(slot.repeat_of); });
        png = &same->second;
        ++reused;
    }
    if (write_pngs && !folder->write_file(name, png->data(), png->size(), error)) return false;
    for (FrameConsumer* c : consumers)
        if (!c->frame(slot.frame, error)) return false;
    // Moved only after the file is written, as png points into this slot until then.
    if (write_pngs && slot.repeat_of < 0) {
        if (recent_png.size() == recent_frames) recent_png.pop_front();
        recent_png.emplace_back(slot.frame.index, std::move(slot.png));
        slot.png.clear();
    }
    return true;
}

void FramePipeline::write_loop() {
    std::string error;
    for (uint64_t next = first_index;; ++next) {
        Slot& slot = slots[next % slots.size()];
        {
            std::unique_lock lock(mutex);
            // The state is tested before the index, since submit() writes the index without the
            // lock while the slot is free. Closing ends the loop only when next has reached the
            // submitted count.
            frame_encoded.wait(lock, [&] {
                return has_failed || (closing && next == submitted) ||
                       (slot.state == State::encoded && slot.frame.index == next);
            });
            if (has_failed || slot.state != State::encoded || slot.frame.index != next) return;
        }
        if (!write_frame(slot, error)) {
            fail(error);
            return;
        }
        {
            // Freed only now: the consumers were given a reference to this slot's frame, and
            // submit() may overwrite it at once.
            const std::lock_guard lock(mutex);
            slot.state = State::free;
        }
        slot_freed.notify_one();
    }
}

void FramePipeline::fail(const std::string& error) {
    {
        const std::lock_guard lock(mutex);
        // Keeps the first message; later failures are dropped.
        if (has_failed) return;
        first_error = error;
        has_failed = true;
    }
    slot_freed.notify_all();
    work_ready.notify_all();
    frame_encoded.notify_all();
}

void FramePipeline::stop_threads() {
    {
        // Set under the mutex, so that a thread between its check and its sleep can't miss the
        // wake-up.
        const std::lock_guard lock(mutex);
        closing = true;
    }
    work_ready.notify_all();
    frame_encoded.notify_all();
    for (std::thread& t : workers)
        if (t.joinable()) t.join();
    if (writer.joinable()) writer.join();
    workers.clear();
}

bool FramePipeline::finish(std::string& error) {
    stop_threads();
    // The threads are joined by now, so the message is read without the lock.
    if (has_failed) {
        error = first_error;
        return false;
    }
    return true;
}
