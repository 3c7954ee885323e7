/*
 * Runs the program in an SDL window, with one object serving as display, console, keyboard, sound
 * chip and timer. run_live opens it, attaches it, calls run and then finishes it, in that order.
 * Calls from the run change video memory, palette or text and mark the picture dirty; push_if_due
 * then draws it at most once per refresh interval. The tick gate is driven by the audio callback,
 * or by a TickThread when no audio device is open. A quit only sets flags and hides the window, so
 * run still has to return by itself before finish cleans up.
 */
#include "platform/sdl/live_backend.h"

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/opl2/opl2.h"
#include "platform/platform.h"
#include "platform/sdl/keyboard_port.h"
#include "platform/sdl/layout.h"
#include "platform/sdl/pacing.h"
#include "platform/sdl/text_screen.h"
#include "platform/sdl/tick_source.h"
#include "platform/text_grid.h"
#include "platform/vga_memory.h"
#include "platform/time_of_day.h"

namespace {

std::atomic<bool> quit_signal{false};

// A signal can interrupt any instruction, SDL's own included, so the handler only stores a flag.
// pump_events turns the flag into request_quit on the thread that runs the demo.
extern "C" void on_quit_signal(int) { quit_signal.store(true); }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C ends the program the ordinary way, should the orderly end ever hang.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Steady time, so setting the system clock cannot shift a deadline. sleep_until_ns reads its
// argument on the same clock, so values from here can be added to and passed straight back.
uint64_t now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void sleep_until_ns(uint64_t t) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}

