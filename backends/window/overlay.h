#pragma once
// Marks and the help drawn over the window's picture, never into the demo's screen: lines of
// text in the console font, light on a translucent dark panel.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/text_screen.h"

struct OverlayImage {
    int w = 0, h = 0;
    std::vector<uint32_t> argb;  // w * h dots, alpha in the top byte

    bool empty() const { return w == 0 || h == 0; }
};

constexpr int overlay_glyph_width = 8;
constexpr uint32_t overlay_text_argb = 0xFFF0F0F0u;
// A glyph and a half of margin inside the panel, so no word touches its edge.
constexpr int overlay_padding = 12;

// Empty when there are no lines or no font to draw them with.
OverlayImage render_overlay(const std::vector<std::string>& lines, const ConsoleFont& font);

// The keys as the help lists them, and how to quit.
std::vector<std::string> help_lines();
