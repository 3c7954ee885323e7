#pragma once
// Screenshots of a run on show: the screen as the demo drew it, as an indexed PNG with the bytes a
// record gives the same frame (or, in text mode, its credits picture), named brindlex-0001.png,
// brindlex-0002.png ... and in a folder never written over a file that is there already.
#include <cstdint>
#include <string>
#include <vector>

#include "backends/viewer/text_blink.h"
#include "machine/text_screen.h"
#include "machine/vga_adapter.h"

// What the adapter shows: the mode in force and its memory.
struct ScreenShown {
    VgaMode mode = VgaMode::text;
    const Vram& vram;
    const Dac& dac;
    const TextGrid& text;
};

// The text screen is drawn in the blink's phases as on show. False with the encoder's reason.
bool encode_screenshot(const ScreenShown& screen, const ConsoleFont& font, const TextBlink& blink,
                       std::vector<uint8_t>& png, std::string& error);

// "brindlex-0007.png"
std::string screenshot_name(int number);

// Writes png as the next free name in folder (numbers from `next` on, which it advances past the
// one used). The path written, or "" with the reason in error.
std::string save_screenshot(const std::string& folder, int& next, const std::vector<uint8_t>& png, std::string& error);
// Beside the screenshot at `shot` (brindlex-0007.png), a file of the moment named for it
// (brindlex-0007-palette.png); the path written, or "" with the reason.
std::string save_beside_screenshot(const std::string& shot, const std::string& name, const std::vector<uint8_t>& bytes,
                                   std::string& error);
