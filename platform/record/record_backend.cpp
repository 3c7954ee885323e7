/*
 * Records a run of the demo on a virtual clock. Each present submits the screen and palette as a
 * frame, then advances the clock and publishes the audio up to the new time; idle advances to the
 * next tick instead. finish completes frames, credits text and sound before committing the folder,
 * and a failure on the way discards it.
 */
#include "platform/record/record_backend.h"

#include <cstdio>

RecordBackend::RecordBackend(const RecordOptions& opts) : options(opts), frames(opts.png_workers) {
    clock.fps = options.fps;
    text_grid_clear(text);
}

// The order matters: frames and audio both write into the folder, so it is opened first, and a
// failure skips the rest.
bool RecordBackend::open(std::string& error) {
    return folder.open(options.out_dir, options.overwrite, error) && frames.start(folder, error) &&
           audio.start(folder, error);
}

void RecordBackend::switch_to_graphics_mode() { clear_vga_memory(vram, dac); }

void RecordBackend::switch_to_text_mode() { text_grid_clear(text); }

// The frame is stamped with the time before the clock moves. After a failure the clock still
// advances, so the demo keeps running until it reads the Esc.
void RecordBackend::frame_presented() {
    if (!failed()) frames.submit(clock.now, vram.data(), dac.data());
    clock.advance_frame();
    audio.publish();
}

void RecordBackend::idle() {
    clock.advance_to_next_tick();
    audio.publish();
}

void RecordBackend::load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    store_dac_entry(dac, index, r, g, b);
}

uint8_t RecordBackend::read_scan_code() {
    // A failed record ends the demo the way a viewer would, without encoding another frame.
    if (failed()) return scan_code_escape;
    return escape_held(options.escape_at, clock.presents) ? scan_code_escape : 0;
}

bool RecordBackend::finish(std::string& error) {
    auto fail = [&] {
        // The audio thread is stopped before the folder it writes into is discarded.
        audio.abandon();
        folder.discard();
        return false;
    };
    if (!frames.finish(error)) return fail();
    if (audio.failed()) {
        audio.finish(folder, clock.now, error);  // for its message
        return fail();
    }
    const std::string credits = text_grid_dump(text);
    if (!folder.write_file("credits.txt", credits.data(), credits.size(), error)) return fail();
    // The notes keyed off by the stop ring on for one second.
    const uint64_t end_time = clock.now + clock.units_per_second();
    if (!audio.finish(folder, end_time, error)) return fail();
    return folder.commit(error);
}

// Returns 2 if recording cannot start, 1 if it fails later, otherwise the demo's own status; a
// nonzero status from the demo does not discard the recording.
int record_demo(const RecordOptions& options, int (*run_demo)()) {
    RecordBackend backend(options);
    std::string error;
    if (!backend.open(error)) {
        std::fprintf(stderr, "brindlex: cannot record into %s\n", error.c_str());
        return 2;
    }
    backend.attach();
    const int status = run_demo();
    if (!backend.finish(error)) {
        std::fprintf(stderr, "brindlex: recording failed, nothing kept: %s\n", error.c_str());
        return 1;
    }
    return status;
}
