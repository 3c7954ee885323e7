// The watcher's controls in the live window: pause, screenshots, volume, the help, the loop.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "backends/window/live_window.h"
#include "backends/window/overlay.h"
#include "backends/window/screenshot.h"
#include "backends/window/steady_time.h"
#include "formats/png_writer.h"

namespace {

// How long the volume's mark stays up after the last change.
constexpr uint64_t volume_mark_ns = 1'500'000'000;

}  // namespace

// Space and P pause, F12 and Print Screen take a screenshot, + and - set the volume and M mutes,
// F1 and H show the keys. True for a key taken here.
bool LiveBackend::key_for_the_watcher(const SDL_Keysym& key, bool repeat) {
    if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
    switch (key.sym) {
    case SDLK_SPACE:
    case SDLK_p:
        if (!repeat) toggle_pause();
        return true;
    case SDLK_F12:
    case SDLK_PRINTSCREEN:
        if (!repeat) shot_requested = true;
        // Paused or in text mode the screen stands still: it can be taken at once.
        if (shot_requested && (clock.paused() || mode == VgaMode::text)) take_screenshot();
        return true;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        volume.louder();
        volume_changed();
        return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        volume.softer();
        volume_changed();
        return true;
    case SDLK_m:
        if (!repeat) {
            volume.toggle_mute();
            volume_changed();
        }
        return true;
    case SDLK_LEFT: return ask_seek(-static_cast<int64_t>(seek_step_ms), false);
    case SDLK_RIGHT: return ask_seek(static_cast<int64_t>(seek_step_ms), false);
    case SDLK_HOME: return ask_seek(0, true);
    case SDLK_F1:
    case SDLK_h:
        if (!repeat) {
            help_shown = !help_shown;
            update_overlays();
        }
        return true;
    default: return false;
    }
}

void LiveBackend::toggle_pause() {
    const uint64_t now_ns = steady_now_ns();
    uint64_t ticks = 0;
    {
        std::lock_guard lock(gate.mutex);
        ticks = gate.ticks_heard;
    }
    text_since_ns += clock.toggle_pause(now_ns);
    if (audio) audio->set_paused(clock.paused());
    if (tick_thread) tick_thread->set_paused(clock.paused());
    if (clock.paused())
        stats.pause_began(now_ns, ticks);
    else
        stats.pause_ended(now_ns, ticks);
    update_overlays();
}

void LiveBackend::wait_while_paused() {
    while (clock.paused() && !quitting) {
        expire_marks(steady_now_ns());
        push_if_due();
        wait_for_events_until_ns(idle_deadline_ns(steady_now_ns()));
        seek_if_asked();
    }
    // The window closed while paused: the sound must not stay silent for the orderly end.
    if (clock.paused() && quitting) toggle_pause();
}

void LiveBackend::take_screenshot() {
    shot_requested = false;
    std::vector<uint8_t> png;
    std::string error;
    bool encoded = false;
    if (mode == VgaMode::graphics) {
        encoded = encode_indexed_png(vram.data(), dac.data(), png, error);
    } else {
        // As the record draws credits.png: indexed, with the shape it had on the screen.
        const TextPicture picture = draw_text_picture(text, font, clock.blink.cursor_on(), clock.blink.blink_on());
        encoded = encode_text_picture_png(picture, png, error);
    }
    const std::string path = encoded ? save_screenshot(options.shots_dir, next_shot, png, error) : "";
    if (path.empty())
        std::fprintf(stderr, "brindlex: no screenshot: %s\n", error.c_str());
    else
        std::fprintf(stderr, "brindlex: screenshot %s\n", path.c_str());
}

void LiveBackend::volume_changed() {
    if (audio) audio->set_gain(volume.gain());
    volume_mark_until_ns = steady_now_ns() + volume_mark_ns;
    update_overlays();
}

void LiveBackend::update_overlays() {
    std::vector<std::string> mark;
    if (clock.paused()) mark.push_back("paused");
    if (volume_mark_until_ns) mark.push_back(audio ? volume.label() : volume.label() + " (no sound)");
    if (seek_mark_until_ns && outline_ready)
        for (const std::string& line : timeline_lines()) mark.push_back(line);
    video->set_overlays(render_overlay(mark, font), help_shown ? render_overlay(help_lines(), font) : OverlayImage{});
    dirty = true;
}

void LiveBackend::expire_marks(uint64_t now_ns) {
    if (volume_mark_until_ns && now_ns >= volume_mark_until_ns) {
        volume_mark_until_ns = 0;
        update_overlays();
    }
    if (seek_mark_until_ns && now_ns >= seek_mark_until_ns) {
        seek_mark_until_ns = 0;
        update_overlays();
    }
}

// The credits have had their wait and the notes their tail: the demo starts over on the same window.
void LiveBackend::start_another_run() {
    ++round;
    // The frames of the new run are paced afresh; the wait for the tail is no late frame.
    clock.pacer.started = false;
    stats.between_runs_ns += steady_now_ns() - stats.last_present_ns;
    escape_in_credits = false;
    keyboard.unread_press = 0;
    round_time_of_day.reset();
    run_presents = 0;
}
