// The views of the machine in the page's panel: several open at once, each handed to the page as a
// picture or a text whenever what it shows changed, following the run, every step and the sound
// heard. With none open, nothing here runs but a test of a bit mask.
#include "backends/web/page_backend.h"
#include "backends/web/page_calls.h"
#include "views/views.h"

namespace {

std::string open_names(const ViewerViews& views) {
    std::string names;
    for (const MachineView view : machine_views)
        if (views.is_open(view)) names += std::string(names.empty() ? "" : " ") + machine_view_name(view);
    return names;
}

uint32_t open_mask(const ViewerViews& views) {
    uint32_t mask = 0;
    for (const MachineView view : machine_views)
        if (views.is_open(view)) mask |= 1u << static_cast<int>(view);
    return mask;
}

}  // namespace

void WebBackend::toggle_view(MachineView view) {
    if (!views.available()) return;
    views.toggle(view, false);
    // The chip between the writes is the timeline's; without a sound stream there is none until asked.
    if (!chip_timeline) make_chip_timeline();
    send_views_open();
    draw_views();
}

void WebBackend::send_views_open() { page_views_open(open_names(views).c_str()); }

std::string WebBackend::point_at_view(double x, double y, double w, double h) {
    const int entry =
        palette_entry_at(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    views.point_at(entry);
    return views.has_scene() ? palette_entry_text(views.scene().dac, entry) : "";
}

void WebBackend::tick_ran() {
    if (!views.available() || audio) return;
    // The ticks of the page's clock stand where a stream's would.
    quiet_ticks.position = quiet_ticks.next_tick_position();
    ++quiet_ticks.next_tick;
    views.note_tick(quiet_ticks.position);
}

void WebBackend::views_sought(uint64_t sample) {
    if (!views.available()) return;
    quiet_ticks.jump_to(sample);
    heard_still = sample;
    kept_voices.forget();
    chip_at_still.sample = UINT64_MAX;
    views.sought();
}

// The sound heard: a stream's position less what the page has queued ahead of the device; still where
// it stopped. Without a stream, where the clock stands.
uint64_t WebBackend::heard_sample() {
    if (options.virtual_time) return sample_at(virtual_clock, virtual_clock.now);
    if (!audio) return quiet_ticks.position;
    if (clock.paused() || copies_awaited) return heard_still;
    const double lead = page_sound_lead();
    const uint64_t position = audio->stream.position;
    const uint64_t behind = lead > 0 ? static_cast<uint64_t>(lead) : 0;
    heard_still = position > behind ? position - behind : 0;
    return heard_still;
}

void WebBackend::keep_voices() {
    if (!audio || !views.wants_chip()) return;
    kept_voices.keep(chip->chip, audio->stream.position);
}

// Playing, the chip as it stood at the start of the block being heard; still, the timeline's chip
// exactly at the sample, as --look makes it. False while there is nothing to show yet.
bool WebBackend::heard_chip(uint64_t sample, ChipPicture& picture) {
    const bool still = !audio || clock.paused() || copies_awaited;
    if (!still) {
        const ChipPicture* kept = kept_voices.heard_at(sample);
        if (!kept) return false;
        picture = *kept;
        picture.sample = sample;
        return true;
    }
    if (!chip_timeline) return false;
    if (chip_at_still.sample != sample) {
        // Running without sound, only where the copies have come; paused, wherever it is.
        if (!clock.paused() && chip_timeline->copies() < chip_timeline->copies_through(sample)) return false;
        chip_at_still = chip_picture(chip_timeline->heard_at(sample), sample);
    }
    picture = chip_at_still;
    return true;
}

void WebBackend::draw_views() {
    if (!views.any_open()) return;
    const uint64_t sample = heard_sample();
    if (views.wants_song()) views.hear(sample);
    ChipPicture chip_heard;
    if (views.wants_chip() && heard_chip(sample, chip_heard)) views.hear_chip(chip_heard);
    if (views.changes() == views_drawn) return;
    views_drawn = views.changes();
    const uint32_t open = open_mask(views);
    const uint32_t opened = open & ~open_drawn;
    open_drawn = open;
    const auto newly = [&](MachineView view) { return (opened >> static_cast<int>(view)) & 1u; };

    if (views.wants_scene() && views.has_scene()) {
        const ScenePicture& scene = views.scene();
        const bool new_scene = scene.present != scene_drawn;
        scene_drawn = scene.present;
        const auto hand = [&](MachineView view, const RgbImage& image, const std::string& caption) {
            page_view_picture(machine_view_name(view), image.rgb.data(), image.width, image.height, caption.c_str(),
                              static_cast<double>(scene.present));
        };
        if (views.is_open(MachineView::palette) &&
            (new_scene || newly(MachineView::palette) || views.pointed() != pointed_drawn)) {
            pointed_drawn = views.pointed();
            hand(MachineView::palette, palette_view(scene.dac), palette_entry_text(scene.dac, views.pointed()));
        }
        if (views.is_open(MachineView::texture) && (new_scene || newly(MachineView::texture)))
            hand(MachineView::texture, texture_view(scene), "");
        if (views.is_open(MachineView::depth) && (new_scene || newly(MachineView::depth)))
            hand(MachineView::depth, depth_view(scene), "");
        if (views.is_open(MachineView::mesh) && (new_scene || newly(MachineView::mesh)))
            hand(MachineView::mesh, mesh_view(scene), mesh_caption(scene));
    }
    if (views.is_open(MachineView::chip) && (views.chip().sample != chip_drawn || newly(MachineView::chip))) {
        chip_drawn = views.chip().sample;
        page_view_text(machine_view_name(MachineView::chip), chip_view(views.chip()).c_str());
    }
    if (views.is_open(MachineView::tracker) && (views.song().heard_step != step_drawn || newly(MachineView::tracker))) {
        step_drawn = views.song().heard_step;
        page_view_text(machine_view_name(MachineView::tracker), tracker_view(views.song()).c_str());
    }
}

// The page's calls for the views, exported as program_calls.h lists them.
extern "C" {

const char* web_view_names() {
    static const std::string names = [] {
        std::string joined;
        for (const MachineView view : machine_views)
            joined += std::string(joined.empty() ? "" : " ") + machine_view_name(view);
        return joined;
    }();
    return names.c_str();
}

void web_toggle_view(int view) {
    if (backend_in_use && view >= 0 && view < machine_view_count)
        backend_in_use->toggle_view(machine_views[static_cast<std::size_t>(view)]);
}

const char* web_view_point(double x, double y, double w, double h) {
    static std::string text;
    text = backend_in_use ? backend_in_use->point_at_view(x, y, w, h) : "";
    return text.c_str();
}

}  // extern "C"
