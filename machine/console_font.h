#pragma once
// The console font from the files of this machine.
#include <string>

#include "machine/text_screen.h"

// Reads a PSF1 or PSF2 font, gzip-compressed or plain. Fonts wider than 8 dots are refused.
bool load_psf_font(const std::string& path, ConsoleFont& font, std::string& error);

// The VGA font from console-data, or the first usable other 8 x 16 PSF font found in the
// console font directories. Any note for the user (a fallback, no font at all) goes into `note`.
ConsoleFont load_console_font(std::string& note);
