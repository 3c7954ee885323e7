/*
 * Puts picture bytes on the screen and copies part of the screen into the texture. The file path
 * ends in the same byte loader that takes bytes from memory. The texture comes from the screen,
 * not the file, so the picture has to be shown before the capture.
 */
#include "screen/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_files.h"
#include "platform/platform.h"
#include "screen/screen.h"

void show_picture(const char* name) {
    const std::string path = data_file_path(name);
    std::string reason;
    std::FILE* file = open_data_file(path, reason);
    if (!file) {
        // The screen keeps colour 0 from the start-up clear, so the pyramid is simply not drawn.
        std::fprintf(stderr, "brindlex: cannot open picture %s (%s); the intro goes on without it\n", path.c_str(),
                     reason.c_str());
        return;
    }
    // One read of at most 64000 bytes; anything behind them is not part of the picture.
    std::vector<uint8_t> bytes(screen_bytes);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    // Asked before fclose ends the stream; it tells a failed read from a file that is merely
    // short.
    const bool read_error = std::ferror(file) != 0;
    std::fclose(file);
    load_picture_from_bytes(bytes.data(), got);
    if (got < static_cast<std::size_t>(screen_bytes)) {
        if (read_error)
            std::fprintf(stderr,
                         "brindlex: cannot read picture %s (%zu of 64000 bytes read); the intro goes on "
                         "with the rest of the screen at colour 0\n",
                         path.c_str(), got);
        else
            std::fprintf(stderr,
                         "brindlex: picture %s is short (%zu of 64000 bytes); the intro goes on "
                         "with the rest of the screen at colour 0\n",
                         path.c_str(), got);
    }
}

void load_picture_from_bytes(const uint8_t* bytes, std::size_t size) {
    size = std::min(size, static_cast<std::size_t>(screen_bytes));
    // With nothing to copy, the display is not notified either.
    if (size == 0) return;
    std::memcpy(screen, bytes, size);
    platform.display->screen_written();
}

// Takes the left 256 columns row by row, so texel (x, y) lands at 256 * y + x: screen byte 645,
// pixel (5, 2), becomes texel 517. Texture rows from screen_height on keep their contents.
void capture_texture() {
    int index = 0;
    for (int16_t y = 0; y < screen_height; ++y)
        for (int16_t x = 0; x < 256; ++x) texture[index++] = read_screen_pixel(x, y);
}
