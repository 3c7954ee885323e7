#pragma once
// The views of the machine as the window and the page show them: which are open, the pictures of the
// moment on show, the song's step heard and the palette entry under the pointer. The pictures come
// from the core through MachineViews (views/machine_views.h), which main() hands over; the backend
// tells this what the machine does, and draws what views/views.h makes of the pictures.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backends/viewer/viewer_keys.h"
#include "machine/vga_memory.h"
#include "views/core_picture.h"
#include "views/heard_song.h"
#include "views/machine_views.h"

enum class MachineView : uint8_t { palette, texture, depth, mesh, chip, tracker };
constexpr int machine_view_count = 6;
constexpr std::array<MachineView, machine_view_count> machine_views = {MachineView::palette, MachineView::texture,
                                                                       MachineView::depth,   MachineView::mesh,
                                                                       MachineView::chip,    MachineView::tracker};
// "palette", "texture", ...: the view's name in the help, the page and its files.
const char* machine_view_name(MachineView view);
// The view a key opens (1 to 6, in the order above), if it is one.
std::optional<MachineView> machine_view_of(ViewerAction action);
// The view's own picture (the palette's, the texture's, the depth planes', the mesh's); the chip and
// the tracker are text.
bool machine_view_is_picture(MachineView view);

// The palette entry at (x, y) of a palette picture drawn w x h, its 16 x 16 swatches stretched to fill
// it; -1 outside it.
int palette_entry_at(int x, int y, int w, int h);
// "entry 37: r 63 g 12 b 0", the DAC's own 6-bit values.
std::string palette_entry_text(const Dac& dac, int entry);

// A view's text as the lines a viewer draws, without their line ends.
std::vector<std::string> text_lines(const std::string& text);
// The tracker's rows about the one heard, as many as `rows`: the song's text (tracker_view) cut to fit.
std::string tracker_window(const std::string& tracker, int rows);

class ViewerViews {
public:
    // None can open without the core's pictures.
    explicit ViewerViews(MachineViews* source) : source_(source) {}

    bool available() const { return source_ != nullptr; }
    // Alone: the others close (the window shows one at a time); otherwise several stay open (the page).
    void toggle(MachineView view, bool alone);
    void close_all();
    bool is_open(MachineView view) const { return (open_ >> static_cast<int>(view)) & 1u; }
    bool any_open() const { return open_ != 0; }
    // The one open when at most one is, for the window.
    std::optional<MachineView> shown() const;
    bool wants_scene() const;
    bool wants_chip() const { return is_open(MachineView::chip); }
    bool wants_song() const { return is_open(MachineView::tracker); }

    // Inside the core's call at every present: the picture taken only while a view of the scenes is open,
    // or when one opens before the core has left the call (paused on the frame).
    void at_present(uint64_t present, const Vram& shown, const Dac& dac);
    void left_present() { in_present_ = false; }
    // The core stands where a seek put it.
    void sought();
    bool has_scene() const { return has_scene_; }
    const ScenePicture& scene() const { return scene_; }

    // The song: ticks noted from the sound's own thread (at the sample each ran at), and the step
    // heard at the sample the listener hears.
    void note_tick(uint64_t sample);
    void hear(uint64_t sample);
    // With no sound device, what the core has rendered is what there is.
    void hear_as_rendered();
    const SongPicture& song() const { return song_; }
    // The chip as it sounds at the sample heard.
    void hear_chip(const ChipPicture& chip);
    const ChipPicture& chip() const { return chip_; }

    // The pointer over the palette's picture: the entry under it, -1 for none.
    void point_at(int entry);
    int pointed() const { return pointed_; }

    // Moves on whenever what a view shows may have changed: the backend redraws only then.
    uint64_t changes() const { return changes_; }

private:
    void take_scene();

    MachineViews* source_;
    uint32_t open_ = 0;
    // The present the core stands in, while it does.
    bool in_present_ = false;
    uint64_t present_ = 0;
    const Vram* shown_ = nullptr;
    const Dac* dac_ = nullptr;
    ScenePicture scene_;
    bool has_scene_ = false;
    SongPicture song_;
    bool song_loaded_ = false;
    ChipPicture chip_;
    int pointed_ = -1;
    uint64_t changes_ = 0;
    // Written on the sound's thread, read on the main one.
    mutable std::mutex heard_mutex_;
    HeardSteps heard_{64};
    uint64_t rendered_ = 0;  // a count standing in for the sample without a device
};

// The chip's channels at the start of each of the last blocks a sound device took: the device plays a
// block behind what is rendered, so the chip heard is the one kept at the latest start not after the
// sample heard. Not locked: the window keeps it under its stream's lock.
class KeptVoices {
public:
    static constexpr std::size_t blocks = 16;
    void keep(const Opl2& chip, uint64_t sample);
    // Those kept at the latest sample at or before `sample`, or nullptr when none is.
    const ChipPicture* heard_at(uint64_t sample) const;
    // After a jump: what was kept is of another time.
    void forget();

private:
    static constexpr uint64_t none = UINT64_MAX;
    std::array<ChipPicture, blocks> kept_ = [] {
        std::array<ChipPicture, blocks> all{};
        for (ChipPicture& picture : all) picture.sample = none;
        return all;
    }();
    std::size_t next_ = 0;
};

// Where a live sound device is heard: the sound is rendered a buffer at a time ahead of the device,
// which plays each buffer once the one before it has played out. Filled at `filled_ns` from sample
// `filled_from` on, it is heard `lead` samples behind that, moving on at the rate until it reaches
// `filled_from`; a stream standing still (paused, or just put at a moment) is heard where it stands.
struct HeardClock {
    uint64_t filled_from = 0;
    uint64_t filled_ns = 0;
    uint64_t lead = 0;
    uint64_t rate = 0;
    bool moving = false;
};
uint64_t heard_sample(const HeardClock& clock, uint64_t now_ns);
