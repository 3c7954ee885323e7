/*
 * Logs what a run does to the screen, the sound chip and the timer, so that a test can compare it
 * afterwards. Screen calls go to VgaAdapter first and are then logged, while its notifications
 * come back through vga_changed, which also moves the virtual clock on by a frame at each present.
 * Chip writes carry that clock's time, and scan codes depend on the number of presents so far.
 */
#include "backends/test/test_backend.h"

std::string describe(const TestEvent& e) {
    using Kind = TestEvent::Kind;
    switch (e.kind) {
    case Kind::graphics_mode: return "graphics_mode";
    case Kind::text_mode: return "text_mode";
    case Kind::palette:
        return "palette " + std::to_string(e.values[0]) + " " + std::to_string(e.values[1]) + " " +
               std::to_string(e.values[2]) + " " + std::to_string(e.values[3]);
    case Kind::colour: return "colour " + std::to_string(e.values[0]);
    case Kind::text: return "text " + e.text;
    case Kind::hide_cursor: return "hide_cursor";
    case Kind::show_cursor: return "show_cursor";
    case Kind::install: return "install";
    case Kind::remove: return "remove";
    }
    // Reached only by a value outside the enum, as each named kind returns above.
    return "?";
}

void TestBackend::vga_changed(VgaChange change) {
    switch (change) {
    case VgaChange::mode_switched:
        events.push_back({mode == VgaMode::graphics ? TestEvent::Kind::graphics_mode : TestEvent::Kind::text_mode});
        break;
    case VgaChange::screen_written: ++screen_writes; break;
    case VgaChange::frame_presented:
        // Checksums stand in for the whole frame; the pixels themselves are copied only when
        // keep_frames is set.
        presents.push_back({crc32_of(vram.data(), vram.size()), crc32_of(dac.data(), dac.size())});
        if (keep_frames) kept_frames.emplace_back(vram.begin(), vram.end());
        clock.advance_frame();
        break;
    // No event here: load_dac_entry and write_text log these with their values, which the
    // notification does not carry.
    case VgaChange::dac_entry:
    case VgaChange::text_written: break;
    }
}

void TestBackend::load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    VgaAdapter::load_dac_entry(index, r, g, b);
    if (log_palette) events.push_back(TestEvent::palette(index, r, g, b));
}

void TestBackend::set_text_colour(uint8_t colour) {
    VgaAdapter::set_text_colour(colour);
    events.push_back(TestEvent::colour(colour));
}

void TestBackend::write_text(const char* t) {
    VgaAdapter::write_text(t);
    events.push_back(TestEvent::written(t));
}

void TestBackend::hide_cursor() {
    VgaAdapter::hide_cursor();
    events.push_back({TestEvent::Kind::hide_cursor});
}

void TestBackend::show_cursor() {
    VgaAdapter::show_cursor();
    events.push_back({TestEvent::Kind::show_cursor});
}

uint8_t TestBackend::read_scan_code() {
    ++scan_code_reads;
    // With presents_before 100 and 5 presents recorded here, escape_at is tested against 105.
    return escape_held(timing.escape_at, presents_before + presents.size()) ? scan_code_escape : scan_code;
}

void TestBackend::write(uint8_t reg, uint8_t value) { chip_writes.push_back({reg, value, clock.now}); }

void TestBackend::install(TickHandler handler) {
    clock.install(handler);
    events.push_back({TestEvent::Kind::install});
}

void TestBackend::remove() {
    clock.remove();
    events.push_back({TestEvent::Kind::remove});
}
