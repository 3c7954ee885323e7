#include "machine/vga_font.h"

#include <cstddef>
#include <cstdlib>

// From the generated source (cmake/vga_font.cmake), whose digest the configure step checked.
extern const uint8_t vga_font_psf[];
extern const std::size_t vga_font_psf_size;
extern const char vga_font_psf_sha256[];

const ConsoleFont& vga_font() {
    static const ConsoleFont font = [] {
        ConsoleFont parsed;
        std::string error;
        // Checked when the build was configured: only a broken build gets here.
        if (!parse_psf_font({vga_font_psf, vga_font_psf + vga_font_psf_size}, "default8x16.psf", parsed, error))
            std::abort();
        return parsed;
    }();
    return font;
}

std::span<const uint8_t> vga_font_file() { return {vga_font_psf, vga_font_psf_size}; }

const char* vga_font_sha256() { return vga_font_psf_sha256; }
