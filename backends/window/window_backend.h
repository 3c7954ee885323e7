#pragma once
// The window's devices: the machine on an SDL window, the sound and the steady clock, with the
// watcher's controls (window_controls.cpp). Only the window's own files see this.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backends/viewer/viewer_keys.h"
#include "backends/viewer/viewer_session.h"
#include "backends/viewer/viewer_views.h"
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
struct WindowBackend final : VgaAdapter, Keyboard, SoundChip, Timer, RunPhases, SeekSteps {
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
    void toggle_view(MachineView view);
    void hear_views();
    void update_view();
    void point_at(int x, int y);
    void toggle_pause();
    void wait_while_paused();
    void take_screenshot();
    void save_view_beside(const std::string& shot);
    void volume_changed();
    void update_overlays();
    void expire_marks(uint64_t now_ns);
    void start_another_run();
    bool ask_seek(int64_t step_ms, bool to_start);
    bool ask_step(int64_t presents);
    void seek_if_asked() const {
        if (!quitting) session.seek_if_asked();
    }

    // A seek's steps in the window.
    int run_demo() override { return demo_(); }
    void before_seek() override;
    void at_moment(const Moment& moment, const SoughtMoment& at) override;
    bool seek_after_end() override;

    WindowRunOptions options;
    TickGate gate;
    WindowStats stats;
    ViewerSession session;
    ViewerViews views;
    ViewerClock& clock;
    KeyboardPort keyboard;
    int (*demo_)() = nullptr;

    ConsoleFont font;
    RunPhase phase = RunPhase::intro;
    bool reached_credits = false;

    bool dirty = true;
    uint64_t last_push_ns = 0;
    bool quitting = false;
    bool sound_closed_ = true;

    // The loop.
    bool escape_in_credits = false;  // a real Esc, not --escape-at's: it ends a loop
    int round = 1;
    std::optional<uint32_t> round_time_of_day;  // read once a run, so that a seek keeps its seed

    // The lines over the picture as last drawn, so that they are drawn again only when they change.
    std::vector<std::string> marks_drawn;
    bool help_drawn = false;
    uint64_t view_changes_drawn = 0;

    // Seeking: the chip at any sample.
    bool hold_restored_frame = false;  // paused, the frame a seek put on the screen stays
    std::unique_ptr<ChipTimeline<Opl2>> chip_timeline;
    std::thread chip_builder;

    // Closed in reverse: the sound, then the ticks, then the window.
    std::unique_ptr<WindowVideo> video;
    std::unique_ptr<TickThread> tick_thread;
    std::unique_ptr<WindowAudio> audio;
    std::optional<PlatformAttachment> attachment;
};
