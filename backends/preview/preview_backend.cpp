/*
 * Counts presented frames, so with last_frame_ 3 Esc reads as held after two.
 */
#include "backends/preview/preview_backend.h"

#include "platform/keyboard.h"

void PreviewBackend::vga_changed(VgaChange change) {
    if (change == VgaChange::frame_presented) ++frames_;
}

uint8_t PreviewBackend::read_scan_code() { return frames_ + 1 >= last_frame_ ? scan_code_escape : 0; }
