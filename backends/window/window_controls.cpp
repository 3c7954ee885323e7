// The watcher's controls in the window: pause, screenshots, volume, the help, the loop, on the viewer
// session the page has too; which key does what, the volume's fade, the screenshot's bytes and the
// help's lines are the page's as well.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "backends/viewer/screenshot.h"
#include "backends/viewer/viewer_keys.h"
#include "backends/window/overlay.h"
#include "backends/window/steady_time.h"
#include "backends/window/window_backend.h"
#include "platform/printable.h"
#include "views/view_files.h"

namespace {

// SDL's key codes are what a key types on the desktop's layout, so + is found wherever it is.
ViewerKeyPress viewer_key_of(const SDL_Keysym& key) {
    ViewerKeyPress press;
    press.alt = (key.mod & KMOD_ALT) != 0;
    press.ctrl_or_meta = (key.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    press.shift = (key.mod & KMOD_SHIFT) != 0;
    switch (key.sym) {
    case SDLK_SPACE: press.key = ViewerKey::space; break;
    case SDLK_p: press.key = ViewerKey::p; break;
    case SDLK_PLUS: press.key = ViewerKey::plus; break;
    case SDLK_EQUALS: press.key = ViewerKey::equals; break;
    case SDLK_KP_PLUS: press.key = ViewerKey::keypad_plus; break;
    case SDLK_MINUS: press.key = ViewerKey::minus; break;
    case SDLK_KP_MINUS: press.key = ViewerKey::keypad_minus; break;
    case SDLK_m: press.key = ViewerKey::m; break;
    case SDLK_F1: press.key = ViewerKey::f1; break;
    case SDLK_h: press.key = ViewerKey::h; break;
    case SDLK_F11: press.key = ViewerKey::f11; break;
    case SDLK_F12: press.key = ViewerKey::f12; break;
    case SDLK_PRINTSCREEN: press.key = ViewerKey::print_screen; break;
    case SDLK_RETURN: press.key = ViewerKey::enter; break;
    case SDLK_LEFT: press.key = ViewerKey::left; break;
    case SDLK_RIGHT: press.key = ViewerKey::right; break;
    case SDLK_HOME: press.key = ViewerKey::home; break;
    case SDLK_PERIOD: press.key = ViewerKey::period; break;
    case SDLK_COMMA: press.key = ViewerKey::comma; break;
    case SDLK_1: press.key = ViewerKey::digit_1; break;
    case SDLK_2: press.key = ViewerKey::digit_2; break;
    case SDLK_3: press.key = ViewerKey::digit_3; break;
    case SDLK_4: press.key = ViewerKey::digit_4; break;
    case SDLK_5: press.key = ViewerKey::digit_5; break;
    case SDLK_6: press.key = ViewerKey::digit_6; break;
    default: break;
    }
    return press;
}

}  // namespace

// True for a key taken here.
bool WindowBackend::key_for_the_watcher(const SDL_Keysym& key, bool repeat) {
    const ViewerAction action = viewer_action(viewer_key_of(key));
    if (action == ViewerAction::none) return false;
    if (repeat && !acts_on_repeat(action)) return action != ViewerAction::fullscreen;
    return act(action);
}

// False where the key is still the demo's: fullscreen's keys, as they always were, and a seek where
// there is none to be had.
bool WindowBackend::act(ViewerAction action) {
    switch (action) {
    case ViewerAction::none: return false;
    case ViewerAction::pause: toggle_pause(); break;
    case ViewerAction::screenshot:
        if (session.ask_screenshot(mode == VgaMode::text)) take_screenshot();
        break;
    case ViewerAction::volume_up:
        session.volume.louder();
        volume_changed();
        break;
    case ViewerAction::volume_down:
        session.volume.softer();
        volume_changed();
        break;
    case ViewerAction::mute:
        session.volume.toggle_mute();
        volume_changed();
        break;
    case ViewerAction::help:
        session.toggle_help();
        update_overlays();
        break;
    case ViewerAction::fullscreen:
        video->toggle_fullscreen();
        dirty = true;
        return false;
    case ViewerAction::seek_back: return ask_seek(-static_cast<int64_t>(seek_step_ms), false);
    case ViewerAction::seek_forward: return ask_seek(static_cast<int64_t>(seek_step_ms), false);
    case ViewerAction::seek_start: return ask_seek(0, true);
    case ViewerAction::step_back:
    case ViewerAction::step_forward:
    case ViewerAction::step_back_far:
    case ViewerAction::step_forward_far: return ask_step(step_presents(action));
    case ViewerAction::view_palette:
    case ViewerAction::view_texture:
    case ViewerAction::view_depth:
    case ViewerAction::view_mesh:
    case ViewerAction::view_chip:
    case ViewerAction::view_tracker:
        if (!views.available()) return false;
        toggle_view(*machine_view_of(action));
        break;
    }
    return true;
}

// One view at a time over the picture, or beside it.
void WindowBackend::toggle_view(MachineView view) {
    views.toggle(view, true);
    if (views.pointed() >= 0 && views.shown() != MachineView::palette) views.point_at(-1);
    update_view();
}

void WindowBackend::toggle_pause() {
    const uint64_t now_ns = steady_now_ns();
    uint64_t ticks = 0;
    {
        std::lock_guard lock(gate.mutex);
        ticks = gate.ticks_heard;
    }
    session.toggle_pause(now_ns);
    if (audio) audio->set_paused(clock.paused());
    if (tick_thread) tick_thread->set_paused(clock.paused());
    if (clock.paused())
        stats.pause_began(now_ns, ticks);
    else
        stats.pause_ended(now_ns, ticks);
    update_overlays();
}

void WindowBackend::wait_while_paused() {
    while (clock.paused() && !quitting) {
        expire_marks(steady_now_ns());
        push_if_due();
        wait_for_events_until_ns(idle_deadline_ns(steady_now_ns()));
        seek_if_asked();
    }
    // The window closed while paused: the sound must not stay silent for the orderly end.
    if (clock.paused() && quitting) toggle_pause();
}

void WindowBackend::take_screenshot() {
    int& next_shot = session.screenshot_taken();
    std::vector<uint8_t> png;
    std::string error;
    const bool encoded =
        encode_screenshot({.mode = mode, .vram = vram, .dac = dac, .text = text}, font, clock.blink, png, error);
    const std::string path = encoded ? save_screenshot(options.shots_dir, next_shot, png, error) : "";
    if (path.empty()) {
        std::fprintf(stderr, "brindlex: no screenshot: %s\n", printable(error).c_str());
        return;
    }
    std::fprintf(stderr, "brindlex: screenshot %s\n", printable(path).c_str());
    save_view_beside(path);
}

// The view on show goes beside the screenshot, as --look writes it for the moment.
void WindowBackend::save_view_beside(const std::string& shot) {
    const std::optional<MachineView> shown = views.shown();
    if (!shown) return;
    std::vector<ViewFile> files;
    std::string error;
    const std::string name =
        std::string(machine_view_name(*shown)) + (machine_view_is_picture(*shown) ? ".png" : ".txt");
    if (*shown == MachineView::chip) files.push_back(chip_file(views.chip()));
    if (*shown == MachineView::tracker) files.push_back(tracker_file(views.song()));
    if (machine_view_is_picture(*shown) && views.has_scene() && !encode_scene_files(views.scene(), files, error)) {
        std::fprintf(stderr, "brindlex: no %s beside the screenshot: %s\n", name.c_str(), printable(error).c_str());
        return;
    }
    for (const ViewFile& file : files) {
        if (file.name != name) continue;
        const std::string path = save_beside_screenshot(shot, name, file.bytes, error);
        if (path.empty())
            std::fprintf(stderr, "brindlex: no %s beside the screenshot: %s\n", name.c_str(), printable(error).c_str());
        else
            std::fprintf(stderr, "brindlex: view %s\n", printable(path).c_str());
    }
}

void WindowBackend::volume_changed() {
    if (audio) audio->set_gain(session.volume.gain());
    session.volume_changed(steady_now_ns());
    update_overlays();
}

// Drawn again only when a line changed: the timeline's time does at most every tenth of a second.
void WindowBackend::update_overlays() {
    std::vector<std::string> marks = session.mark_lines(steady_now_ns(), audio != nullptr);
    if (marks == marks_drawn && session.help_shown() == help_drawn) return;
    marks_drawn = std::move(marks);
    help_drawn = session.help_shown();
    video->set_overlays(render_overlay(marks_drawn, font),
                        help_drawn ? render_overlay(help_lines(), font) : OverlayImage{});
    dirty = true;
}

void WindowBackend::expire_marks(uint64_t now_ns) {
    if (session.expire_marks(now_ns)) update_overlays();
}

// The credits have had their wait and the notes their tail: the demo starts over on the same window.
void WindowBackend::start_another_run() {
    ++round;
    // The frames of the new run are paced afresh; the wait for the tail is no late frame.
    clock.pacer.started = false;
    stats.between_runs_ns += steady_now_ns() - stats.last_present_ns;
    escape_in_credits = false;
    keyboard.unread_press = 0;
    round_time_of_day.reset();
    session.run_began();
}
