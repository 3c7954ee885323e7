#pragma once
// A buffer with guard bands on both sides: a stray write before or behind it shows in the guards.
#include <cstddef>
#include <cstdint>
#include <vector>

struct GuardedBlock {
    static constexpr std::size_t guard_bytes = 4096;
    static constexpr uint8_t guard_value = 0xA5;

    std::vector<uint8_t> bytes;
    std::size_t size;

    explicit GuardedBlock(std::size_t n) : bytes(n + 2 * guard_bytes, guard_value), size(n) {}
    uint8_t* data() { return bytes.data() + guard_bytes; }
    bool guards_intact() const {
        for (std::size_t i = 0; i < guard_bytes; ++i)
            if (bytes[i] != guard_value || bytes[guard_bytes + size + i] != guard_value) return false;
        return true;
    }
};
