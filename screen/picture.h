#pragma once

// The intro's picture, read from the data folder.
constexpr const char* picture_file_name = "brindlex.d00";

void show_picture(const char* name);
void capture_texture();
