#pragma once
// The live window's devices: the machine on an SDL window, the sound and the steady clock, with the
// watcher's controls (window_controls.cpp). Only the window's own files see this.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backends/viewer/viewer_clock.h"
#include "backends/viewer/viewer_keys.h"
#include "backends/viewer/volume.h"
#include "backends/window/window_audio.h"
#include "backends/window/window_run.h"
#include "backends/window/window_stats.h"
#include "backends/window/window_video.h"
#include "machine/chip_timeline.h"
#include "machine/keyboard_port.h"
#include "machine/text_screen.h"
#include "machine/tick_source.h"
#include "machine/vga_adapter.h"
#include "platform/platform.h"

// The devices the core sees, on the window, the sound and the steady clock.
// The timeline stays up this long after the last seek.
constexpr uint64_t seek_mark_ns = 1'500'000'000;

// Thrown from inside the core's call to the window when a seek is asked for: the run is left
// where it stands and picked up again at the moment.
struct SeekAsked {};

struct WindowBackend final : VgaAdapter, Keyboard, SoundChip, Timer, RunPhases {
    // The window open, the sound on if there is any; nullptr and the reason if there is no window.
    static std::unique_ptr<WindowBackend> open(const WindowRunOptions& options, std::string& error);
    // The demo from start to end, then the release tail; the window and the sound close, the
    // credits are left on the terminal. Returns the demo's exit status.
    int run(int (*demo)(), void (*between_runs)());
    // False if the sound device did not close at the end of the run.
    bool sound_closed() const { return sound_closed_; }

    uint8_t read_scan_code() override;
    void write(uint8_t reg, uint8_t value) override;

    void install(TickHandler handler) override;
    void remove() override;
    void idle() override;
    uint32_t time_of_day() override;

    void phase_started(RunPhase run_phase) override;

private:
    WindowBackend(const WindowRunOptions& options, std::unique_ptr<WindowVideo> window);
    void vga_changed(VgaChange change) override;
    void show_frame();
    void pump_events();
    void handle_event(const SDL_Event& event);
    void wait_for_events_until_ns(uint64_t deadline_ns);
    uint64_t idle_deadline_ns(uint64_t now_ns) const;
    void request_quit();
    void watch_sound();
    void close_sound();
    void changed();
    void push_if_due();
    void push();
    void play_release_tail();
    void leave_credits_on_terminal() const;
    bool key_for_the_watcher(const SDL_Keysym& key, bool repeat);
    bool act(ViewerAction action);
    void toggle_pause();
    void wait_while_paused();
    void take_screenshot();
    void volume_changed();
    void update_overlays();
    void expire_marks(uint64_t now_ns);
    void start_another_run();
    int run_with_seeks(int (*demo)());
    int seek_and_resume();
    bool ask_seek(int64_t step_ms, bool to_start);
    void seek_if_asked() const {
        if (seek_to_ms && !quitting) throw SeekAsked{};
    }
    uint64_t position_ms() const;
    std::vector<std::string> timeline_lines();

    WindowRunOptions options;
    TickGate gate;
    WindowStats stats;
    ViewerClock clock;
    KeyboardPort keyboard;

    ConsoleFont font;
    RunPhase phase = RunPhase::intro;
    bool reached_credits = false;

    bool dirty = true;
    uint64_t last_push_ns = 0;
    bool quitting = false;
    bool sound_closed_ = true;

    // What the watcher controls: pause, volume, screenshots, the help; and the loop.
    VolumeSetting volume;
    uint64_t volume_mark_until_ns = 0;
    bool help_shown = false;
    bool shot_requested = false;
    int next_shot = 1;
    bool escape_in_credits = false;  // a real Esc, not --escape-at's: it ends a loop
    int round = 1;
    std::optional<uint32_t> round_time_of_day;  // read once a run, so that a seek keeps its seed

    // Seeking: a moment asked for, where the run stands, the chip at any sample.
    std::optional<uint64_t> seek_to_ms;
    uint64_t run_presents = 0;   // presents of the run from its start, across seeks
    uint64_t text_from_ms = 0;   // the run's time when the text screen came
    uint64_t text_since_ns = 0;  // and the steady clock's then, moved on by pauses
    std::optional<uint64_t> resumed_ms;
    bool hold_restored_frame = false;  // paused, the frame a seek put on the screen stays
    uint64_t seek_mark_until_ns = 0;
    bool outline_ready = false;
    std::unique_ptr<ChipTimeline<Opl2>> chip_timeline;
    std::thread chip_builder;

    // Closed in reverse: the sound, then the ticks, then the window.
    std::unique_ptr<WindowVideo> video;
    std::unique_ptr<TickThread> tick_thread;
    std::unique_ptr<WindowAudio> audio;
    std::optional<PlatformAttachment> attachment;
};
