#pragma once
#include <cstddef>
#include <cstdint>

// The intro's picture, read from the data folder.
constexpr const char* picture_file_name = "brindlex.d00";

// Reads the picture from data_file_path(name) onto the screen. A file that cannot be opened or is
// short leaves the rest of the screen as it was (colour 0 from the start-up clear), with one line on stderr.
void show_picture(const char* name);
// The first size bytes of a picture file onto the screen (the first 64000 at most: whatever
// follows them is not part of the picture).
void load_picture_from_bytes(const uint8_t* bytes, std::size_t size);
void capture_texture();
