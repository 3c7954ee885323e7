#pragma once
// The VGA adapter the core draws on, written once for every backend: mode 0x13's screen bytes and
// DAC, mode 3's text grid, and the core's Display and Console over them. A backend that shows,
// keeps or counts what is on the screen learns what changed from vga_changed().
#include <cstdint>

#include "machine/text_grid.h"
#include "machine/vga_memory.h"
#include "platform/console.h"
#include "platform/display.h"

enum class VgaMode : uint8_t { text, graphics };  // text: mode 3, as at power-on

enum class VgaChange : uint8_t {
    mode_switched,    // to the mode now in force, its memory cleared
    screen_written,   // the screen bytes, outside a present (a clear, the picture load)
    frame_presented,  // a whole frame is on the screen
    dac_entry,        // one entry of the palette
    text_written,     // the text grid: characters, the cursor, whether the cursor shows
};

class VgaAdapter : public Display, public Console {
public:
    VgaAdapter() { text_grid_clear(text); }

    void switch_to_graphics_mode() override;
    void switch_to_text_mode() override;
    uint8_t* screen_memory() override { return vram.data(); }
    void screen_written() override { vga_changed(VgaChange::screen_written); }
    void frame_presented() override { vga_changed(VgaChange::frame_presented); }
    void load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) override;

    void set_text_colour(uint8_t colour) override;
    void write_text(const char* characters) override;
    void hide_cursor() override;
    void show_cursor() override;

protected:
    ~VgaAdapter() override = default;
    // Called once the change is made.
    virtual void vga_changed(VgaChange change) = 0;
    // True if the change alters the picture of the mode in force.
    bool shows(VgaChange change) const;

    // The adapter's memory as the core left it, for the backend to show or keep.
    VgaMode mode = VgaMode::text;
    Vram vram{};
    Dac dac{};
    TextGrid text;
};
