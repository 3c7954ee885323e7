// The viewer's keys in the page, as in the window: pause, volume, screenshots, help, seeking.
#include <cstdio>

#include "backends/web/page_backend.h"
#include "backends/web/page_calls.h"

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
    const ViewerAction action = viewer_action(viewer_key_of_browser_key(
        event.key, event.code, event.altKey != 0, event.ctrlKey || event.metaKey, event.shiftKey != 0));
    if (action == ViewerAction::none || (moves_in_time(action) && !options.seeker)) return false;
    if (down && (!event.repeat || acts_on_repeat(action))) act(action);
    return true;
}

void WebBackend::act(ViewerAction action) {
    switch (action) {
    case ViewerAction::pause: toggle_pause(); break;
    case ViewerAction::volume_up: session.volume.louder(); break;
    case ViewerAction::volume_down: session.volume.softer(); break;
    case ViewerAction::mute: session.volume.toggle_mute(); break;
    case ViewerAction::help:
        session.toggle_help();
        page_toggle_help();
        return;
    case ViewerAction::screenshot:
        if (session.ask_screenshot(mode == VgaMode::text)) take_screenshot();
        return;
    case ViewerAction::fullscreen: page_toggle_fullscreen(); return;
    case ViewerAction::seek_back: ask_seek_by(-static_cast<int64_t>(seek_step_ms)); return;
    case ViewerAction::seek_forward: ask_seek_by(static_cast<int64_t>(seek_step_ms)); return;
    case ViewerAction::seek_start: ask_seek(0); return;
    case ViewerAction::step_back:
    case ViewerAction::step_forward:
    case ViewerAction::step_back_far:
    case ViewerAction::step_forward_far: ask_step(step_presents(action)); return;
    case ViewerAction::view_palette:
    case ViewerAction::view_texture:
    case ViewerAction::view_depth:
    case ViewerAction::view_mesh:
    case ViewerAction::view_chip:
    case ViewerAction::view_tracker: toggle_view(*machine_view_of(action)); return;
    default: return;
    }
    const VolumeSetting& volume = session.volume;
    if (action != ViewerAction::pause) page_volume(volume.percent, volume.muted ? 1 : 0, volume.label().c_str());
}

void WebBackend::toggle_pause() {
    const uint64_t now = now_ns();
    session.toggle_pause(now);
    if (page_ticks && clock.paused()) page_ticks->schedule.pause(now);
    if (page_ticks && !clock.paused()) page_ticks->schedule.resume(now);
    page_paused(clock.paused() ? 1 : 0);
}

// The page names its screenshots as the window does, and hands them over as a download.
void WebBackend::take_screenshot() {
    int& next_shot = session.screenshot_taken();
    std::vector<uint8_t> png;
    std::string error;
    if (!encode_screenshot({.mode = mode, .vram = vram, .dac = dac, .text = text}, font, clock.blink, png, error)) {
        std::fprintf(stderr, "brindlex: no screenshot: %s\n", error.c_str());
        return;
    }
    page_screenshot(screenshot_name(next_shot++).c_str(), png.data(), png.size(), frame_on_screen);
}

void WebBackend::wait_while_paused() {
    // Only a pause counts as the page's turn: every present comes through here.
    if (!clock.paused()) return;
    // What a pause holds is on show (a seek's moment too), and is what a screenshot then takes and a
    // link then opens.
    show();
    send_position();
    while (clock.paused()) {
        seek_if_asked();
        service();
        // A view opened, or the pointer moved over the palette.
        draw_views();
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
    keep_voices();
    fill_faded(ramp, session.volume.gain(), clock.paused() || copies_awaited, audio_block.data(), samples,
               [this](int16_t* out, std::size_t n) {
                   if (audio)
                       audio->fill(out, n);
                   else
                       std::fill(out, out + n, int16_t{0});
               });
    return audio_block.data();
}
