#pragma once
// The core's buffers on guard bands, in place of the ones allocate_buffers made: a write past a
// buffer's end shows in its guards, and a read past it brings a guard byte into the picture, so an
// allocation one byte short fails the tests instead of reading quietly past the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "backends/test/guarded_block.h"
#include "render/rasterizer.h"
#include "screen/screen.h"

class GuardedBuffers {
public:
    // After allocate_buffers: the contents move over, the back buffer's margin included. A back buffer
    // guarded from `back_buffer_guarded_from` on (the screen's bytes alone) holds its margin in the
    // guard, for code that must not touch the margin either.
    explicit GuardedBuffers(std::size_t back_buffer_guarded_from = back_buffer_bytes)
        : back_(back_buffer_guarded_from) {}
    void install() {
        back_.install(back_buffer);
        texture_.install(texture);
        left_.install(zplane_left);
        right_.install(zplane_right);
    }
    // Before release_buffers, which frees the buffers it allocated.
    void remove() {
        back_.remove(back_buffer);
        texture_.remove(texture);
        left_.remove(zplane_left);
        right_.remove(zplane_right);
    }
    // The buffers written outside, by name; "" when none was.
    std::string broken() const {
        std::string names;
        for (const auto& [one, name] : {std::pair{back_.intact(), "back buffer"},
                                        {texture_.intact(), "texture"},
                                        {left_.intact(), "left z plane"},
                                        {right_.intact(), "right z plane"}})
            if (!one) names += (names.empty() ? "" : ", ") + std::string(name);
        return names;
    }

private:
    template <typename T>
    class Guarded {
    public:
        explicit Guarded(std::size_t bytes) : block_(bytes) {}
        void install(T*& global) {
            allocated_ = global;
            std::memcpy(block_.data(), global, block_.size);
            global = reinterpret_cast<T*>(block_.data());
        }
        void remove(T*& global) {
            if (allocated_) global = allocated_;
            allocated_ = nullptr;
        }
        bool intact() const { return block_.guards_intact(); }

    private:
        GuardedBlock block_;
        T* allocated_ = nullptr;
    };

    Guarded<uint8_t> back_;
    Guarded<uint8_t> texture_{texture_bytes};
    Guarded<uint16_t> left_{zplane_cells * sizeof(uint16_t)};
    Guarded<uint16_t> right_{zplane_cells * sizeof(uint16_t)};
};
