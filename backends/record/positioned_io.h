#pragma once
// Reads and writes at a position in an open file, through short transfers and interruptions:
// the one loop of every record file and of a plain video file.
#include <cstddef>
#include <cstdint>

// All of `size` bytes at `offset`; false with errno saying why (EIO for a write that made no
// progress).
bool write_all_at(int fd, uint64_t offset, const void* data, std::size_t size);
// Up to `size` bytes from `offset`, `got` short only at the end of the file; false with errno.
bool read_up_to_at(int fd, uint64_t offset, void* data, std::size_t size, std::size_t& got);
