/*
 * Picks a font for the text screen from the PSF files installed on the machine. The search tries
 * one fixed path first, then a list of candidates with the preferred names ahead of the rest,
 * going through that list twice. Each attempt reads a file into memory through zlib and hands the
 * bytes to the PSF parser. The message from the first failure is kept to the end, since the note
 * to the user is built around it.
 */
#include "machine/console_font.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* font_directories[] = {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts"};
constexpr const char* vga_font_path = "/usr/share/consolefonts/default8x16.psf.gz";
// Tried in this order before any other font: the closest in look to the VGA ROM font.
constexpr const char* preferred_fonts[] = {"default8x16.psf.gz", "lat1-16.psf.gz", "lat1u-16.psf.gz", "lat0-16.psfu.gz",
                                           "Lat15-VGA16.psf.gz"};

// zlib hands a file without a gzip header through unchanged, so plain fonts need no separate path.
bool read_all(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    uint8_t chunk[16384];
    int got = 0;
    // A console font is a few kilobytes; anything far larger is not one.
    while ((got = gzread(file, chunk, sizeof chunk)) > 0 && bytes.size() < (1u << 20))
        bytes.insert(bytes.end(), chunk, chunk + got);
    // Only a negative count is an error. Zero is the end of the file, and a positive count means
    // the size limit ended the loop: the bytes gathered so far go on to the parser.
    const bool failed = got < 0;
    gzclose(file);
    if (failed) {
        error = path + ": cannot read (damaged compression)";
        return false;
    }
    return true;
}

// Drops the message, so the caller's error still tells why the VGA font failed.
bool usable(const std::string& path, ConsoleFont& font) {
    std::string ignored;
    return load_psf_font(path, font, ignored);
}

}  // namespace

bool load_psf_font(const std::string& path, ConsoleFont& font, std::string& error) {
    std::vector<uint8_t> bytes;
    return read_all(path, bytes, error) && parse_psf_font(bytes, path, font, error);
}

ConsoleFont load_console_font(std::string& note) {
    ConsoleFont font;
    std::string error;
    // On this path the note is left untouched.
    if (load_psf_font(vga_font_path, font, error)) return font;

    std::vector<std::string> candidates;
    for (const char* dir : font_directories)
        for (const char* name : preferred_fonts) candidates.push_back(std::string(dir) + "/" + name);
    for (const char* dir : font_directories) {
        std::error_code ec;
        std::vector<std::string> found;
        // With the error code given, a directory that cannot be opened yields an empty range
        // instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.path().filename().string().find(".psf") != std::string::npos)
                found.push_back(entry.path().string());
        // Directory order is unspecified; sorting makes the same set of files give the same
        // choice.
        std::sort(found.begin(), found.end());
        candidates.insert(candidates.end(), found.begin(), found.end());
    }
    // A 16-row font fills the cell as the VGA's did; any other height is the last resort.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& path : candidates)
            if (usable(path, font) && (pass == 1 || font.height == text_cell_height)) {
                note = "brindlex: " + error + " (the VGA font of console-data); using " + path + " instead";
                return font;
            }
    font = ConsoleFont{};
    note = "brindlex: " + error +
           " (the VGA font of console-data) and no other console font found; "
           "the text screen shows colours only";
    return font;
}
