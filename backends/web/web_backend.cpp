#include "backends/web/page_backend.h"
#include "backends/web/page_calls.h"
#include "backends/web/program_calls.h"

// The one call to the page that waits for it stays with its caller: it is imported by a name of its
// own, which a declaration elsewhere would not give it. A message to itself comes back at once,
// where a zero timeout waits at least 4 ms once nested.
// clang-format off
EM_ASYNC_JS(void, page_yield, (), {
    await new Promise(resolve => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});
// clang-format on

WebBackend* backend_in_use = nullptr;

// The page's start: a gesture (a browser gives sound only after one), or at once without sound.
static bool start_asked = false;
static bool start_with_sound = true;

WebBackend::WebBackend(const WebOptions& opts)
    : options(opts),
      session(opts.timing, opts.moment_fps(), static_cast<uint16_t>(opts.time_of_day & 0xFFFFu), opts.volume_percent),
      clock(session.clock) {
    keyboard.escape_at = options.timing.escape_at;
    pixels.resize(static_cast<std::size_t>(text_pixel_width) * text_pixel_height);
    virtual_clock.fps = options.moment_fps();
    ramp.set_target(session.volume.gain());
    ramp.jump_to_target();
    backend_in_use = this;
}

WebBackend::~WebBackend() { backend_in_use = nullptr; }

// A key the demo takes is not the browser's too: Space would scroll the page.
static EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void*) {
    return backend_in_use && backend_in_use->key(*event, true) ? EM_TRUE : EM_FALSE;
}

static EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* event, void*) {
    return backend_in_use && backend_in_use->key(*event, false) ? EM_TRUE : EM_FALSE;
}

// Without a sound stream the views hear the ticks of the page's clock.
static void on_quiet_tick() {
    if (backend_in_use) backend_in_use->tick_ran();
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
    if (views.available() && audio) audio->after_tick_at = [this](uint64_t sample) { views.note_tick(sample); };
    if (views.available() && page_ticks) gate.set_after_tick(on_quiet_tick);
    clock.blink.restart(now_ns());
    last_yield = now_ns();
    const VolumeSetting& volume = session.volume;
    if (volume.percent != 100) page_volume(volume.percent, 0, volume.label().c_str());
    show();
}

// The start comes at once: the intro is silent, so the chip's timeline is made in the paced run's
// waits, well ahead of what plays; a seek beyond it makes what it needs (wait_for_chip_copies).
void WebBackend::wait_for_start() {
    send_outline();
    // The timeline shows where a link's moment will start.
    if (const std::optional<Moment> from = start_moment())
        page_position(static_cast<double>(from->millis),
                      moment_query(session.terms_at_ns(options.timing.start_at_ns)).c_str());
    else
        send_position();
    make_chip_timeline();
    if (chip_timeline) send_chip_copies(0);
    // A few milliseconds between looks: the click is answered at once, and the browser's compiler
    // has the core meanwhile. A viewer takes a second or more to click: the chip's copies are made
    // meanwhile, as much between two looks as the looks' wait, so that the page's own start (its
    // sound's opening) is held up by no more than that.
    constexpr unsigned poll_ms = 4;
    while (!start_asked || emscripten_get_now() < options.first_frame_not_before_ms) {
        if (chip_timeline) build_chip_copies(now_ns() + poll_ms * 1'000'000 + 4'000'000);
        emscripten_sleep(poll_ms);
    }
    if (!start_with_sound) {
        options.no_sound = true;
        if (!wants_chip()) chip_timeline.reset();
    }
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
    draw_views();
}

void WebBackend::vga_changed(VgaChange change) {
    if (change == VgaChange::frame_presented) return show_frame();
    if (change == VgaChange::mode_switched) {
        session.mode_switched(mode == VgaMode::text, now_ns());
        if (mode == VgaMode::text) clock.blink.restart(now_ns());
    }
    if (change == VgaChange::mode_switched || change == VgaChange::screen_written) frame_on_screen = -1;
    if (shows(change)) dirty = true;
}

void WebBackend::show_frame() {
    seek_if_asked();
    frame_on_screen = static_cast<double>(session.presents());
    // The frame is on the screen: a pause from here on holds it, and the timeline is at it.
    const uint64_t n = session.presents();
    session.frame_presented();
    views.at_present(n, vram, dac);
    // The screen holds a whole frame only now, between its copy and the next one.
    if (session.screenshot_due()) take_screenshot();
    wait_while_paused();
    if (options.check)
        page_frame(static_cast<uint32_t>(n), crc32_of(vram.data(), vram.size()), crc32_of(dac.data(), dac.size()));
    if (options.virtual_time) virtual_clock.advance_frame();
    if (options.virtual_time && views.available()) views.note_tick(sample_at(virtual_clock, virtual_clock.now));
    if (checked_sound) checked_sound->catch_up();
    const uint64_t now = now_ns();
    if (presents_shown++ == 0) first_present_time = now;
    if (options.timing.fps == 0) {
        if (now - last_yield >= unpaced_turn_ns) {
            show();
            page_progress(static_cast<double>(session.presents()), static_cast<double>(chip_writes));
            send_position();
            yield_now();
        }
    } else {
        wait_until(clock.pacer.due_ns(now));
        show();
        page_progress(static_cast<double>(session.presents()), static_cast<double>(chip_writes));
        send_position();
        // A pause that came during the wait holds this frame, now on show, rather than the next.
        wait_while_paused();
    }
    views.left_present();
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
        if (views.available()) views.note_tick(sample_at(virtual_clock, virtual_clock.now));
        if (now_ns() - last_yield < unpaced_turn_ns) return;
        if (dirty) show();
        send_position();
        yield_now();
        return;
    }
    if (mode == VgaMode::text && clock.blink.outdated(text, now_ns())) dirty = true;
    if (dirty) show();
    draw_views();
    if (mode == VgaMode::text) send_position();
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

void WebBackend::finish(int status) {
    if (dirty) show();
    // The end's screen, the credits, is what the timeline and a link then show.
    send_position();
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
    page_run_ended(status, static_cast<double>(session.presents()), static_cast<double>(chip_writes), fps);
}

// The page's calls, exported as program_calls.h lists them.
extern "C" {

void web_start(int sound) {
    start_asked = true;
    start_with_sound = sound != 0;
}

const int16_t* web_render_audio(int samples) {
    if (!backend_in_use || samples <= 0) return nullptr;
    return backend_in_use->render_audio(static_cast<std::size_t>(samples));
}

void web_skip() {
    if (backend_in_use) backend_in_use->skip();
}

void web_toggle_pause() {
    if (backend_in_use) backend_in_use->toggle_pause();
}

void web_screenshot() {
    if (backend_in_use) backend_in_use->act(ViewerAction::screenshot);
}

// The help's lines, for the page's panel, which it can show before the run and after.
const char* web_help_text() {
    static const std::string text = [] {
        std::string joined;
        for (const std::string& line : viewer_help_lines()) joined += line + "\n";
        return joined;
    }();
    return text.c_str();
}

void web_seek_ms(double ms) {
    if (backend_in_use) backend_in_use->ask_seek(static_cast<int64_t>(ms));
}

}  // extern "C"

int run_web(const WebOptions& options, int (*run)()) {
    WebBackend backend(options);
    backend.wait_for_start();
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
