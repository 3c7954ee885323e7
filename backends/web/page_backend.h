#pragma once
// The page's backend, for its parts: the devices and the frames (web_backend.cpp), the viewer's
// controls (web_controls.cpp) and seeking (web_seek.cpp).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/viewer/screenshot.h"
#include "backends/viewer/viewer_help.h"
#include "backends/viewer/viewer_keys.h"
#include "backends/viewer/viewer_session.h"
#include "backends/viewer/viewer_views.h"
#include "backends/viewer/volume.h"
#include "backends/web/key_codes.h"
#include "backends/web/web_backend.h"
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

inline uint64_t now_ns() { return static_cast<uint64_t>(emscripten_get_now() * 1e6); }

// Unpaced, the page gets its turn this often, to take input and draw the picture and the timeline.
// Each turn lets the browser paint, composite and compile on the run's core: every 1/10 s rather than
// 1/60 s the run is 3 to 5 % faster on one core (bench/README.md), and a key still answers within 0.1 s.
constexpr uint64_t unpaced_turn_ns = nanoseconds_per_second / 10;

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

struct WebBackend final : VgaAdapter, Keyboard, SoundChip, Timer, RunPhases, SeekSteps {
    explicit WebBackend(const WebOptions& options);
    ~WebBackend() override;

    // The demo from its start (or the moment asked for), and again from each moment a seek asks for.
    int run_with_seeks(int (*demo)(), std::optional<Moment> from);
    // Over, the page can still go to a moment: waits for one; false if there is no seeking.
    std::optional<Moment> wait_for_seek();
    std::optional<Moment> start_moment() const;
    // From the page: the run goes to `ms` (clamped to the run) at the core's next call.
    void ask_seek(int64_t ms);
    void ask_step(int64_t presents);
    void ask_seek_by(int64_t step_ms) { ask_seek(static_cast<int64_t>(position_ms()) + step_ms); }

    // Until the page starts the run (the sound's choice is made then).
    void wait_for_start();
    void open();
    void attach() { attachment.emplace(*this); }
    // After the run: the notes keyed off by the stop ring out, and the page learns the end.
    void finish(int status);

    uint8_t read_scan_code() override { return session.read_port(keyboard); }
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
    // The views (web_views.cpp): one opened or closed from the page, the palette's entry under the
    // pointer, a tick the views hear.
    void toggle_view(MachineView view);
    std::string point_at_view(double x, double y, double w, double h);
    void tick_ran();

private:
    // A seek's steps in the page.
    int run_demo() override { return demo_(); }
    void before_seek() override;
    void at_moment(const Moment& moment, const SoughtMoment& at) override;
    bool seek_after_end() override { return false; }

    void seek_if_asked() const { session.seek_if_asked(); }
    void send_outline();
    // The timeline's position and the link to the moment.
    void send_position();
    // The run's chip at any sample, for the sound after a seek: made in the paced run's waits, and
    // by a seek beyond them as far as it goes.
    void make_chip_timeline();
    bool wants_chip() const {
        return !options.no_sound || (options.check && options.virtual_time) || views.wants_chip();
    }
    uint64_t position_ms() const;
    // Paced, what a wait leaves over goes to the chip's copies, so that later seeks find one near.
    void build_chip_copies(uint64_t until_ns);
    void wait_for_chip_copies(uint64_t sample);
    // Slices of the chip's copies until `until_ns` or until there are `needed`.
    void make_chip_copies(uint64_t until_ns, std::size_t needed);
    // How far the copies are, and a seek's wait for `needed` of them (0: none waits).
    void send_chip_copies(std::size_t needed) const;

    void vga_changed(VgaChange change) override;
    void show_frame();
    void service();
    void wait_until(uint64_t t);
    void yield_now();
    void show();
    void wait_while_paused();
    // What the open views show, handed to the page when it changed; nothing at all when none is open.
    void draw_views();
    void send_views_open();
    uint64_t heard_sample();
    bool heard_chip(uint64_t sample, ChipPicture& picture);
    void keep_voices();
    void views_sought(uint64_t sample);

    WebOptions options;
    std::vector<uint32_t> pixels;
    ConsoleFont font;
    bool dirty = true;

    ViewerSession session;
    ViewerClock& clock;
    KeyboardPort keyboard;
    int (*demo_)() = nullptr;
    double seek_started_ms = 0;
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
    GainRamp ramp{gain_ramp_samples};  // a change of volume and a pause fade as in the window

    // Seeking: the chip at any sample.
    std::unique_ptr<ChipTimeline<Opl2>> chip_timeline;
    bool copies_awaited = false;  // a seek waits for them: the sound before it fades out meanwhile
    double chip_render_ms = 0;    // the chip's own time for the copies made, what a seek's wait is held to
    double frame_on_screen = -1;  // the present that put the screen there; -1 for none
    std::optional<PlatformAttachment> attachment;

    // The views: what they were drawn from last, so that each is handed over only when it changed.
    ViewerViews views{options.views};
    uint64_t views_drawn = UINT64_MAX;  // views.changes() then
    uint32_t open_drawn = 0;
    uint64_t scene_drawn = UINT64_MAX, chip_drawn = UINT64_MAX;
    int step_drawn = -2, pointed_drawn = -2;
    // Without a sound stream, where its ticks would stand: the tracker's samples.
    TickedStream quiet_ticks{Opl2::sample_rate};
    uint64_t heard_still = 0;   // paused, the sample the sound stopped at
    KeptVoices kept_voices;     // at the start of each block the page took
    ChipPicture chip_at_still;  // made from the chip's timeline for a still sample, once each
};

constexpr uint64_t pause_poll_ms = 50;

// The one backend the page's callbacks reach.
extern WebBackend* backend_in_use;
