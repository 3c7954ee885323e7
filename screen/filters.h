#pragma once

void blur_back_buffer();
void fire_back_buffer();