// User plus system time of the whole process, so the audio or tick thread's work counts in the
// credits wait as well as the polling loop's.
uint64_t cpu_ns() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& tv) {
        return static_cast<uint64_t>(tv.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(tv.tv_usec) * 1000u;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

struct Opl2Source final : SampleSource {
    Opl2 chip;
    void write(uint8_t reg, uint8_t value) override { chip.write(reg, value); }
    void render(int16_t* out, std::size_t samples) override { chip.render(out, samples); }
};

// About 20 ms of sound per callback: low latency, and still many times the time a callback takes.
constexpr int audio_buffer_samples = 1024;

// Filled by the audio callback and printed by finish once the device is closed. The counters are
// atomic because two threads reach them; last_start can be plain because the callback alone
// touches it.
struct AudioStats {
    std::atomic<uint64_t> callbacks{0};
    std::atomic<uint64_t> late{0};         // a gap of more than two buffers: the device likely ran dry
    std::atomic<uint64_t> worst_ns{0};     // longest time spent in one callback
    std::atomic<uint64_t> total_ns{0};
    uint64_t last_start = 0;               // audio thread only
};

enum class Mode { text, graphics };

// Owns the SDL handles as raw pointers, where null means not created or already released. All
// members are used from the run's thread, except those the audio callback or the tick thread
// reaches: gate, audio, chip and audio_stats.
struct LiveBackend final : Display, Console, Keyboard, SoundChip, Timer {
    explicit LiveBackend(const LiveOptions& options);
    ~LiveBackend() override;

    bool open(std::string& error);
    void attach() { attachment.emplace(*this); }
    // After the run: the release tail, the window closed, the credits left on the terminal.
    void finish();

    void switch_to_graphics_mode() override;
    void switch_to_text_mode() override;
    uint8_t* screen_memory() override { return vram.data(); }
    void screen_written() override { changed(); }
    void frame_presented() override;
    void load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) override;

    void set_text_colour(uint8_t colour) override;
    void write_text(const char* text) override;
    void hide_cursor() override;
    void show_cursor() override;

    uint8_t read_scan_code() override;
    void write(uint8_t reg, uint8_t value) override;

    void install(TickHandler handler) override { gate.install(handler); }
    void remove() override;
    void idle() override;
    uint32_t time_of_day() override;

private:
    void open_audio();
    void pump_events();
    void request_quit();
    void toggle_fullscreen();
    void changed();
    void push_if_due();
    void push();
    void update_refresh_interval();
    // Counts 70 Hz refreshes since text mode began: 500 ms gives 500,000,000 * 70 / 1,000,000,000
    // = 35. Multiplying before dividing keeps the fraction of a second, and 64 bits hold the
    // product for about eight years.
    uint64_t text_refresh(uint64_t t) const { return (t - text_mode_since) * 70 / nanoseconds_per_second; }
    static void audio_callback(void* self, Uint8* stream, int bytes);

    LiveOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* graphics_texture = nullptr;
    SDL_Texture* text_texture = nullptr;
    std::string renderer_name = "?";
    std::string video_driver;

    Mode mode = Mode::text;
    Vram vram{};
    Dac dac{};
    std::vector<uint32_t> pixels;
    TextGrid text;
    ConsoleFont font;
    uint64_t text_mode_since = 0;
    // The two phases as last drawn by push. idle compares them with the current ones to tell
    // whether the blinking has moved on since.
    bool shown_cursor_phase = true;
    bool shown_blink_phase = true;
    bool reached_text_mode = false;

    bool dirty = true;
    // When the last push started, not when it ended; push_if_due and frame_presented both measure
    // the refresh interval from here.
    uint64_t last_push = 0;
    uint64_t refresh_interval = nanoseconds_per_second / 60;
    bool quitting = false;

    FramePacer pacer;
    KeyboardPort keyboard;
    uint64_t presents = 0;
    uint64_t pushes = 0;
    uint64_t push_time = 0;
    uint64_t paced_presents = 0;  // presents before any quit, the ones the rate is measured on
    uint64_t first_present_time = 0;
    uint64_t last_present_time = 0;
    uint64_t worst_late = 0;
    uint64_t missed = 0;

    TickGate gate;
    SDL_AudioDeviceID audio_device = 0;
    SDL_AudioSpec audio_spec{};
    std::unique_ptr<Opl2Source> chip;
    std::unique_ptr<TickedAudio> audio;
    std::unique_ptr<TickThread> tick_thread;
    AudioStats audio_stats;
    // Set by remove. Without it finish skips the wait for the tail, since no stop has keyed the
    // notes off.
    bool music_removed = false;

    // A zero wait_start_time means hide_cursor has not been called, and a zero wait_time that no
    // wait has been measured yet; remove tests both.
    uint64_t wait_start_time = 0, wait_start_cpu = 0;
    uint64_t wait_time = 0, wait_cpu = 0;
    std::optional<PlatformAttachment> attachment;
};

LiveBackend::LiveBackend(const LiveOptions& opts) : options(opts), pacer(opts.fps) {
    keyboard.escape_at = options.escape_at;
    text_grid_clear(text);
}

// Also cleans up after an open that failed halfway, hence the null checks. The audio device closes
// first, because its callback uses audio and chip, which are destroyed only after this body.
// finish clears each handle it releases, so nothing is freed twice.
LiveBackend::~LiveBackend() {
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    tick_thread.reset();
    if (text_texture) SDL_DestroyTexture(text_texture);
    if (graphics_texture) SDL_DestroyTexture(graphics_texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}

// Returns false only when there is no usable window; missing sound is reported and the run goes
// on. The hints come before SDL_Init and the creation of the renderer, which read them. Whatever
// was made before a failure is left for the destructor.
bool LiveBackend::open(std::string& error) {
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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() +
                "); use --record OUT to run without one";
        return false;
    }
    // SDL falls back to drivers that draw nowhere; nobody would see the demo unless they asked for one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string video = driver ? driver : "";
    if ((video == "offscreen" || video == "dummy" || video == "evdev") && !SDL_getenv("SDL_VIDEODRIVER")) {
        error = "no display to open a window on (SDL found only its " + video +
                " driver); use --record OUT to run without one";
        return false;
    }
    video_driver = video;
    // A scale of 0 stands for 3, giving a window of 960 x 720, or 960 x 600 with square pixels.
    // The 240 in place of 200 makes the window 4:3, the shape push then fits the picture into.
    const int scale = options.scale ? static_cast<int>(options.scale) : 3;
    const int width = 320 * scale;
    const int height = (options.square_pixels ? 200 : 240) * scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow("brindlex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        error = std::string("no display to open a window on (") + SDL_GetError() +
                "); use --record OUT to run without one";
        return false;
    }
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer) {
        graphics_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             screen_width, screen_height);
        text_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         text_pixel_width, text_pixel_height);
    }
    if (!renderer || !graphics_texture || !text_texture) {
        error = std::string("cannot draw into the window (") + SDL_GetError() + "); use --record OUT instead";
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name) renderer_name = info.name;
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    // One buffer serves both modes. It is sized for the text picture, and in graphics mode push
    // fills just the first screen_bytes entries.
    pixels.resize(static_cast<std::size_t>(text_pixel_width) * text_pixel_height);
    update_refresh_interval();

    std::string note;
    font = load_console_font(note);
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());

    if (options.no_sound)
        std::fprintf(stderr, "brindlex: sound off (--no-sound); the music's timer runs on without it\n");
    else
        open_audio();
    // With no audio device there is no callback to drive the ticks, so a thread does it. Just one
    // of the two may drive the gate, which is why this waits for the outcome of open_audio.
    if (!audio_device) tick_thread = std::make_unique<TickThread>(gate);
    // Set before the first push, which works out the cursor and blink phases from it.
    text_mode_since = now_ns();
    push();
    return true;
}

