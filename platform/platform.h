#pragma once
// The devices the core talks to. main() points these at one backend before the run.
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/sound_chip.h"
#include "platform/timer.h"

struct Platform {
    Display* display = nullptr;
    Console* console = nullptr;
    Keyboard* keyboard = nullptr;
    SoundChip* chip = nullptr;
    Timer* timer = nullptr;
};

extern Platform platform;
