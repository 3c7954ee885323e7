/*
 * Which views are open is a set of bits, and the pictures they draw from are fetched from the core
 * only when an open view needs them. at_present() notes the present the core stands in, and
 * toggle() can still take its scene until left_present() or sought(). For the tracker, note_tick()
 * records song positions on the sound's thread and hear() looks up the step for the sample being
 * heard. What alters a view also moves changes_ on, which is the backend's cue to redraw.
 */
#include "backends/viewer/viewer_views.h"

#include <cctype>
#include <cstdio>
#include <vector>

const char* machine_view_name(MachineView view) {
    switch (view) {
    case MachineView::palette: return "palette";
    case MachineView::texture: return "texture";
    case MachineView::depth: return "depth";
    case MachineView::mesh: return "mesh";
    case MachineView::chip: return "chip";
    case MachineView::tracker: return "tracker";
    }
    return "?";
}

std::optional<MachineView> machine_view_of(ViewerAction action) {
    switch (action) {
    case ViewerAction::view_palette: return MachineView::palette;
    case ViewerAction::view_texture: return MachineView::texture;
    case ViewerAction::view_depth: return MachineView::depth;
    case ViewerAction::view_mesh: return MachineView::mesh;
    case ViewerAction::view_chip: return MachineView::chip;
    case ViewerAction::view_tracker: return MachineView::tracker;
    default: return std::nullopt;
    }
}

bool machine_view_is_picture(MachineView view) { return view != MachineView::chip && view != MachineView::tracker; }

// At 320 x 200, the point (100, 50) is in column 100 * 16 / 320 = 5 and row 50 * 16 / 200 = 4, so
// entry 69.
int palette_entry_at(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return -1;
    constexpr int side = 16;
    const auto column = static_cast<int>(static_cast<int64_t>(x) * side / w);
    const auto row = static_cast<int>(static_cast<int64_t>(y) * side / h);
    return side * row + column;
}

std::string palette_entry_text(const Dac& dac, int entry) {
    if (entry < 0 || entry >= dac_entries) return "";
    const auto i = static_cast<std::size_t>(3 * entry);
    char text[48];
    std::snprintf(text, sizeof text, "entry %d: r %d g %d b %d", entry, dac[i], dac[i + 1], dac[i + 2]);
    return text;
}

