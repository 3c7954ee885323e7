#include "screen/picture.h"

void show_picture(const char*) {}

void capture_texture() {}
