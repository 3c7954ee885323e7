#include "backends/window/window_backend.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "backends/viewer/viewer_clock.h"
#include "backends/window/steady_time.h"
#include "backends/window/window_audio.h"
#include "backends/window/window_run.h"
#include "backends/window/window_stats.h"
#include "backends/window/window_video.h"
#include "backends/window/x11_window.h"
#include "machine/keyboard_port.h"
#include "machine/text_grid.h"
#include "machine/text_screen.h"
#include "machine/tick_source.h"
#include "machine/vga_adapter.h"
#include "machine/vga_font.h"
#include "platform/platform.h"
#include "platform/printable.h"

namespace {

// The credits wait sleeps on the event queue; a tick, a key or the next blink wakes it. It also looks
// at least this often for a signal, which cannot wake the queue itself.
constexpr uint64_t idle_wait_limit_ns = 100'000'000;
constexpr uint64_t release_tail_poll_ns = 5'000'000;

// The tick that may have ended the credits wait wakes the main thread from its wait on events.
Uint32 tick_event_type = 0;

void wake_main_thread() {
    SDL_Event event{};
    event.type = tick_event_type;
    SDL_PushEvent(&event);
}

// The number of the signal that ended the run, 0 while none has come.
std::atomic<int> quit_signal{0};

extern "C" void on_quit_signal(int signal_number) { quit_signal.store(signal_number); }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C ends the program the ordinary way, should the orderly end ever hang.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// SDL from its hints, set before it starts, to SDL_Quit once all made with it is gone.
class SdlLibrary {
public:
    SdlLibrary() {
        // Ctrl+C and SIGTERM are ours: they end the run in order rather than as a window event.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // The frame rate is ours to keep; a present that waited for the display's refresh would hold
        // 70 frames per second down to 60.
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "brindlex");
        // Without a runtime directory there is no Wayland to find, and probing it only prints noise.
        if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("XDG_RUNTIME_DIR"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    }
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

void warn_no_sound(const std::string& why) {
    std::fprintf(stderr, "brindlex: %s; the music's timer runs on without it\n", why.c_str());
}

std::unique_ptr<WindowAudio> open_sound(const WindowRunOptions& options, TickGate& gate, AudioCallbackStats& stats,
                                        float gain) {
    if (options.no_sound) {
        warn_no_sound("sound off (--no-sound)");
        return nullptr;
    }
    std::string error;
    auto audio = WindowAudio::open(gate, stats, gain, error);
    if (!audio) warn_no_sound("no sound (" + error + ")");
    return audio;
}

}  // namespace

std::unique_ptr<WindowBackend> WindowBackend::open(const WindowRunOptions& options, std::string& error) {
    auto window = WindowVideo::open(options.window, error);
    if (!window) return nullptr;
    return std::unique_ptr<WindowBackend>(new WindowBackend(options, std::move(window)));
}

WindowBackend::WindowBackend(const WindowRunOptions& opts, std::unique_ptr<WindowVideo> window)
    : options(opts),
      session(opts.timing, opts.timing.fps, opts.timing.seed, opts.volume_percent),
      views(opts.views),
      clock(session.clock),
      video(std::move(window)) {
    keyboard.escape_at = options.timing.escape_at;
    if (!tick_event_type) {
        const Uint32 registered = SDL_RegisterEvents(1);
        tick_event_type = registered == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : registered;
    }
    stats.target_fps = options.timing.fps;
    stats.video = video->describe();
    font = vga_font();
    audio = open_sound(options, gate, stats.audio, session.volume.gain());
    if (audio && views.available()) audio->listen_to_ticks([this](uint64_t sample) { views.note_tick(sample); });
    if (audio)
        stats.sound = audio->driver_name();
    else
        tick_thread = std::make_unique<TickThread>(gate);
    clock.blink.restart(steady_now_ns());
    push();
}

int WindowBackend::run(int (*demo)(), void (*between_runs)()) {
    attachment.emplace(*this);
    demo_ = demo;
    std::optional<Moment> from;
    if (options.timing.start_at_ns > 0) from = session.moment_of_ns(options.timing.start_at_ns);
    int status = run_with_seeks(session, options.seeker, *this, from);
    while (options.loop && between_runs && status == 0 && !quitting && !escape_in_credits) {
        between_runs();
        start_another_run();
        status = run_with_seeks(session, options.seeker, *this, std::nullopt);
    }
    if (chip_timeline) chip_timeline->stop();
    if (chip_builder.joinable()) chip_builder.join();
    close_sound();
    tick_thread.reset();
    video.reset();
    leave_credits_on_terminal();
    if (options.stats) {
        const std::string line = stats.report({.resyncs = clock.pacer.resyncs,
                                               .ticks_heard = gate.ticks_heard,
                                               .reached_text_mode = reached_credits,
                                               .quit = quitting});
        std::fputs(line.c_str(), stderr);
    }
    return status;
}

void WindowBackend::play_release_tail() {
    // A quit does not wait.
    if (!audio || phase != RunPhase::release) return;
    const uint64_t give_up_ns = steady_now_ns() + release_tail_limit_ns;
    while (!quitting && !session.seek_pending() && !audio->tail_over() && steady_now_ns() < give_up_ns) {
        pump_events();
        push_if_due();
        sleep_for_ns(release_tail_poll_ns);
    }
    if (!quitting && !session.seek_pending()) sleep_for_ns(device_drain_ns);
}

void WindowBackend::leave_credits_on_terminal() const {
    if (!reached_credits || !isatty(STDOUT_FILENO)) return;
    const std::string credits = text_grid_ansi(text);
    std::fwrite(credits.data(), 1, credits.size(), stdout);
    std::fflush(stdout);
}

// The ticks run in the audio callback; a device that stops asking for sound would stop the music's
// timer with it, and the credits wait would never end. Its ticks then come from a thread, as without
// sound, and the music goes silent.
void WindowBackend::watch_sound() {
    if (!audio || tick_thread || !audio->abandon_if_stalled(steady_now_ns())) return;
    std::fprintf(stderr,
                 "brindlex: the sound device has taken no sound for %llu ms; the music's timer runs on "
                 "without it\n",
                 static_cast<unsigned long long>(device_stall_ns / 1'000'000));
    tick_thread = std::make_unique<TickThread>(gate);
}

void WindowBackend::close_sound() {
    if (!audio) return;
    sound_closed_ = audio->close(device_close_limit_ns);
    if (!sound_closed_)
        std::fprintf(stderr, "brindlex: the sound device did not close within %llu ms; ending without it\n",
                     static_cast<unsigned long long>(device_close_limit_ns / 1'000'000));
    audio.reset();
}

void WindowBackend::request_quit() {
    if (quitting) return;
    quitting = true;
    keyboard.quit = true;
    // Nothing more is shown: the rest of the run is its orderly end.
    video->hide();
}

void WindowBackend::pump_events() {
    if (quit_signal.load(std::memory_order_relaxed) != 0 || display_lost()) request_quit();
    watch_sound();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(event);
}

void WindowBackend::handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: request_quit(); break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit();
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) video->update_refresh_interval();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            dirty = true;
        if (event.window.event == SDL_WINDOWEVENT_LEAVE && views.pointed() >= 0) point_at(-1, -1);
        break;
    case SDL_MOUSEMOTION:
        if (views.shown() == MachineView::palette) point_at(event.motion.x, event.motion.y);
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym key = event.key.keysym;
        // The watcher's keys are ours; every other key reaches the demo's keyboard port.
        if (!key_for_the_watcher(key, event.key.repeat != 0)) keyboard.key_down(pc_scan_code(key.scancode));
        // A real Esc while the credits show ends a loop; --escape-at's never does.
        if (key.sym == SDLK_ESCAPE && (phase == RunPhase::credits || phase == RunPhase::release))
            escape_in_credits = true;
        break;
    }
    case SDL_KEYUP: keyboard.key_up(pc_scan_code(event.key.keysym.scancode)); break;
    default: break;
    }
}