// Failure here is not fatal: audio_device stays 0, which tells open to start the tick thread, and
// audio stays null, which makes write drop the register writes. The chip and the ticked stream are
// built before the device is opened because the callback dereferences audio without a check.
void LiveBackend::open_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "brindlex: no sound (%s); the music's timer runs on without it\n", SDL_GetError());
        return;
    }
    chip = std::make_unique<Opl2Source>();
    audio = std::make_unique<TickedAudio>(gate, *chip, Opl2::sample_rate);
    SDL_AudioSpec want{};
    want.freq = Opl2::sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = audio_buffer_samples;
    want.callback = audio_callback;
    want.userdata = this;
    // SDL converts to whatever the device takes, so the stream keeps the chip's own rate
    // and ticks keep their exact sample positions.
    audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &audio_spec, 0);
    if (!audio_device) {
        std::fprintf(stderr, "brindlex: no sound (%s); the music's timer runs on without it\n", SDL_GetError());
        // The stream was built on the chip, so it goes first.
        audio.reset();
        chip.reset();
        return;
    }
    // SDL opens a device paused; the callbacks begin here, when all they use is in place.
    SDL_PauseAudioDevice(audio_device, 0);
}

// Runs on SDL's audio thread, so it keeps to audio and audio_stats and makes no window or renderer
// calls. The byte count becomes a sample count by dividing by two, the stream being 16-bit mono as
// requested.
void LiveBackend::audio_callback(void* self, Uint8* stream, int bytes) {
    auto* backend = static_cast<LiveBackend*>(self);
    AudioStats& stats = backend->audio_stats;
    const uint64_t start = now_ns();
    const uint64_t period = nanoseconds_per_second * audio_buffer_samples / Opl2::sample_rate;
    // With buffers of about 20 ms, a gap above roughly 40 ms counts as late. The first callback
    // has last_start at 0 and is not judged.
    if (stats.last_start && start - stats.last_start > 2 * period) stats.late.fetch_add(1);
    stats.last_start = start;
    backend->audio->fill(reinterpret_cast<int16_t*>(stream), static_cast<std::size_t>(bytes) / sizeof(int16_t));
    const uint64_t spent = now_ns() - start;
    // A separate load and store are enough here, since no other thread writes this value.
    if (spent > stats.worst_ns.load()) stats.worst_ns.store(spent);
    stats.total_ns.fetch_add(spent);
    stats.callbacks.fetch_add(1);
}

// Called when the window opens and again when it moves to another display. 60 Hz gives 16,666,666
// ns; the same rate stands in when SDL cannot tell or reports 0, which also keeps the division
// valid.
void LiveBackend::update_refresh_interval() {
    SDL_DisplayMode display{};
    const int index = SDL_GetWindowDisplayIndex(window);
    int hz = 60;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &display) == 0 && display.refresh_rate > 0)
        hz = display.refresh_rate;
    // At most one new picture per refresh of the display: more could never be seen.
    refresh_interval = nanoseconds_per_second / static_cast<uint64_t>(hz);
}

// Repeated requests do nothing. Once quitting is set, push_if_due stops drawing and
// frame_presented and idle return without sleeping, so the rest of the run goes by at full speed;
// keyboard.quit passes the request to the keyboard port, which the run reads.
void LiveBackend::request_quit() {
    if (quitting) return;
    quitting = true;
    keyboard.quit = true;
    // Nothing more is shown: the rest of the run is its orderly end.
    SDL_HideWindow(window);
}

void LiveBackend::toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    dirty = true;
}

