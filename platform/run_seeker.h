#pragma once
// What a backend needs of the core to go to any moment of a run, the device interfaces' counterpart
// the other way: main() makes one from the core (run/seek_engine.h) and hands it over, so the
// backend never sees the core itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/moment.h"
#include "platform/sound_chip.h"
#include "platform/timer.h"

// A whole run with no key pressed, as a record has it.
struct RunOutline {
    uint64_t fps = 70;
    // Where each phase begins, in virtual clock units: the intro at 0, the main scene with the music,
    // the credits with the text screen, the release when the credits wait ends; and the end, one
    // second of release later.
    uint64_t main_scene_time = 0, credits_time = 0, release_time = 0, end_time = 0;
    uint64_t presents = 0;
    uint64_t end_sample = 0;
    std::vector<SampledWrite> writes;  // every write to the chip, in order

    double seconds(uint64_t time) const { return static_cast<double>(time) / static_cast<double>(pit_input_hz * fps); }
};

// Where a seek left the core: between two of its calls to the platform, as an unbroken run stands at
// the moment.
struct SoughtMoment {
    uint64_t presents = 0;  // made so far; the last is on the screen
    uint64_t now = 0;       // the virtual clock
    uint64_t next_tick = 1;
    std::size_t writes_heard = 0;  // of the outline's writes, those made so far
    bool from_start = false;       // nothing has run yet
};

struct RunSeeker {
    virtual ~RunSeeker() = default;
    // The seed's time of day of the run sought in; a new one makes the run anew.
    virtual void use_time_of_day(uint32_t seconds) = 0;
    // The run once, headless, the first time it is asked for; then kept.
    virtual const RunOutline& outline() = 0;
    // Puts the core at the moment (the platform attached is the seeker's own while it does).
    virtual SoughtMoment seek(const Moment& moment) = 0;
    // The rest of the run from the moment sought, on the platform attached now; the exit status.
    // The backend gives its chip the state at the moment first (machine/chip_timeline.h).
    virtual int resume() = 0;
};
