// Any bytes as a song file, loaded from disk and from memory, then played through a whole song and a
// step past its wrap on the test backend, so every byte value reaches play_note and the chip writes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "music/notes.h"
#include "music/sequencer.h"
#include "music/song.h"
#include "base/data_files.h"
#include "backends/test/test_backend.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_load_song: %s\n", what);
    std::abort();
}

struct Setup {
    TestBackend backend;
    std::string file;
    Setup() {
        char dir[] = "/tmp/brindlex-fuzz-song-XXXXXX";
        if (!::mkdtemp(dir)) fail("cannot make a temporary directory");
        data_directory = dir;
        file = data_directory + "/song.d01";
        backend.attach();
    }
    ~Setup() {
        std::remove(file.c_str());
        ::rmdir(data_directory.c_str());
    }
};

struct Tables {
    ChannelHeader headers[song_channels];
    uint8_t steps[song_channels][2 * song_step_count];
};

Tables current_tables() {
    Tables t;
    std::memcpy(t.headers, channel_headers, sizeof t.headers);
    std::memcpy(t.steps, song_steps, sizeof t.steps);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Setup setup;
    TestBackend& backend = setup.backend;

    std::FILE* f = std::fopen(setup.file.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) fail("cannot write the song file");
    {
        QuietStderr quiet;
        load_song("song.d01");
    }
    const Tables from_file = current_tables();
    song_from_bytes(data, size);
    const Tables from_memory = current_tables();
    if (std::memcmp(&from_file, &from_memory, sizeof from_file) != 0)
        fail("load_song and song_from_bytes disagree on the same bytes");

    backend.chip_writes.clear();
    backend.events.clear();
    tick_divider = 0;
    song_position.store(0);
    music_start();
    const std::size_t setup_writes = backend.chip_writes.size();
    if (setup_writes != 15u * song_channels) fail("music_start made an unexpected number of chip writes");

    // One tick short of a step, then every step once and the first again: the position wraps.
    for (int step = 0; step <= song_step_count; ++step) {
        const std::size_t before = backend.chip_writes.size();
        const uint16_t p = song_position.load();
        if (p % 2 != 0 || p >= 2 * song_step_count) fail("song_position left the table");
        if (p != 2 * (step % song_step_count)) fail("song_position skipped a step");
        for (int tick = 0; tick < 4; ++tick) timer_tick_handler();
        // A step strikes three writes per channel with a note, and holds make none.
        std::size_t expected = 0;
        for (int k = 0; k < song_channels; ++k) expected += song_steps[k][p + 1] < note_hold ? 3 : 0;
        if (backend.chip_writes.size() - before != expected) fail("a step made an unexpected number of writes");
    }
    music_stop();
    return 0;
}
