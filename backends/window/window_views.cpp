// The views of the machine in the window: one at a time, over the picture or beside it, drawn anew
// whenever what it shows changes (every present while a scene's view is open, the step and the chip
// as they are heard, the entry under the pointer).
#include <algorithm>
#include <string>
#include <vector>

#include "backends/viewer/viewer_views.h"
#include "backends/window/overlay.h"
#include "backends/window/steady_time.h"
#include "backends/window/window_backend.h"
#include "views/views.h"

namespace {

// The tracker's rows shown at once: the heading and about two seconds of the song each way.
constexpr int tracker_rows = 40;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return lines;
}

// The picture on top, as --look writes it, and the lines below it.
OverlayImage picture_with_lines(const RgbImage& picture, const std::vector<std::string>& lines,
                                const ConsoleFont& font) {
    const OverlayImage text = render_overlay(lines, font);
    OverlayImage image;
    image.w = std::max(picture.width, text.w);
    image.h = picture.height + text.h;
    image.argb.assign(static_cast<std::size_t>(image.w) * static_cast<std::size_t>(image.h), 0xFF000000u);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.at(x, y);
            image.argb[static_cast<std::size_t>(y * image.w + x)] =
                0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        }
    for (int y = 0; y < text.h; ++y)
        std::copy_n(&text.argb[static_cast<std::size_t>(y * text.w)], text.w,
                    &image.argb[static_cast<std::size_t>((picture.height + y) * image.w)]);
    return image;
}

std::string title(MachineView view, const ViewerViews& views) {
    std::string line = std::string(machine_view_name(view));
    if (machine_view_is_picture(view) && views.has_scene())
        line += " at present " + std::to_string(views.scene().present);
    return line;
}

OverlayImage view_image(MachineView view, const ViewerViews& views, const ConsoleFont& font) {
    if (!machine_view_is_picture(view)) {
        std::vector<std::string> lines = {title(view, views), ""};
        const std::vector<std::string> body =
            lines_of(view == MachineView::chip ? chip_view(views.chip())
                                               : tracker_window(tracker_view(views.song()), tracker_rows));
        lines.insert(lines.end(), body.begin(), body.end());
        return render_overlay(lines, font);
    }
    if (!views.has_scene()) return render_overlay({title(view, views), "", "no frame drawn yet"}, font);
    const ScenePicture& scene = views.scene();
    switch (view) {
    case MachineView::palette: {
        const std::string entry = palette_entry_text(scene.dac, views.pointed());
        return picture_with_lines(palette_view(scene.dac),
                                  {title(view, views), entry.empty() ? "point at an entry" : entry}, font);
    }
    case MachineView::texture: return picture_with_lines(texture_view(scene), {title(view, views)}, font);
    case MachineView::depth:
        return picture_with_lines(depth_view(scene), {title(view, views), "nearer lighter; left plane, right plane"},
                                  font);
    case MachineView::mesh:
        return picture_with_lines(mesh_view(scene), {title(view, views), "yellow seen, blue hidden"}, font);
    default: return {};
    }
}

}  // namespace

// The sound heard moves the tracker and the chip on; without a sound device nothing lags.
void WindowBackend::hear_views() {
    if (!views.any_open()) return;
    if (!audio) {
        views.hear_as_rendered();
        return;
    }
    audio->keep_voices(views.wants_chip());
    ChipPicture chip;
    const uint64_t sample = audio->heard(steady_now_ns(), views.wants_chip() ? &chip : nullptr);
    views.hear(sample);
    if (views.wants_chip()) views.hear_chip(chip);
}

void WindowBackend::update_view() {
    hear_views();
    if (views.changes() == view_changes_drawn) return;
    view_changes_drawn = views.changes();
    const std::optional<MachineView> shown = views.shown();
    video->set_view(shown ? view_image(*shown, views, font) : OverlayImage{});
    dirty = true;
}

void WindowBackend::point_at(int x, int y) {
    int view_x = 0, view_y = 0;
    const bool on_palette = views.shown() == MachineView::palette && video->point_on_view(x, y, view_x, view_y);
    views.point_at(on_palette ? palette_entry_at(view_x, view_y, 16 * palette_swatch, 16 * palette_swatch) : -1);
    update_view();
    push_if_due();
}
