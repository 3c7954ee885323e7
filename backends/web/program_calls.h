#pragma once
// What the page asks of the program (web/page/program.js): the one list of the program's exports.
// The link exports exactly these, made from this file, and the page's scripts may call no others
// (cmake/page_boundary.cmake); a name here that nothing defines fails the link.
#include <cstdint>

extern "C" {
void web_start(int sound);
const int16_t* web_render_audio(int samples);
void web_skip();
void web_toggle_pause();
void web_screenshot();
const char* web_help_text();
void web_seek_ms(double ms);
// Defined by the program's main, which knows the run: a line "name bytes" for each data file, the
// bytes it reads of it, for the page to fetch before the run begins.
const char* web_data_files();
// The views: their names, in the order of their keys; one opened or closed; the palette's entry
// under the pointer at (x, y) of its picture drawn w x h, named ("" outside it).
const char* web_view_names();
void web_toggle_view(int view);
const char* web_view_point(double x, double y, double w, double h);
}
