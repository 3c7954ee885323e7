#include "backends/web/web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/live/live_clock.h"
#include "backends/live/screenshot.h"
#include "backends/live/viewer_help.h"
#include "backends/live/viewer_keys.h"
#include "backends/live/volume.h"
#include "backends/web/key_codes.h"
#include "formats/crc32.h"
#include "machine/chip_timeline.h"
#include "machine/keyboard_port.h"
#include "machine/moment.h"
#include "machine/opl2.h"
#include "machine/opl2_source.h"
#include "machine/run_sound.h"
#include "machine/text_grid.h"
#include "machine/text_screen.h"
#include "machine/tick_source.h"
#include "machine/vga_adapter.h"
#include "machine/vga_font.h"
#include "machine/virtual_clock.h"
#include "platform/platform.h"

// The page's side, in web/page/page.js. The bodies are JavaScript, which clang-format
// would take for C++.
// clang-format off
EM_JS(void, page_show, (const uint8_t* rgba, int width, int height), {
    BrindlexPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, page_frame, (uint32_t n, uint32_t screen_crc, uint32_t palette_crc), {
    BrindlexPage.frame(n >>> 0, screen_crc >>> 0, palette_crc >>> 0);
});
EM_JS(void, page_pump_audio, (), { BrindlexPage.pumpAudio(); });
EM_JS(void, page_progress, (double presents, double chip_writes), {
    BrindlexPage.progress(presents, chip_writes);
});
EM_JS(void, page_paused, (int paused), { BrindlexPage.paused(paused !== 0); });
EM_JS(void, page_volume, (int percent, int muted, const char* label), {
    BrindlexPage.volume(percent, muted !== 0, UTF8ToString(label));
});
EM_JS(void, page_toggle_help, (), { BrindlexPage.toggleHelp(); });
EM_JS(void, page_screenshot, (const char* name, const uint8_t* png, std::size_t bytes, double frame), {
    BrindlexPage.screenshot(UTF8ToString(name), HEAPU8.slice(png, png + bytes), frame);
});
EM_JS(void, page_toggle_fullscreen, (), { BrindlexPage.toggleFullscreen(); });
EM_JS(void, page_sound, (const int16_t* samples, double count), {
    BrindlexPage.sound(HEAPU8.slice(samples, samples + count * 2));
});
EM_JS(void, page_outline, (double main_ms, double credits_ms, double release_ms, double end_ms, int seed), {
    BrindlexPage.outline(main_ms, credits_ms, release_ms, end_ms, seed);
});
EM_JS(void, page_position, (double ms), { BrindlexPage.position(ms); });
EM_JS(void, page_sought, (double ms, double took_ms), { BrindlexPage.sought(ms, took_ms); });
EM_JS(void, page_run_ended, (int status, double presents, double chip_writes, double fps), {
    BrindlexPage.ended(status, presents, chip_writes, fps);
});
// A message to itself comes back at once, where a zero timeout waits at least 4 ms once nested.
EM_ASYNC_JS(void, page_yield, (), {
    await new Promise(resolve => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});
// clang-format on

namespace {

uint64_t now_ns() { return static_cast<uint64_t>(emscripten_get_now() * 1e6); }

// Unpaced, the page still gets its turn this often, to draw and to take input.
constexpr uint64_t unpaced_yield_ns = nanoseconds_per_second / 60;

// Without sound the ticks keep to the page's clock: run at each return from the page, all those
// whose time has come.
struct PageTicks {
    TickGate& gate;
    TickSchedule schedule;

    PageTicks(TickGate& g, uint64_t now) : gate(g), schedule(now) {}

    void run_due(uint64_t now) {
        while (schedule.due_ns() <= now) {
            {
                std::lock_guard lock(gate.mutex);
                gate.tick_locked();
            }
            // After a stall the grid starts afresh: the ticks it skipped are not owed.
            if (schedule.ran(now)) return;
        }
    }
};

// With ?check in virtual time, the run's sound as a record makes it, rendered as the clock passes
// it, for the page to hash.
struct CheckedSound {
    const VirtualClock& clock;
    Opl2 chip;
    std::vector<SampledWrite> writes;
    std::size_t applied = 0;
    uint64_t first = 0;  // the run's sample that samples[0] is
    std::vector<int16_t> samples;

    explicit CheckedSound(const VirtualClock& c) : clock(c) {}
    void write(uint8_t reg, uint8_t value) { writes.push_back({sample_at(clock, clock.now), reg, value}); }
    // No write can come before the clock's present any more.
    void catch_up() { render_to(sample_at(clock, clock.now)); }
    // After the run, with the release rung out: the samples are all there.
    void finish() { render_to(sound_end_sample(clock, release_end_time(clock), writes)); }
    // A seek: the sound from the moment's sample on, from the chip as it stands there, as a record
    // from the moment has it.
    void restart(const Opl2& at, uint64_t sample) {
        chip = at;
        first = sample;
        writes.clear();
        applied = 0;
        samples.clear();
    }

private:
    void render_to(uint64_t end) {
        const uint64_t from = first + samples.size();
        if (end <= from) return;
        samples.resize(static_cast<std::size_t>(end - first));
        play_writes(chip, writes, applied, writes.size(), from, end, samples.data() + (from - first));
    }
};

// Thrown from inside the core's call to the page when a seek is asked for: the run is left there
// and started again from the moment.
struct SeekAsked {};

struct WebBackend final : VgaAdapter, Keyboard, SoundChip, Timer, RunPhases {
    explicit WebBackend(const WebOptions& options);
    ~WebBackend() override;

    // The demo from its start (or the moment asked for), and again from each moment a seek asks for.
    int run_with_seeks(int (*demo)(), std::optional<Moment> from);
    // Over, the page can still go to a moment: waits for one; false if there is no seeking.
    std::optional<Moment> wait_for_seek();
    std::optional<Moment> start_moment() const;
    // From the page: the run goes to `ms` (clamped to the run) at the core's next call.
    void ask_seek(int64_t ms);
    void ask_seek_by(int64_t step_ms) { ask_seek(static_cast<int64_t>(position_ms()) + step_ms); }

    void open();
    void attach() { attachment.emplace(*this); }
    // After the run: the notes keyed off by the stop ring out, and the page learns the end.
    void finish(int status);

    uint8_t read_scan_code() override { return keyboard.read(presents); }
    void write(uint8_t reg, uint8_t value) override;

    void install(TickHandler handler) override;
    void remove() override;
    void idle() override;
    uint32_t time_of_day() override;

    void phase_started(RunPhase run_phase) override;

    // From the page, while the demo waits.
    // Returns true for the keys the page keeps for itself.
    bool key(const EmscriptenKeyboardEvent& event, bool down);
    // The viewer's keys, as in the window: true for one taken here.
    bool viewer_key(const EmscriptenKeyboardEvent& event, bool down);
    void act(ViewerAction action);
    void take_screenshot();
    void skip();
    // Frames, ticks and sound stop together and go on where they stood.
    void toggle_pause();
    const int16_t* render_audio(std::size_t samples);

private:
    int seek_and_resume(const Moment& moment);
    void seek_if_asked() const {
        if (seek_to) throw SeekAsked{};
    }
    void send_outline();
    // The run's chip at any sample, for the sound after a seek: made with the outline, so that the
    // waits of the paced run fill in its copies from the start.
    void make_chip_timeline();
    uint64_t position_ms() const;
    uint64_t end_ms() const;
    // Paced, what a wait leaves over goes to the chip's copies, so that later seeks find one near.
    void build_chip_copies(uint64_t until_ns);

    void vga_changed(VgaChange change) override;
    void show_frame();
    void service();
    void wait_until(uint64_t t);
    void yield_now();
    void show();
    void wait_while_paused();

    WebOptions options;
    std::vector<uint32_t> pixels;
    ConsoleFont font;
    bool dirty = true;

    LiveClock clock;
    KeyboardPort keyboard;
    uint64_t presents = 0;
    uint64_t last_yield = 0;
    uint64_t presents_shown = 0;  // since the page began, across seeks
    uint64_t first_present_time = 0;
    uint64_t last_present_time = 0;
    uint64_t chip_writes = 0;

    TickGate gate;
    VirtualClock virtual_clock;
    std::unique_ptr<Opl2Source> chip;
    std::unique_ptr<CheckedSound> checked_sound;
    std::unique_ptr<TickedAudio> audio;
    std::unique_ptr<PageTicks> page_ticks;
    std::vector<int16_t> audio_block;
    RunPhase phase = RunPhase::intro;
    VolumeSetting volume;
    GainRamp ramp{gain_ramp_samples};  // a change of volume and a pause fade as in the window

    // Seeking: a moment asked for, the chip at any sample, where the text screen came in the run.
    std::optional<Moment> seek_to;
    std::unique_ptr<ChipTimeline<Opl2>> chip_timeline;
    uint64_t text_from_ms = 0, text_since_ns = 0;
    std::optional<uint64_t> resumed_ms;
    bool shot_requested = false;
    int next_shot = 1;
    double frame_on_screen = -1;  // the present that put the screen there; -1 for none
    std::optional<PlatformAttachment> attachment;
};

constexpr uint64_t pause_poll_ms = 50;

WebBackend* backend_in_use = nullptr;

WebBackend::WebBackend(const WebOptions& opts) : options(opts), clock(opts.timing.fps) {
    keyboard.escape_at = options.timing.escape_at;
    pixels.resize(static_cast<std::size_t>(text_pixel_width) * text_pixel_height);
    virtual_clock.fps = options.moment_fps();
    backend_in_use = this;
}

WebBackend::~WebBackend() { backend_in_use = nullptr; }

// A key the demo takes is not the browser's too: Space would scroll the page.
EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void*) {
    return backend_in_use && backend_in_use->key(*event, true) ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* event, void*) {
    return backend_in_use && backend_in_use->key(*event, false) ? EM_TRUE : EM_FALSE;
}

void WebBackend::open() {
    font = vga_font();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key_down);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key_up);
    if (!options.no_sound && !options.virtual_time) {
        chip = std::make_unique<Opl2Source>();
        audio = std::make_unique<TickedAudio>(gate, *chip, Opl2::sample_rate);
    } else if (!options.virtual_time) {
        page_ticks = std::make_unique<PageTicks>(gate, now_ns());
    }
    if (options.check && options.virtual_time) checked_sound = std::make_unique<CheckedSound>(virtual_clock);
    clock.blink.restart(now_ns());
    last_yield = now_ns();
    send_outline();
    make_chip_timeline();
    show();
}