// Called from frame_presented, read_scan_code, idle and finish, so a run that makes none of these
// calls for a while leaves the window unresponsive. Window changes only mark the picture dirty;
// the drawing is left to the next push_if_due.
void LiveBackend::pump_events() {
    if (quit_signal.load(std::memory_order_relaxed)) request_quit();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            request_quit();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit();
            if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) update_refresh_interval();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                dirty = true;
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym key = event.key.keysym;
            // Key repeats are left out so that holding F11 or Alt+Enter toggles once. The press
            // still goes on to the keyboard port below, as repeats do.
            if (!event.key.repeat &&
                (key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT))))
                toggle_fullscreen();
            keyboard.key_down(pc_scan_code(key.scancode));
            break;
        }
        case SDL_KEYUP:
            keyboard.key_up(pc_scan_code(event.key.keysym.scancode));
            break;
        default:
            break;
        }
    }
}

// Draws at once if the refresh interval has passed. Otherwise the picture stays dirty and a later
// change, idle or frame_presented shows it, so a burst of palette or text writes costs one push
// rather than one each.
void LiveBackend::changed() {
    dirty = true;
    push_if_due();
}

void LiveBackend::push_if_due() {
    if (!dirty || quitting) return;
    // At 60 Hz, a change 5 ms after the last push is held back, and the first call at least 16.67
    // ms after that push draws it along with whatever came since.
    if (now_ns() - last_push < refresh_interval) return;
    push();
}

// Turns the current mode's state into pixels, uploads them to that mode's texture and scales it
// into the window. It draws unconditionally; callers other than open go through push_if_due. The
// output size is asked for each time, because resizing or a high-density display changes it.
void LiveBackend::push() {
    const uint64_t push_start = now_ns();
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    SDL_Texture* texture = nullptr;
    ViewRect view;
    if (mode == Mode::graphics) {
        // The palette is expanded once per push, 256 entries in all, so each of the screen's
        // pixels then costs a single lookup. The top byte makes the colour opaque.
        std::array<uint32_t, 256> colours{};
        for (int i = 0; i < 256; ++i) {
            // The DAC keeps 6 bits of each component written to it.
            const uint32_t r = vga_component_to_8bit(dac[3 * i]);
            const uint32_t g = vga_component_to_8bit(dac[3 * i + 1]);
            const uint32_t b = vga_component_to_8bit(dac[3 * i + 2]);
            colours[i] = 0xFF000000u | r << 16 | g << 8 | b;
        }
        for (int i = 0; i < screen_bytes; ++i) pixels[i] = colours[vram[i]];
        SDL_UpdateTexture(graphics_texture, nullptr, pixels.data(), screen_width * 4);
        texture = graphics_texture;
        // In a 960 x 720 output, 4:3 fills everything, while 8:5, the true ratio of 320 x 200,
        // gives 960 x 600 with bars of 60 above and below.
        view = options.square_pixels ? fit_view(out_w, out_h, 8, 5) : fit_view(out_w, out_h, 4, 3);
    } else {
        const uint64_t refresh = text_refresh(now_ns());
        shown_cursor_phase = cursor_phase_on(refresh);
        shown_blink_phase = blink_phase_on(refresh);
        render_text_screen(text, font, shown_cursor_phase, shown_blink_phase, pixels.data());
        SDL_UpdateTexture(text_texture, nullptr, pixels.data(), text_pixel_width * 4);
        texture = text_texture;
        view = options.square_pixels ? fit_view(out_w, out_h, 9, 5) : fit_view(out_w, out_h, 4, 3);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // Clearing the whole output paints the bars, which the copy into dest does not cover.
    SDL_RenderClear(renderer);
    const SDL_Rect dest{view.x, view.y, view.w, view.h};
    SDL_RenderCopy(renderer, texture, nullptr, &dest);
    SDL_RenderPresent(renderer);
    // Refreshes are counted from when a picture went out, not from when drawing it was done.
    last_push = push_start;
    push_time += now_ns() - push_start;
    dirty = false;
    ++pushes;
}

void LiveBackend::switch_to_graphics_mode() {
    mode = Mode::graphics;
    clear_vga_memory(vram, dac);
    changed();
}

void LiveBackend::switch_to_text_mode() {
    mode = Mode::text;
    text_grid_clear(text);
    // Restarts the refresh count, so the cursor and the blinking begin from phase zero with the
    // new screen.
    text_mode_since = now_ns();
    reached_text_mode = true;
    changed();
}

// Paces the run: it holds the caller until the frame is due, then draws it if the display can take
// it. Presents are counted even while quitting, since read_scan_code hands that count to the
// keyboard port, but the pacing statistics stop there.
void LiveBackend::frame_presented() {
    dirty = true;
    pump_events();
    const uint64_t now = now_ns();
    if (presents == 0) first_present_time = now;
    ++presents;
    if (quitting) return;
    const uint64_t deadline = pacer.due(now);
    // The screen already holds this frame, so it can only be shown from here on. When the display
    // is not ready for it yet (70 frames on a 60 Hz display), wait for it if it comes before the next
    // frame is due; otherwise this frame is one the display never shows.
    uint64_t show_at = deadline;
    const uint64_t push_at = last_push + refresh_interval;
    // At 70 fps on 60 Hz, with a push at 0, the frame due at 14.3 ms can be drawn from 16.7 ms.
    // That is before the next one at 28.6 ms, so it waits the extra 2.4 ms. If the two times are
    // equal, the next frame is shown instead.
    if (options.fps != 0 && push_at > show_at && push_at < pacer.origin + pacer.offset(pacer.presents + 1))
        show_at = push_at;
    if (show_at > now_ns()) sleep_until_ns(show_at);
    const uint64_t shown = now_ns();
    if (options.fps != 0 && presents > 1) {
        // show_at is at or after the deadline and the sleep does not end before it, so this
        // unsigned difference cannot wrap. It includes any wait for the display.
        const uint64_t late = shown - deadline;
        if (late > worst_late) worst_late = late;
        // Missed means late by more than a whole frame, 14.29 ms at 70 fps. The test on fps above
        // also keeps this from dividing by zero.
        if (late > nanoseconds_per_second / options.fps) ++missed;
    }
    last_present_time = shown;
    ++paced_presents;
    push_if_due();
}

void LiveBackend::load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    store_dac_entry(dac, index, r, g, b);
    // Text mode draws without the DAC, so there the entry is stored and no redraw is needed.
    if (mode == Mode::graphics) changed();
}

