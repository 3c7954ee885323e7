/*
 * Encodes the screen on show as a PNG and stores it under a name no file has yet. save_screenshot
 * tries numbers upward until write_new_file creates one, and save_beside_screenshot builds a
 * companion's name from the path that returned. Both leave the decision whether a name is free to
 * the creating call itself.
 */
#include "backends/viewer/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/png_writer.h"
#include "machine/text_screen.h"

namespace {

constexpr int last_number = 9999;

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that interrupts the write before any byte went out is no failure; a short write
        // is carried on from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool encode_screenshot(const ScreenShown& screen, const ConsoleFont& font, const TextBlink& blink,
                       std::vector<uint8_t>& png, std::string& error) {
    if (screen.mode == VgaMode::graphics) return encode_indexed_png(screen.vram.data(), screen.dac.data(), png, error);
    // As the record draws credits.png: indexed, with the shape it had on the screen.
    const TextPicture picture = draw_text_picture(screen.text, font, blink.cursor_on(), blink.blink_on());
    return encode_text_picture_png(picture, png, error);
}

std::string screenshot_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "brindlex-%04d.png", number);
    return name;
}

namespace {

enum class Created { written, taken, failed };

// A file of the bytes at a name nothing has; a name taken is left as it is.
Created write_new_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    // O_EXCL makes the check and the creation one step, so a file that appears meanwhile is not
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) return Created::taken;
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return Created::failed;
    }
    const bool written = write_all(fd, bytes);
    // Kept because close may change errno before the message is built.
    const int write_errno = errno;
    if (::close(fd) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : write_errno);
        // A partial file would otherwise stay behind and hold the name.
        std::remove(path.c_str());
        return Created::failed;
    }
    return Created::written;
}

}  // namespace

std::string save_screenshot(const std::string& folder, int& next, const std::vector<uint8_t>& png, std::string& error) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    for (; next <= last_number; ++next) {
        const std::string path = prefix + screenshot_name(next);
        const Created created = write_new_file(path, png, error);
        if (created == Created::taken) continue;
        if (created == Created::failed) return "";
        // Moves past the name used, so the next call does not try it again; after a failure next
        // stays at the number that failed.
        ++next;
        return path;
    }
    error = "every name up to " + prefix + screenshot_name(last_number) + " is taken";
    return "";
}

std::string save_beside_screenshot(const std::string& shot, const std::string& name, const std::vector<uint8_t>& bytes,
                                   std::string& error) {
    // Cuts the last four characters, so shot must end in .png: brindlex-0007.png with palette.png
    // gives brindlex-0007-palette.png.
    const std::string path = shot.substr(0, shot.size() - std::string(".png").size()) + "-" + name;
    const Created created = write_new_file(path, bytes, error);
    if (created == Created::taken) error = path + " is there already; it is left as it is";
    return created == Created::written ? path : "";
}
