#pragma once
// Screenshots of the live window: brindlex-0001.png, brindlex-0002.png ... in a folder, never
// over a file that is there already.
#include <cstdint>
#include <string>
#include <vector>

// "brindlex-0007.png"
std::string screenshot_name(int number);

// Writes png as the next free name in folder (numbers from `next` on, which it advances past the
// one used). The path written, or "" with the reason in error.
std::string save_screenshot(const std::string& folder, int& next, const std::vector<uint8_t>& png, std::string& error);