void LiveBackend::set_text_colour(uint8_t colour) { text_grid_set_colour(text, colour); }

void LiveBackend::write_text(const char* t) {
    text_grid_write(text, t);
    if (mode == Mode::text) changed();
}

void LiveBackend::hide_cursor() {
    text.cursor_visible = false;
    if (mode == Mode::text) changed();
    // The credits wait follows at once: measure what it costs.
    wait_start_time = now_ns();
    wait_start_cpu = cpu_ns();
}

void LiveBackend::show_cursor() {
    text.cursor_visible = true;
    if (mode == Mode::text) changed();
}

// Events are collected first, so a key already waiting in SDL's queue counts for this read. The
// number of presents lets the port apply escape_at, which is given in presents.
uint8_t LiveBackend::read_scan_code() {
    pump_events();
    return keyboard.read(presents);
}

void LiveBackend::write(uint8_t reg, uint8_t value) {
    if (audio) audio->write(reg, value);
}

void LiveBackend::remove() {
    gate.remove();
    // Only the first removal after hide_cursor closes the measurement; later calls leave it as it
    // is.
    if (wait_start_time && !wait_time) {
        wait_time = now_ns() - wait_start_time;
        wait_cpu = cpu_ns() - wait_start_cpu;
    }
    if (audio) audio->music_stopped();
    music_removed = true;
}

// One turn of the run's waiting loop. It polls, redraws if something blinked and then sleeps,
// except when quitting, where it returns at once so the loop can see the quit.
void LiveBackend::idle() {
    pump_events();
    if (quitting) return;
    if (mode == Mode::text) {
        // Only what blinks on the screen is worth a redraw.
        const uint64_t refresh = text_refresh(now_ns());
        // A hidden cursor or a screen with no blinking text leaves the picture unchanged, so the
        // phase change alone does not cause a push.
        if (text.cursor_visible && cursor_phase_on(refresh) != shown_cursor_phase) dirty = true;
        if (blink_phase_on(refresh) != shown_blink_phase && text_grid_blinks(text)) dirty = true;
    }
    push_if_due();
    // The busy wait must not burn a core: a millisecond at most between polls.
    std::this_thread::sleep_for(std::chrono::microseconds(950));
}