bool WebBackend::key(const EmscriptenKeyboardEvent& event, bool down) {
    if (viewer_key(event, down)) return true;
    const uint8_t code = pc_scan_code(hid_usage_of_key_code(event.code));
    if (code == 0) return false;
    if (down)
        keyboard.key_down(code);
    else
        keyboard.key_up(code);
    return false;
}

// The seek keys stay the demo's where there is nothing to seek in.
bool WebBackend::viewer_key(const EmscriptenKeyboardEvent& event, bool down) {
    const ViewerAction action = viewer_action(
        viewer_key_of_browser_key(event.key, event.code, event.altKey != 0, event.ctrlKey || event.metaKey));
    switch (action) {
    case ViewerAction::none: return false;
    case ViewerAction::seek_back:
    case ViewerAction::seek_forward:
    case ViewerAction::seek_start:
        if (!options.seeker) return false;
        break;
    default: break;
    }
    if (down && (!event.repeat || acts_on_repeat(action))) act(action);
    return true;
}

void WebBackend::act(ViewerAction action) {
    switch (action) {
    case ViewerAction::pause: toggle_pause(); break;
    case ViewerAction::volume_up: volume.louder(); break;
    case ViewerAction::volume_down: volume.softer(); break;
    case ViewerAction::mute: volume.toggle_mute(); break;
    case ViewerAction::help: page_toggle_help(); return;
    case ViewerAction::screenshot:
        shot_requested = true;
        // Paused or in text mode the screen stands still: it can be taken at once.
        if (clock.paused() || mode == VgaMode::text) take_screenshot();
        return;
    case ViewerAction::fullscreen: page_toggle_fullscreen(); return;
    case ViewerAction::seek_back: ask_seek_by(-static_cast<int64_t>(seek_step_ms)); return;
    case ViewerAction::seek_forward: ask_seek_by(static_cast<int64_t>(seek_step_ms)); return;
    case ViewerAction::seek_start: ask_seek(0); return;
    default: return;
    }
    if (action != ViewerAction::pause) page_volume(volume.percent, volume.muted ? 1 : 0, volume.label().c_str());
}

