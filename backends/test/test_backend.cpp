#include "backends/test/test_backend.h"

#include <zlib.h>

uint32_t crc32_of(const uint8_t* data, std::size_t size) {
    return static_cast<uint32_t>(::crc32(0L, data, static_cast<uInt>(size)));
}

TestBackend::TestBackend() { text_grid_clear(text); }

void TestBackend::switch_to_graphics_mode() {
    clear_vga_memory(vram, dac);
    events.push_back("graphics_mode");
}

void TestBackend::switch_to_text_mode() {
    text_grid_clear(text);
    events.push_back("text_mode");
}

void TestBackend::frame_presented() {
    presents.push_back({crc32_of(vram.data(), vram.size()), crc32_of(dac.data(), dac.size())});
    if (keep_frames) kept_frames.emplace_back(vram.begin(), vram.end());
    clock.advance_frame();
}

void TestBackend::load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    store_dac_entry(dac, index, r, g, b);
    if (log_palette)
        events.push_back("palette " + std::to_string(index) + " " + std::to_string(r) + " " + std::to_string(g) + " " +
                         std::to_string(b));
}

void TestBackend::set_text_colour(uint8_t colour) {
    text_grid_set_colour(text, colour);
    events.push_back("colour " + std::to_string(colour));
}

void TestBackend::write_text(const char* t) {
    text_grid_write(text, t);
    events.push_back(std::string("text ") + t);
}

void TestBackend::hide_cursor() {
    text.cursor_visible = false;
    events.push_back("hide_cursor");
}

void TestBackend::show_cursor() {
    text.cursor_visible = true;
    events.push_back("show_cursor");
}

uint8_t TestBackend::read_scan_code() {
    ++scan_code_reads;
    return escape_held(timing.escape_at, presents.size()) ? scan_code_escape : scan_code;
}

void TestBackend::write(uint8_t reg, uint8_t value) { chip_writes.push_back({reg, value, clock.now}); }

void TestBackend::install(TickHandler handler) {
    clock.install(handler);
    events.push_back("install");
}

void TestBackend::remove() {
    clock.remove();
    events.push_back("remove");
}
