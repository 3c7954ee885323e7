#pragma once
// An in-memory backend that remembers what the core did, for unit tests.
// Time is virtual, as in the record backend, so music tests see the same tick grid.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "formats/crc32.h"
#include "machine/vga_adapter.h"
#include "machine/virtual_clock.h"
#include "platform/platform.h"
#include "platform/run_timing.h"

struct PresentRecord {
    uint32_t screen_crc;
    uint32_t palette_crc;
};

struct ChipWrite {
    uint8_t reg;
    uint8_t value;
    uint64_t time;  // virtual clock units
};

// One call the core made, in the order made: the mode switches, console calls, the timer's install
// and remove, and the palette writes when asked for.
struct TestEvent {
    enum class Kind { graphics_mode, text_mode, palette, colour, text, hide_cursor, show_cursor, install, remove };
    Kind kind;
    std::array<uint8_t, 4> values{};  // palette: index, r, g, b; colour: the colour
    std::string text{};               // text: what was written

    static TestEvent palette(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
        return {Kind::palette, {index, r, g, b}, {}};
    }
    static TestEvent colour(uint8_t c) { return {Kind::colour, {c, 0, 0, 0}, {}}; }
    static TestEvent written(std::string t) { return {Kind::text, {}, std::move(t)}; }
    bool operator==(const TestEvent&) const = default;
};

// For test failure messages: "colour 4", "text ...", "install".
std::string describe(const TestEvent& event);
inline void PrintTo(const TestEvent& event, std::ostream* os) { *os << describe(event); }

struct TestBackend : VgaAdapter, Keyboard, SoundChip, Timer, RunPhases {
    // The adapter's memory, for the tests to look at and set.
    using VgaAdapter::dac;
    using VgaAdapter::mode;
    using VgaAdapter::text;
    using VgaAdapter::vram;
    VirtualClock clock;

    std::vector<TestEvent> events;
    std::vector<PresentRecord> presents;
    std::vector<std::vector<uint8_t>> kept_frames;  // screen copies, when keep_frames is set
    bool keep_frames = false;
    bool log_palette = false;  // palette writes into events too
    int screen_writes = 0;
    std::vector<ChipWrite> chip_writes;

    // The phases as the run announced them, each with how many events had come before it.
    std::vector<std::pair<RunPhase, std::size_t>> phases;

    // Keyboard: a fixed scan code, or Esc held from timing.escape_at on, counted from the run's
    // start: a run resumed part way had presents_before made before it.
    uint8_t scan_code = 0;
    uint64_t presents_before = 0;
    int scan_code_reads = 0;
    RunTiming timing;
    uint32_t seconds = 0;  // the wall clock's, which timing's seed goes into

    // Points the global platform at this backend (and back to nothing when destroyed).
    void attach() { attachment.emplace(*this); }

    void vga_changed(VgaChange change) override;
    void load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) override;

    void set_text_colour(uint8_t colour) override;
    void write_text(const char* t) override;
    void hide_cursor() override;
    void show_cursor() override;

    uint8_t read_scan_code() override;

    void write(uint8_t reg, uint8_t value) override;

    void install(TickHandler handler) override;
    void remove() override;
    void idle() override { clock.advance_to_next_tick(); }
    uint32_t time_of_day() override { return seeded_time_of_day(timing, seconds); }

    void phase_started(RunPhase phase) override { phases.emplace_back(phase, events.size()); }

    std::optional<PlatformAttachment> attachment;
};
