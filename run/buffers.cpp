#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "render/rasterizer.h"
#include "run/run.h"
#include "screen/screen.h"

void* default_allocate_memory(std::size_t bytes) { return std::malloc(bytes); }

// A replacement has to return memory that std::free accepts, since release_buffers frees with it;
// returning null takes the out-of-memory path.
void* (*allocate_memory)(std::size_t bytes) = default_allocate_memory;

[[noreturn]] static void out_of_memory(const char* text) {
    // Still in text mode: nothing has been switched yet, and nothing is freed.
    std::fputs(text, stdout);
    std::fflush(stdout);
    std::exit(1);
}

static void* allocate_or_die(std::size_t bytes, const char* text) {
    void* block = allocate_memory(bytes);
    if (!block) out_of_memory(text);
    return block;
}

void allocate_buffers() {
    constexpr auto zplane_bytes = zplane_cells * sizeof(uint16_t);
    zplane_left = static_cast<uint16_t*>(allocate_or_die(zplane_bytes, "sKAFFA mERA mINNE."));
    zplane_right = static_cast<uint16_t*>(allocate_or_die(zplane_bytes, "sKAFFA mERA mINNE."));
    texture = static_cast<uint8_t*>(allocate_or_die(texture_bytes, "sKAFFA mERA mINNE."));
    screen = platform.display->screen_memory();
    back_buffer = static_cast<uint8_t*>(allocate_or_die(back_buffer_bytes, "Out Of Memory.\n"));
    fill_buffer(screen, 0);
    fill_buffer(back_buffer, 0);
    std::memset(back_buffer + screen_bytes, 0, margin_bytes);
    // The scenes clear a screen's worth of the texture, never its last rows: those start clear here, so
    // that the texture's view, and the snapshots a seek puts back, do not depend on what the heap held.
    std::memset(texture + screen_bytes, 0, texture_bytes - screen_bytes);
}

// The screen is not freed, being the display's. The pointers are nulled so that a second call does
// nothing and capture_core sees there are no buffers.
void release_buffers() {
    std::free(back_buffer);
    std::free(zplane_left);
    std::free(zplane_right);
    std::free(texture);
    back_buffer = nullptr;
    zplane_left = zplane_right = nullptr;
    texture = nullptr;
}
