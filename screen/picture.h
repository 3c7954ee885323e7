#pragma once

void show_picture(const char* name);
void capture_texture();
