#include "screen/filters.h"

void blur_back_buffer() {}

void fire_back_buffer() {}
