// show_picture on a file of any content and length: the screen gets the file's first 64000 bytes
// and keeps colour 0 behind them; nothing around the screen is written.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "base/data_files.h"
#include "backends/test/guarded_block.h"
#include "backends/test/test_backend.h"
#include "screen/picture.h"
#include "screen/screen.h"

namespace {

[[noreturn]] void fail(const char* what) { fuzz_fail("fuzz_show_picture", what); }

// One instance serves every input of the process: the directory and file are made on the first
// call and removed at a normal exit. fail() aborts, so after a broken promise the destructor does
// not run and the picture file stays on disk.
struct Setup {
    TestBackend backend;
    GuardedBlock guarded{screen_bytes};
    const std::vector<uint8_t> zeros = std::vector<uint8_t>(screen_bytes, 0);
    std::string file;
    Setup() {
        // A writable array, because mkdtemp puts the chosen name over the X's in place.
        char dir[] = "/tmp/brindlex-fuzz-picture-XXXXXX";
        if (!::mkdtemp(dir)) fail("cannot make a temporary directory");
        data_directory = dir;
        file = data_directory + "/picture.d00";
        backend.attach();
        // The screen inside guard bands, where the display's memory would be.
        screen = guarded.data();
    }
    ~Setup() {
        std::remove(file.c_str());
        ::rmdir(data_directory.c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Setup setup;
    std::FILE* f = std::fopen(setup.file.c_str(), "wb");
    // The close is checked too: buffered bytes may reach the file only then, and show_picture must
    // find all of them.
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) fail("cannot write the picture file");
    // The screen and the write count outlive an input, so both start afresh; a longer picture's
    // tail would otherwise fail the colour 0 check.
    std::memset(screen, 0, screen_bytes);
    setup.backend.screen_writes = 0;
    {
        QuietStderr quiet;
        show_picture("picture.d00");
    }
    // A 10-byte file is compared over 10 bytes and the other 63990 must be 0; a 70000-byte file
    // fills all 64000 and leaves nothing for the second comparison.
    const std::size_t kept = std::min(size, static_cast<std::size_t>(screen_bytes));
    if (std::memcmp(screen, data, kept) != 0) fail("the screen does not hold the file's first bytes");
    if (std::memcmp(screen + kept, setup.zeros.data(), screen_bytes - kept) != 0)
        fail("the screen behind the file's bytes is not colour 0");
    if (!setup.guarded.guards_intact()) fail("show_picture wrote outside the screen");
    if (setup.backend.screen_writes != (size > 0 ? 1 : 0)) fail("the display was told of the load wrongly");
    const TestBackend& backend = setup.backend;
    // Nothing here clears these records between inputs, so they have to stay empty for the whole
    // process.
    if (!backend.events.empty() || !backend.presents.empty() || backend.dac != decltype(backend.dac){})
        fail("show_picture did more than fill the screen");
    return 0;
}