void WebBackend::toggle_pause() {
    const uint64_t now = now_ns();
    clock.toggle_pause(now);
    if (page_ticks && clock.paused()) page_ticks->schedule.pause(now);
    if (page_ticks && !clock.paused()) page_ticks->schedule.resume(now);
    page_paused(clock.paused() ? 1 : 0);
}

// The page names its screenshots as the window does, and hands them over as a download.
void WebBackend::take_screenshot() {
    shot_requested = false;
    std::vector<uint8_t> png;
    std::string error;
    if (!encode_screenshot({.mode = mode, .vram = vram, .dac = dac, .text = text}, font, clock.blink, png, error)) {
        std::fprintf(stderr, "brindlex: no screenshot: %s\n", error.c_str());
        return;
    }
    page_screenshot(screenshot_name(next_shot++).c_str(), png.data(), png.size(), frame_on_screen);
}

void WebBackend::wait_while_paused() {
    // What a pause holds is on show (a seek's moment too), and is what a screenshot then takes.
    if (clock.paused()) show();
    while (clock.paused()) {
        seek_if_asked();
        service();
        emscripten_sleep(pause_poll_ms);
    }
    last_yield = now_ns();
}

void WebBackend::skip() {
    // A tap of Esc: the port keeps the press until the demo's next look, and held any longer it
    // would skip the part after as well.
    keyboard.key_down(scan_code_escape);
    keyboard.key_up(scan_code_escape);
}

