// The views of the machine in the window: one at a time, over the picture or beside it, drawn anew
// whenever what it shows changes (every present while a scene's view is open, the step and the chip
// as they are heard, the entry under the pointer).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "backends/viewer/viewer_views.h"
#include "backends/window/overlay.h"
#include "backends/window/steady_time.h"
#include "backends/window/window_backend.h"
#include "views/views.h"

namespace {

// The tracker's rows shown at once: the heading and about two seconds of the song each way.
constexpr int tracker_rows = 40;
constexpr uint32_t heard_row_argb = 0xF0284878u;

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

// The entry under the pointer framed, black inside white, so that it shows on any colour.
void frame_swatch(OverlayImage& image, int entry) {
    const int x0 = palette_swatch * (entry % 16), y0 = palette_swatch * (entry / 16);
    for (int i = 0; i < palette_swatch; ++i)
        for (const auto& [x, y] : {std::pair{x0 + i, y0}, std::pair{x0 + i, y0 + palette_swatch - 1},
                                   std::pair{x0, y0 + i}, std::pair{x0 + palette_swatch - 1, y0 + i}}) {
            image.argb[static_cast<std::size_t>(y * image.w + x)] = 0xFFFFFFFFu;
            const int ix = std::clamp(x, x0 + 1, x0 + palette_swatch - 2),
                      iy = std::clamp(y, y0 + 1, y0 + palette_swatch - 2);
            image.argb[static_cast<std::size_t>(iy * image.w + ix)] = 0xFF000000u;
        }
}

std::string title(MachineView view, const ViewerViews& views) {
    std::string line = std::string(machine_view_name(view));
    if (machine_view_is_picture(view) && views.has_scene())
        line += " at present " + std::to_string(views.scene().present);
    return line;
}

// The row heard lit behind its text, as a tracker's cursor bar.
void light_heard_row(OverlayImage& image, const std::vector<std::string>& lines, int line_height) {
    for (std::size_t row = 0; row < lines.size(); ++row) {
        if (lines[row].rfind("> ", 0) != 0) continue;
        const int y0 = overlay_padding + static_cast<int>(row) * line_height;
        for (int y = y0; y < y0 + line_height && y < image.h; ++y)
            for (int x = overlay_padding / 2; x < image.w - overlay_padding / 2; ++x) {
                uint32_t& dot = image.argb[static_cast<std::size_t>(y * image.w + x)];
                if (dot != overlay_text_argb) dot = heard_row_argb;
            }
    }
}

OverlayImage view_image(MachineView view, const ViewerViews& views, const ConsoleFont& font) {
    if (!machine_view_is_picture(view)) {
        std::vector<std::string> lines = {title(view, views), ""};
        const std::vector<std::string> body =
            text_lines(view == MachineView::chip ? chip_view(views.chip())
                                                 : tracker_window(tracker_view(views.song()), tracker_rows));
        lines.insert(lines.end(), body.begin(), body.end());
        OverlayImage image = render_overlay(lines, font);
        if (view == MachineView::tracker && !image.empty()) light_heard_row(image, lines, font.height);
        return image;
    }
    if (!views.has_scene()) return render_overlay({title(view, views), "", "no frame drawn yet"}, font);
    const ScenePicture& scene = views.scene();
    switch (view) {
    case MachineView::palette: {
        const std::string entry = palette_entry_text(scene.dac, views.pointed());
        OverlayImage image = picture_with_lines(
            palette_view(scene.dac), {title(view, views), entry.empty() ? "point at an entry" : entry}, font);
        if (views.pointed() >= 0) frame_swatch(image, views.pointed());
        return image;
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
