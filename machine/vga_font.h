#pragma once
// The VGA's 8 x 16 font, built into the program (console-data's default8x16), so that every
// picture of the text screen is the same on every machine.
#include <cstdint>
#include <span>

#include "machine/text_screen.h"

const ConsoleFont& vga_font();
// The PSF file it comes from, unpacked.
std::span<const uint8_t> vga_font_file();

// What the records name it by: its file and the SHA-256 of its unpacked bytes.
constexpr const char* vga_font_name = "default8x16.psf (console-data)";
const char* vga_font_sha256();
