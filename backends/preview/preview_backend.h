#pragma once
// The picture tool's preview: the intro as the demo runs it, on a backend that keeps the screen and
// the palette and holds Esc down from the frame wanted on, so that the intro draws that frame in full
// and ends. No sound, no time: the intro waits for nothing.
#include <cstdint>

#include "machine/vga_adapter.h"
#include "platform/platform.h"

class PreviewBackend final : public VgaAdapter, public Keyboard, public SoundChip, public Timer, public RunPhases {
public:
    // last_frame: the frame counted from 1 that is held.
    explicit PreviewBackend(int last_frame) : last_frame_(last_frame) {}

    void vga_changed(VgaChange change) override;
    uint8_t read_scan_code() override;
    void write(uint8_t, uint8_t) override {}
    void install(TickHandler) override {}
    void remove() override {}
    void idle() override {}
    uint32_t time_of_day() override { return 0; }
    void phase_started(RunPhase) override {}

    using VgaAdapter::dac;
    using VgaAdapter::vram;

private:
    int frames_ = 0;
    const int last_frame_;
};
