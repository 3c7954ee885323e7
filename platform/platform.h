#pragma once
// The devices the core talks to. main() points these at one backend before the run.
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/run_phase.h"
#include "platform/sound_chip.h"
#include "platform/timer.h"

struct Platform {
    Display* display = nullptr;
    Console* console = nullptr;
    Keyboard* keyboard = nullptr;
    SoundChip* chip = nullptr;
    Timer* timer = nullptr;
    RunPhases* phases = nullptr;

    bool operator==(const Platform&) const = default;
};

extern Platform platform;

// Points the core at one backend for as long as this lives, and at nothing afterwards, so the core
// never reaches a backend that is gone. A backend attached later keeps the core when this one ends.
class PlatformAttachment {
public:
    template <typename Backend>
    explicit PlatformAttachment(Backend& backend)
        : devices_{&backend, &backend, &backend, &backend, &backend, &backend} {
        platform = devices_;
    }
    ~PlatformAttachment();
    PlatformAttachment(const PlatformAttachment&) = delete;
    PlatformAttachment& operator=(const PlatformAttachment&) = delete;

private:
    Platform devices_;
};
