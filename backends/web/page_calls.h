#pragma once
// What the backend asks of the page (web/page/page.js), defined in page_calls.cpp.
#include <cstddef>
#include <cstdint>

extern "C" {
void page_show(const uint8_t* rgba, int width, int height);
void page_frame(uint32_t n, uint32_t screen_crc, uint32_t palette_crc);
void page_pump_audio();
void page_progress(double presents, double chip_writes);
void page_paused(int paused);
void page_volume(int percent, int muted, const char* label);
void page_toggle_help();
void page_screenshot(const char* name, const uint8_t* png, std::size_t bytes, double frame);
void page_toggle_fullscreen();
void page_sound(const int16_t* samples, double count);
void page_outline(double main_ms, double credits_ms, double release_ms, double end_ms);
void page_position(double ms, const char* link_terms);
void page_chip_copies(double made, double of, double needed, double render_ms);
void page_sought(double ms, double took_ms);
void page_run_ended(int status, double presents, double chip_writes, double fps);
// The views open, their names joined by spaces; one view's picture (RGB) of a present with its
// caption, or its text.
void page_views_open(const char* names);
void page_view_picture(const char* name, const uint8_t* rgb, int width, int height, const char* caption,
                       double present);
void page_view_text(const char* name, const char* text);
// How many samples the page has queued for the device beyond what it plays now.
double page_sound_lead();
}