uint32_t LiveBackend::time_of_day() { return seeded_time_of_day(options.has_seed, options.seed); }

// Ends the run in a fixed order: the tail plays out, the sound and ticks stop, the window goes,
// and only then are the credits and statistics printed. It needs a successful open, as it destroys
// the window and renderer without checks.
void LiveBackend::finish() {
    // The notes keyed off by the stop ring out, for a second at most; a quit does not wait.
    if (audio_device && music_removed) {
        const uint64_t give_up = now_ns() + nanoseconds_per_second;
        // The audio thread raises tail_over. Polling events meanwhile keeps the window alive and
        // lets a close or Ctrl+C cut the wait short within about 5 ms.
        while (!quitting && !audio->tail_over.load(std::memory_order_acquire) && now_ns() < give_up) {
            pump_events();
            push_if_due();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // What the device still holds plays out before it closes.
        if (!quitting) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    if (audio_device) {
        SDL_CloseAudioDevice(audio_device);
        audio_device = 0;
    }
    // With the device closed and this thread gone, nothing drives the ticks while the statistics
    // below are read.
    tick_thread.reset();
    SDL_DestroyTexture(text_texture);
    SDL_DestroyTexture(graphics_texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    // Cleared so that the destructor, which still runs after this, skips them.
    text_texture = graphics_texture = nullptr;
    renderer = nullptr;
    window = nullptr;

    // Only a terminal gets the credits, as they carry ANSI sequences that would clutter a file or
    // pipe.
    if (reached_text_mode && isatty(STDOUT_FILENO)) {
        const std::string credits = text_grid_ansi(text);
        std::fwrite(credits.data(), 1, credits.size(), stdout);
        std::fflush(stdout);
    }
    if (options.stats) {
        const double span = static_cast<double>(last_present_time - first_present_time) / 1e9;
        // The span between first and last present holds one interval fewer than there are
        // presents: 71 over 1.0 s make 70 fps. Fewer than two presents have no rate and print 0.
        const double fps = paced_presents > 1 && span > 0 ? static_cast<double>(paced_presents - 1) / span : 0.0;
        std::fprintf(stderr,
                     "brindlex live: %llu presents, %llu shown (%.2f ms each, %s), %.2f fps (target %u), worst %.2f ms late, "
                     "%llu missed, %llu resyncs; sound %s, %llu callbacks of %d samples, %llu late, mean "
                     "%.3f ms, worst %.3f ms; %llu ticks; text mode %s; credits wait %.3f s, cpu %.1f%%; %s\n",
                     static_cast<unsigned long long>(presents), static_cast<unsigned long long>(pushes),
                     pushes ? static_cast<double>(push_time) / 1e6 / static_cast<double>(pushes) : 0.0,
                     (video_driver + " " + renderer_name).c_str(), fps,
                     options.fps, static_cast<double>(worst_late) / 1e6, static_cast<unsigned long long>(missed),
                     static_cast<unsigned long long>(pacer.resyncs),
                     chip ? SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?" : "none",
                     static_cast<unsigned long long>(audio_stats.callbacks.load()), audio_buffer_samples,
                     static_cast<unsigned long long>(audio_stats.late.load()),
                     audio_stats.callbacks.load()
                         ? static_cast<double>(audio_stats.total_ns.load()) / 1e6 /
                               static_cast<double>(audio_stats.callbacks.load())
                         : 0.0,
                     static_cast<double>(audio_stats.worst_ns.load()) / 1e6,
                     static_cast<unsigned long long>(gate.ticks_heard), reached_text_mode ? "yes" : "no",
                     static_cast<double>(wait_time) / 1e9,
                     wait_time ? 100.0 * static_cast<double>(wait_cpu) / static_cast<double>(wait_time) : 0.0,
                     quitting ? "quit" : "ended");
    }
}

}  // namespace

// Returns 2 without calling run if no window can be opened, otherwise the status run gave. The
// handlers go in first, so a Ctrl+C during open is remembered until the first pump_events. The
// backend lives on this stack frame, so its window and sound are gone when the function returns.
int run_live(const LiveOptions& options, int (*run)()) {
    install_signal_handlers();
    LiveBackend backend(options);
    std::string error;
    if (!backend.open(error)) {
        std::fprintf(stderr, "brindlex: %s\n", error.c_str());
        return 2;
    }
    backend.attach();
    const int status = run();
    backend.finish();
    return status;
}
