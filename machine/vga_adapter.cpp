/*
 * Applies each screen operation to the adapter's memory and then reports it through vga_changed,
 * so a backend that reads the memory there finds the new state. The mode is set before the report
 * too, so shows() already answers for the new mode.
 */
#include "machine/vga_adapter.h"

void VgaAdapter::switch_to_graphics_mode() {
    mode = VgaMode::graphics;
    clear_vga_memory(vram, dac);
    vga_changed(VgaChange::mode_switched);
}

void VgaAdapter::switch_to_text_mode() {
    mode = VgaMode::text;
    text_grid_clear(text);
    vga_changed(VgaChange::mode_switched);
}

void VgaAdapter::load_dac_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    store_dac_entry(dac, index, r, g, b);
    vga_changed(VgaChange::dac_entry);
}

// The colour is the next characters' and changes nothing on the screen.
void VgaAdapter::set_text_colour(uint8_t colour) { text_grid_set_colour(text, colour); }

void VgaAdapter::write_text(const char* characters) {
    text_grid_write(text, characters);
    vga_changed(VgaChange::text_written);
}

void VgaAdapter::hide_cursor() {
    text.cursor_visible = false;
    vga_changed(VgaChange::text_written);
}

void VgaAdapter::show_cursor() {
    text.cursor_visible = true;
    vga_changed(VgaChange::text_written);
}

// Writes to the memory of the mode not in force are kept but alter no picture: text written in
// graphics mode gives false.
bool VgaAdapter::shows(VgaChange change) const {
    switch (change) {
    case VgaChange::mode_switched: return true;
    case VgaChange::text_written: return mode == VgaMode::text;
    case VgaChange::screen_written:
    case VgaChange::frame_presented:
    case VgaChange::dac_entry: return mode == VgaMode::graphics;
    }
    return false;
}