// A line end closes a line and opens none after it: "a\n\nb\n" gives "a", "" and "b", and an empty
// text gives no lines.
std::vector<std::string> text_lines(const std::string& text) {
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

std::string tracker_window(const std::string& tracker, int rows) {
    const std::vector<std::string> lines = text_lines(tracker);
    // The rows are those numbered after their two-character mark; the heading is above them.
    const auto is_row = [](const std::string& line) {
        // The length is tested first, so that line[5] exists.
        return line.size() >= 6 && std::isdigit(static_cast<unsigned char>(line[3])) &&
               std::isdigit(static_cast<unsigned char>(line[4])) && std::isdigit(static_cast<unsigned char>(line[5]));
    };
    std::size_t first_row = 0;
    while (first_row < lines.size() && !is_row(lines[first_row])) ++first_row;
    // The last marked row wins; with none marked, the window begins at the first row.
    std::size_t heard = first_row;
    for (std::size_t i = first_row; i < lines.size(); ++i)
        if (lines[i].rfind("> ", 0) == 0) heard = i;
    std::string out;
    for (std::size_t i = 0; i < first_row; ++i) out += lines[i] + "\n";
    // At least one row is shown, even where the heading alone fills `rows`.
    const auto body =
        static_cast<std::size_t>(rows > static_cast<int>(first_row) ? rows - static_cast<int>(first_row) : 1);
    const std::size_t count = lines.size() - first_row;
    // With 2 heading lines, 64 rows and `rows` 12, body is 10: a heard line at index 30 gives 25
    // to 34, and one at 64 is held back to 56 to 65. The sizes are unsigned, so each subtraction
    // is made only where it cannot wrap.
    std::size_t start = heard >= first_row + body / 2 ? heard - body / 2 : first_row;
    if (count > body && start > lines.size() - body) start = lines.size() - body;
    if (count <= body) start = first_row;
    for (std::size_t i = start; i < lines.size() && i < start + body; ++i) out += lines[i] + "\n";
    return out;
}

void ViewerViews::toggle(MachineView view, bool alone) {
    if (!source_) return;
    const uint32_t bit = 1u << static_cast<int>(view);
    // Alone, the mask drops the other views and the xor flips this one, so asking for the view
    // already open closes it.
    open_ = alone ? (open_ & bit) ^ bit : open_ ^ bit;
    // The frame on show, for a view opened on it (a frame's number is its picture); otherwise the next
    // present's.
    if (wants_scene() && in_present_ && (!has_scene_ || scene_.present != present_)) take_scene();
    // The song's steps are fetched once, at the tracker's first opening, and kept.
    if (wants_song() && !song_loaded_) {
        source_->take_song_steps(song_);
        song_loaded_ = true;
    }
    ++changes_;
}

// The pictures stay, so a view reopened on the same present needs no new scene.
void ViewerViews::close_all() {
    open_ = 0;
    ++changes_;
}

std::optional<MachineView> ViewerViews::shown() const {
    for (const MachineView view : machine_views)
        if (is_open(view)) return view;
    return std::nullopt;
}

bool ViewerViews::wants_scene() const {
    for (const MachineView view : machine_views)
        if (is_open(view) && machine_view_is_picture(view)) return true;
    return false;
}

// The screen and the DAC are kept by address, not copied, so they may be read only while
// in_present_ holds.
void ViewerViews::at_present(uint64_t present, const Vram& shown_screen, const Dac& dac) {
    if (!source_) return;
    source_->presented();
    in_present_ = true;
    present_ = present;
    shown_ = &shown_screen;
    dac_ = &dac;
    if (wants_scene()) take_scene();
}

void ViewerViews::take_scene() {
    source_->take_scene(scene_, present_, *shown_, *dac_);
    has_scene_ = true;
    ++changes_;
}

void ViewerViews::sought() {
    if (!source_) return;
    in_present_ = false;
    source_->sought();
    const uint16_t position = source_->song_position();
    // Two bytes a step from 0, back to 0 after the last: a seek to the last step's sound shows none.
    const std::lock_guard lock(heard_mutex_);
    heard_.restart(position, position == 0 ? -1 : step_of_song_position(position));
}

// Runs on the sound's thread, so it touches only heard_, under the lock; song_ and changes_ are
// left to hear().
void ViewerViews::note_tick(uint64_t sample) {
    if (!source_) return;
    const std::lock_guard lock(heard_mutex_);
    heard_.ticked(sample, source_->song_position());
}

void ViewerViews::hear(uint64_t sample) {
    int step = -1;
    {
        const std::lock_guard lock(heard_mutex_);
        step = heard_.heard_at(sample);
    }
    if (step == song_.heard_step) return;
    song_.heard_step = step;
    ++changes_;
}

// Each call counts as one sample, noted and heard at once.
void ViewerViews::hear_as_rendered() {
    note_tick(++rendered_);
    hear(rendered_);
}

void ViewerViews::hear_chip(const ChipPicture& chip) {
    if (chip.sample == chip_.sample && chip.voices == chip_.voices) return;
    chip_ = chip;
    ++changes_;
}

void ViewerViews::point_at(int entry) {
    if (entry == pointed_) return;
    pointed_ = entry;
    ++changes_;
}

// Filled from 10000 with lead 1000 at rate 50000, it gives 9000 at the fill, 9500 after 10 ms, and
// 10000 from 20 ms on.
uint64_t heard_sample(const HeardClock& clock, uint64_t now_ns) {
    if (!clock.moving) return clock.filled_from;
    // Near the start the lead is cut to what exists, so the result cannot fall below 0.
    const uint64_t behind = clock.filled_from < clock.lead ? clock.filled_from : clock.lead;
    const uint64_t elapsed_ns = now_ns > clock.filled_ns ? now_ns - clock.filled_ns : 0;
    // Dividing down to microseconds first keeps the product well inside 64 bits.
    const uint64_t played = elapsed_ns / 1000 * clock.rate / 1'000'000;
    return clock.filled_from - behind + (played < behind ? played : behind);
}

// A ring: the seventeenth block overwrites the first.
void KeptVoices::keep(const Opl2& chip, uint64_t sample) {
    kept_[next_] = chip_picture(chip, sample);
    next_ = (next_ + 1) % blocks;
}

// Slots are not in sample order once the ring wraps, so all are compared. The pointer leads into
// the ring, and a later keep() may overwrite what it shows.
const ChipPicture* KeptVoices::heard_at(uint64_t sample) const {
    const ChipPicture* best = nullptr;
    for (const ChipPicture& kept : kept_)
        if (kept.sample != none && kept.sample <= sample && (!best || kept.sample > best->sample)) best = &kept;
    return best;
}

void KeptVoices::forget() {
    for (ChipPicture& kept : kept_) kept.sample = none;
}
