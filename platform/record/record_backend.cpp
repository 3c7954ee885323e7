#include "platform/record/record_backend.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/record/png_writer.h"

RecordBackend::RecordBackend(const RecordOptions& opts) : options(opts) {
    clock.fps = options.fps;
    text_grid_clear(text);
}

bool RecordBackend::open(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(options.out_dir) / "frames", ec);
    if (ec) {
        error = options.out_dir + "/frames: " + ec.message();
        return false;
    }
    return true;
}

void RecordBackend::switch_to_graphics_mode() { clear_vga_memory(vram, dac); }

void RecordBackend::switch_to_text_mode() { text_grid_clear(text); }

void RecordBackend::frame_presented() {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(clock.presents));
    const std::string path = options.out_dir + "/frames/" + name;
    std::string error;
    if (!write_indexed_png(path, vram.data(), dac.data(), error) && first_error.empty()) first_error = error;
    clock.advance_frame();
}

void RecordBackend::load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    store_dac_entry(dac, index, r, g, b);
}

uint8_t RecordBackend::read_scan_code() {
    return escape_held(options.escape_at, clock.presents) ? scan_code_escape : 0;
}

bool RecordBackend::finish(std::string& error) {
    if (!first_error.empty()) {
        error = first_error;
        return false;
    }
    const std::string credits_path = options.out_dir + "/credits.txt";
    std::ofstream credits(credits_path, std::ios::binary);
    credits << text_grid_dump(text);
    if (!credits.flush()) {
        error = credits_path + ": cannot write";
        return false;
    }
    // The notes keyed off by the stop ring on for one second.
    const uint64_t end_time = clock.now + clock.units_per_second();
    return audio.finish(options.out_dir, end_time, error);
}
