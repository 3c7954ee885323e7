#pragma once
// The back buffer on guard bands, in place of the one allocate_buffers made: a write past the margin
// shows in the guards, and a read past it brings a guard byte into the picture, so an allocation one
// byte short fails the tests instead of reading quietly past the end.
#include <cstdint>
#include <cstring>

#include "backends/test/guarded_block.h"
#include "screen/screen.h"

class GuardedBackBuffer {
public:
    // After allocate_buffers: the contents move over, margin included.
    void install() {
        allocated_ = back_buffer;
        std::memcpy(block_.data(), back_buffer, back_buffer_bytes);
        back_buffer = block_.data();
    }
    // Before release_buffers, which frees the buffer it allocated.
    void remove() {
        if (allocated_) back_buffer = allocated_;
        allocated_ = nullptr;
    }
    bool guards_intact() const { return block_.guards_intact(); }

private:
    GuardedBlock block_{back_buffer_bytes};
    uint8_t* allocated_ = nullptr;
};