const int16_t* WebBackend::render_audio(std::size_t samples) {
    audio_block.resize(samples);
    fill_faded(ramp, volume.gain(), clock.paused(), audio_block.data(), samples, [this](int16_t* out, std::size_t n) {
        if (audio)
            audio->fill(out, n);
        else
            std::fill(out, out + n, int16_t{0});
    });
    return audio_block.data();
}

void WebBackend::service() {
    if (audio) page_pump_audio();
    if (page_ticks && !clock.paused()) page_ticks->run_due(now_ns());
}

void WebBackend::wait_until(uint64_t t) {
    for (;;) {
        service();
        build_chip_copies(t);
        const uint64_t now = now_ns();
        if (now >= t) break;
        const auto ms = static_cast<unsigned>((t - now + 999'999) / 1'000'000);
        emscripten_sleep(ms);
    }
    last_yield = now_ns();
}

void WebBackend::yield_now() {
    service();
    page_yield();
    service();
    last_yield = now_ns();
}

void WebBackend::show() {
    if (mode == VgaMode::graphics) {
        std::array<uint32_t, 256> colours{};
        for (int i = 0; i < 256; ++i) {
            const uint32_t r = vga_component_to_8bit(dac[3 * i]);
            const uint32_t g = vga_component_to_8bit(dac[3 * i + 1]);
            const uint32_t b = vga_component_to_8bit(dac[3 * i + 2]);
            colours[i] = 0xFF000000u | b << 16 | g << 8 | r;  // the canvas's byte order
        }
        for (int i = 0; i < screen_bytes; ++i) pixels[i] = colours[vram[i]];
        page_show(reinterpret_cast<const uint8_t*>(pixels.data()), screen_width, screen_height);
    } else {
        clock.blink.draw_at(now_ns());
        render_text_screen(text, font, clock.blink.cursor_on(), clock.blink.blink_on(), pixels.data());
        for (uint32_t& p : pixels) p = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
        page_show(reinterpret_cast<const uint8_t*>(pixels.data()), text_pixel_width, text_pixel_height);
    }
    dirty = false;
}

void WebBackend::vga_changed(VgaChange change) {
    if (change == VgaChange::frame_presented) return show_frame();
    if (change == VgaChange::mode_switched && mode == VgaMode::text) {
        clock.blink.restart(now_ns());
        text_since_ns = now_ns();
        text_from_ms = resumed_ms ? *resumed_ms : presents * 1000 / options.moment_fps();
        resumed_ms.reset();
    }
    if (change == VgaChange::mode_switched || change == VgaChange::screen_written) frame_on_screen = -1;
    if (shows(change)) dirty = true;
}

void WebBackend::show_frame() {
    seek_if_asked();
    frame_on_screen = static_cast<double>(presents);
    // The screen holds a whole frame only now, between its copy and the next one.
    if (shot_requested) take_screenshot();
    wait_while_paused();
    resumed_ms.reset();
    const uint64_t n = presents++;
    if (options.check)
        page_frame(static_cast<uint32_t>(n), crc32_of(vram.data(), vram.size()), crc32_of(dac.data(), dac.size()));
    if (options.virtual_time) virtual_clock.advance_frame();
    if (checked_sound) checked_sound->catch_up();
    const uint64_t now = now_ns();
    if (presents_shown++ == 0) first_present_time = now;
    if (options.timing.fps == 0) {
        if (now - last_yield >= unpaced_yield_ns) {
            show();
            page_progress(static_cast<double>(presents), static_cast<double>(chip_writes));
            page_position(static_cast<double>(position_ms()));
            yield_now();
        }
    } else {
        wait_until(clock.pacer.due_ns(now));
        show();
        page_progress(static_cast<double>(presents), static_cast<double>(chip_writes));
        page_position(static_cast<double>(position_ms()));
    }
    last_present_time = now_ns();
}

void WebBackend::write(uint8_t reg, uint8_t value) {
    ++chip_writes;
    if (audio) audio->write(reg, value);
    if (checked_sound) checked_sound->write(reg, value);
}

void WebBackend::install(TickHandler handler) {
    if (options.virtual_time)
        virtual_clock.install(handler);
    else
        gate.install(handler);
}

void WebBackend::remove() {
    if (options.virtual_time) virtual_clock.remove();
    gate.remove();
}

void WebBackend::phase_started(RunPhase run_phase) {
    phase = run_phase;
    if (phase == RunPhase::release && audio) audio->music_stopped();
}

void WebBackend::idle() {
    seek_if_asked();
    wait_while_paused();
    if (options.virtual_time) {
        virtual_clock.advance_to_next_tick();
        if (now_ns() - last_yield < unpaced_yield_ns) return;
        if (dirty) show();
        page_position(static_cast<double>(position_ms()));
        yield_now();
        return;
    }
    if (mode == VgaMode::text && clock.blink.outdated(text, now_ns())) dirty = true;
    if (dirty) show();
    if (mode == VgaMode::text) page_position(static_cast<double>(position_ms()));
    // Paced, the wait for the timer has room for the chip's copies until the next frame is due; the
    // text screen has no frames to keep to.
    if (options.timing.fps != 0)
        build_chip_copies(mode == VgaMode::graphics ? clock.pacer.next_due_ns() : now_ns() + 20'000'000);
    // The busy wait gives the page its turn: a millisecond asked, a few given.
    service();
    emscripten_sleep(1);
    service();
    last_yield = now_ns();
}

uint32_t WebBackend::time_of_day() { return options.time_of_day; }

// --- Seeking ---

void WebBackend::send_outline() {
    if (!options.seeker) return;
    const RunOutline& o = options.seeker->outline();
    page_outline(o.seconds(o.main_scene_time) * 1000, o.seconds(o.credits_time) * 1000,
                 o.seconds(o.release_time) * 1000, static_cast<double>(end_ms()),
                 static_cast<int>(options.time_of_day & 0xFFFFu));
}

uint64_t WebBackend::end_ms() const {
    return options.seeker ? options.seeker->outline().end_sample * 1000 / opl2_sample_rate_hz : 0;
}

// The run's time of the frame on the screen, or in the credits of the clock since they came.
uint64_t WebBackend::position_ms() const {
    if (seek_to) return seek_to->millis;
    const uint64_t fps = options.moment_fps();
    if (options.virtual_time) return virtual_clock.now * 1000 / virtual_clock.units_per_second();
    if (resumed_ms) return *resumed_ms;
    if (mode == VgaMode::graphics) return presents ? (presents - 1) * 1000 / fps : 0;
    const uint64_t now = clock.paused() ? clock.paused_at_ns() : now_ns();
    return text_from_ms + (now - std::min(now, text_since_ns)) / 1'000'000;
}

void WebBackend::ask_seek(int64_t ms) {
    if (!options.seeker) return;
    const auto last = static_cast<int64_t>(end_ms()) - 1;
    seek_to = moment_at(static_cast<uint64_t>(std::clamp<int64_t>(ms, 0, last)), 1000, options.moment_fps());
    page_position(static_cast<double>(seek_to->millis));
}

void WebBackend::make_chip_timeline() {
    if (!options.seeker || !(audio || checked_sound)) return;
    const RunOutline& outline = options.seeker->outline();
    chip_timeline = std::make_unique<ChipTimeline<Opl2>>(outline.writes, outline.end_sample, opl2_sample_rate_hz / 2);
}

void WebBackend::build_chip_copies(uint64_t until_ns) {
    if (!chip_timeline) return;
    // A copy is half a second of the chip, about 4 ms of work here: one between two frames, with
    // time to spare for the frame after.
    constexpr uint64_t room_ns = 8'000'000;
    while (chip_timeline->copies() * (opl2_sample_rate_hz / 2) < chip_timeline->end_sample() &&
           now_ns() + room_ns < until_ns) {
        chip_timeline->build_until(chip_timeline->copies() * (opl2_sample_rate_hz / 2));
    }
}

std::optional<Moment> WebBackend::start_moment() const {
    if (!options.seeker || options.timing.start_at_ns == 0) return std::nullopt;
    return moment_at(options.timing.start_at_ns, 1'000'000'000, options.moment_fps());
}

std::optional<Moment> WebBackend::wait_for_seek() {
    if (!options.seeker) return std::nullopt;
    while (!seek_to) {
        service();
        emscripten_sleep(pause_poll_ms);
    }
    const Moment moment = *seek_to;
    seek_to.reset();
    return moment;
}

int WebBackend::run_with_seeks(int (*demo)(), std::optional<Moment> from) {
    for (;;) {
        try {
            return from ? seek_and_resume(*from) : demo();
        } catch (const SeekAsked&) {
        }
        from = seek_to;
        seek_to.reset();
    }
}

int WebBackend::seek_and_resume(const Moment& moment) {
    const double started_ms = emscripten_get_now();
    // No tick runs while the core is put at the moment.
    gate.remove();
    if (options.virtual_time) virtual_clock.remove();
    RunSeeker& seeker = *options.seeker;
    const SoughtMoment at = seeker.seek(moment);
    if (chip_timeline) chip_timeline->build_until(moment.sample);
    if (checked_sound) checked_sound->restart(chip_timeline->at(moment.sample, at.writes_heard), moment.sample);
    if (audio) {
        chip->chip = chip_timeline->at(moment.sample, at.writes_heard);
        audio->stream.jump_to(moment.sample);
        audio->music_started();
        // The sound of the moment comes in on the volume's ramp, without a click.
        ramp.set_target(0.0f);
        ramp.jump_to_target();
    }
    if (page_ticks) page_ticks->schedule = TickSchedule(now_ns());
    virtual_clock.now = at.now;
    virtual_clock.next_tick = at.next_tick;
    virtual_clock.presents = at.presents;
    presents = at.presents;
    resumed_ms = moment.millis;
    clock.pacer.started = false;
    page_sought(static_cast<double>(moment.millis), emscripten_get_now() - started_ms);
    return seeker.resume();
}

void WebBackend::finish(int status) {
    if (dirty) show();
    if (audio && phase == RunPhase::release) {
        const uint64_t give_up = now_ns() + nanoseconds_per_second;
        while (!audio->tail_over.load(std::memory_order_acquire) && now_ns() < give_up)
            wait_until(now_ns() + 5'000'000);
    }
    if (checked_sound) {
        checked_sound->finish();
        page_sound(checked_sound->samples.data(), static_cast<double>(checked_sound->samples.size()));
    }
    const uint64_t span = last_present_time - first_present_time;
    const double fps = presents_shown > 1 && span > 0
                           ? static_cast<double>(presents_shown - 1) * 1e9 / static_cast<double>(span)
                           : 0.0;
    page_run_ended(status, static_cast<double>(presents), static_cast<double>(chip_writes), fps);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const int16_t* web_render_audio(int samples) {
    if (!backend_in_use || samples <= 0) return nullptr;
    return backend_in_use->render_audio(static_cast<std::size_t>(samples));
}

EMSCRIPTEN_KEEPALIVE void web_skip() {
    if (backend_in_use) backend_in_use->skip();
}

EMSCRIPTEN_KEEPALIVE void web_toggle_pause() {
    if (backend_in_use) backend_in_use->toggle_pause();
}

EMSCRIPTEN_KEEPALIVE void web_screenshot() {
    if (backend_in_use) backend_in_use->act(ViewerAction::screenshot);
}

// The help's lines, for the page's panel, which it can show before the run and after.
EMSCRIPTEN_KEEPALIVE const char* web_help_text() {
    static const std::string text = [] {
        std::string joined;
        for (const std::string& line : viewer_help_lines()) joined += line + "\n";
        return joined;
    }();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void web_seek_ms(double ms) {
    if (backend_in_use) backend_in_use->ask_seek(static_cast<int64_t>(ms));
}

}  // extern "C"

int run_web(const WebOptions& options, int (*run)()) {
    WebBackend backend(options);
    backend.open();
    backend.attach();
    int status = backend.run_with_seeks(run, backend.start_moment());
    backend.finish(status);
    // A player goes on showing the end, and a seek from there plays again from the moment.
    while (const std::optional<Moment> moment = backend.wait_for_seek()) {
        status = backend.run_with_seeks(run, moment);
        backend.finish(status);
    }
    return status;
}
