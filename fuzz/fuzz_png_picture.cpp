// makepicture's conversion on any bytes as a PNG: either libpng's refusal with a reason, or a picture
// of exactly 320 x 200 indices, the pyramid fit changing only the part the pyramid shows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/picture/picture.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_png_picture: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace png_picture;
    GreyImage image;
    std::string error;
    if (!read_png(data, size, image, error)) {
        if (error.empty()) fail("a refused PNG has no reason");
        return 0;
    }
    if (image.w < 1 || image.h < 1 || image.ga.size() != 2 * static_cast<std::size_t>(image.w) * image.h)
        fail("the image does not hold its own size");
    const Picture plain = convert(image, false);
    const Picture fitted = convert(image, true);
    if (plain.size() != static_cast<std::size_t>(width * height) || fitted.size() != plain.size())
        fail("a picture is not 64000 bytes");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(y * width + x);
            if ((x >= shown_width || y >= shown_height) && plain[at] != fitted[at])
                fail("the pyramid fit changed a pixel the pyramid does not show");
        }
    return 0;
}