// Sleeps until an event arrives or the deadline passes, then takes every event waiting.
void WindowBackend::wait_for_events_until_ns(uint64_t deadline_ns) {
    const uint64_t now_ns = steady_now_ns();
    if (deadline_ns > now_ns) {
        const uint64_t wait_ms = (deadline_ns - now_ns + 999'999) / 1'000'000;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait_ms))) handle_event(event);
    }
    pump_events();
}

// Nothing changes on the screen before the next blink, or before a changed picture may be pushed.
uint64_t WindowBackend::idle_deadline_ns(uint64_t now_ns) const {
    uint64_t deadline_ns = now_ns + idle_wait_limit_ns;
    deadline_ns = session.next_mark_change_ns(deadline_ns);
    if (mode == VgaMode::text) deadline_ns = std::min(deadline_ns, clock.blink.next_change_ns(text, now_ns));
    if (dirty) deadline_ns = std::min(deadline_ns, last_push_ns + video->refresh_interval_ns());
    return deadline_ns;
}

void WindowBackend::changed() {
    dirty = true;
    push_if_due();
}

void WindowBackend::push_if_due() {
    if (!dirty || quitting) return;
    if (steady_now_ns() - last_push_ns < video->refresh_interval_ns()) return;
    push();
}

void WindowBackend::push() {
    const uint64_t start_ns = steady_now_ns();
    if (mode == VgaMode::graphics) {
        video->show_graphics(vram, dac);
    } else {
        clock.blink.draw_at(start_ns);
        video->show_text(text, font, clock.blink.cursor_on(), clock.blink.blink_on());
    }
    // Refreshes are counted from when a picture went out, not from when drawing it was done.
    last_push_ns = start_ns;
    stats.picture_pushed(steady_now_ns() - start_ns);
    dirty = false;
}

void WindowBackend::vga_changed(VgaChange change) {
    if (change == VgaChange::frame_presented) return show_frame();
    if (change == VgaChange::mode_switched) {
        session.mode_switched(mode == VgaMode::text, steady_now_ns());
        if (mode == VgaMode::text) clock.blink.restart(steady_now_ns());
    }
    if (shows(change)) changed();
    // Paused, the frame a seek restored is the moment's: it stays until the pause ends.
    if (change == VgaChange::screen_written && hold_restored_frame) {
        hold_restored_frame = false;
        push();
        wait_while_paused();
    }
}

void WindowBackend::show_frame() {
    dirty = true;
    session.frame_presented();
    // The core's globals are this frame's only now, inside its present, however it is left.
    views.at_present(session.presents() - 1, vram, dac);
    const struct LeavesPresent {
        ViewerViews& views;
        ~LeavesPresent() { views.left_present(); }
    } leaves{views};
    pump_events();
    seek_if_asked();
    update_view();
    // The screen holds a whole frame only now, between its copy and the next one.
    if (session.screenshot_due()) take_screenshot();
    wait_while_paused();
    const uint64_t now_ns = steady_now_ns();
    stats.frame_presented(now_ns);
    expire_marks(now_ns);
    // The timeline's time moves on with the frames.
    update_overlays();
    if (quitting) return;
    const uint64_t deadline_ns = clock.pacer.due_ns(now_ns);
    // The screen already holds this frame, so it can only be shown from here on. When the display
    // is not ready for it yet (70 frames on a 60 Hz display), wait for it if it comes before the next
    // frame is due; otherwise this frame is one the display never shows.
    uint64_t show_at_ns = deadline_ns;
    const uint64_t push_at_ns = last_push_ns + video->refresh_interval_ns();
    if (options.timing.fps != 0 && push_at_ns > show_at_ns && push_at_ns < clock.pacer.next_due_ns())
        show_at_ns = push_at_ns;
    if (show_at_ns > steady_now_ns()) sleep_until_ns(show_at_ns);
    stats.frame_shown(deadline_ns, steady_now_ns());
    push_if_due();
}

uint8_t WindowBackend::read_scan_code() {
    pump_events();
    seek_if_asked();
    return session.read_port(keyboard);
}

void WindowBackend::write(uint8_t reg, uint8_t value) {
    if (audio) audio->write(reg, value);
}

void WindowBackend::install(TickHandler handler) { gate.install(handler); }

uint32_t WindowBackend::time_of_day() {
    // A seek to the start runs the demo afresh: it keeps the run's seed.
    if (round_time_of_day) return *round_time_of_day;
    const uint32_t seconds = seeded_time_of_day(options.timing);
    round_time_of_day = seconds;
    session.seeded(static_cast<uint16_t>(seconds & 0xFFFFu));
    if (options.loop) std::fprintf(stderr, "brindlex: run %d, seed %u\n", round, seconds & 0xFFFFu);
    return seconds;
}

void WindowBackend::remove() { gate.remove(); }

void WindowBackend::phase_started(RunPhase run_phase) {
    phase = run_phase;
    switch (run_phase) {
    case RunPhase::intro: break;
    case RunPhase::main_scene:
        if (audio) audio->music_started();
        break;
    case RunPhase::credits:
        reached_credits = true;
        // The wait sleeps on the event queue: the tick that may end it wakes the main thread.
        gate.set_after_tick(wake_main_thread);
        stats.credits_wait_began();
        break;
    case RunPhase::release:
        gate.set_after_tick(nullptr);
        stats.credits_wait_ended();
        if (audio) audio->music_stopped();
        break;
    }
}

void WindowBackend::idle() {
    pump_events();
    seek_if_asked();
    update_view();
    if (session.screenshot_due()) take_screenshot();
    wait_while_paused();
    expire_marks(steady_now_ns());
    update_overlays();
    if (quitting) return;
    if (mode == VgaMode::text && clock.blink.outdated(text, steady_now_ns())) dirty = true;
    push_if_due();
    wait_for_events_until_ns(idle_deadline_ns(steady_now_ns()));
}

int run_window(const WindowRunOptions& options, int (*run)(), void (*between_runs)()) {
    install_signal_handlers();
    const SdlLibrary sdl;
    std::string error;
    const auto backend = WindowBackend::open(options, error);
    if (!backend) {
        std::fprintf(stderr, "brindlex: %s\n", printable(error).c_str());
        return 2;
    }
    const int status = backend->run(run, between_runs);
    // An interrupted run says so the way shells expect, after its orderly end.
    const int signal_number = quit_signal.load();
    const int exit_status = signal_number != 0 ? 128 + signal_number : display_lost() ? 1 : status;
    // SDL's audio may still wait on the device's thread, which can hold the lock of the file it
    // writes; with the display gone, closing the window's renderer would ask a dead connection.
    // Either way, shutting SDL down or exit() flushing every file could wait for ever.
    if (!backend->sound_closed() || display_lost()) {
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(exit_status);
    }
    return exit_status;
}
