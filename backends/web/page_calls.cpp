/*
 * Carries the backend's calls into the page's BrindlexPage object, which must exist before the
 * first of them. Each call runs to its end before C++ goes on. Pointers arrive as byte offsets
 * into the program's memory and are turned into strings or byte arrays here, and integer flags
 * into booleans.
 */
#include "backends/web/page_calls.h"

#include <emscripten.h>

// The page's side, in web/page/page.js. The bodies are JavaScript, which clang-format
// would take for C++.
// clang-format off
EM_JS(void, page_show, (const uint8_t* rgba, int width, int height), {
    BrindlexPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
// A 32-bit integer reaches JavaScript signed: without >>> 0 a CRC of 0xFFFFFFFF would arrive as
// -1.
EM_JS(void, page_frame, (uint32_t n, uint32_t screen_crc, uint32_t palette_crc), {
    BrindlexPage.frame(n >>> 0, screen_crc >>> 0, palette_crc >>> 0);
});
EM_JS(void, page_pump_audio, (), { BrindlexPage.pumpAudio(); });
EM_JS(void, page_progress, (double presents, double chip_writes), {
    BrindlexPage.progress(presents, chip_writes);
});
EM_JS(void, page_paused, (int paused), { BrindlexPage.paused(paused !== 0); });
EM_JS(void, page_volume, (int percent, int muted, const char* label), {
    BrindlexPage.volume(percent, muted !== 0, UTF8ToString(label));
});
EM_JS(void, page_toggle_help, (), { BrindlexPage.toggleHelp(); });
// slice copies the PNG, so the page may keep it after the caller's buffer is gone.
EM_JS(void, page_screenshot, (const char* name, const uint8_t* png, std::size_t bytes, double frame), {
    BrindlexPage.screenshot(UTF8ToString(name), HEAPU8.slice(png, png + bytes), frame);
});
EM_JS(void, page_toggle_fullscreen, (), { BrindlexPage.toggleFullscreen(); });
// The address and the length are in bytes, two to a sample: 3 samples make 6 bytes. The page
// receives a copy as raw bytes, not as 16-bit values.
EM_JS(void, page_sound, (const int16_t* samples, double count), {
    BrindlexPage.sound(HEAPU8.slice(samples, samples + count * 2));
});
EM_JS(void, page_outline, (double main_ms, double credits_ms, double release_ms, double end_ms), {
    BrindlexPage.outline(main_ms, credits_ms, release_ms, end_ms);
});
EM_JS(void, page_position, (double ms, const char* link_terms), {
    BrindlexPage.position(ms, UTF8ToString(link_terms));
});
EM_JS(void, page_chip_copies, (double made, double of, double needed, double render_ms), {
    BrindlexPage.chipCopies(made, of, needed, render_ms);
});
EM_JS(void, page_sought, (double ms, double took_ms), { BrindlexPage.sought(ms, took_ms); });
EM_JS(void, page_run_ended, (int status, double presents, double chip_writes, double fps), {
    BrindlexPage.ended(status, presents, chip_writes, fps);
});
EM_JS(void, page_views_open, (const char* names), { BrindlexPage.viewsOpen(UTF8ToString(names)); });
// Three bytes a pixel, where page_show has four. subarray is a window on the program's memory, not
// a copy: pixels needed after the call must be copied during it.
EM_JS(void, page_view_picture,
      (const char* name, const uint8_t* rgb, int width, int height, const char* caption, double present), {
    BrindlexPage.viewPicture(UTF8ToString(name), HEAPU8.subarray(rgb, rgb + width * height * 3), width, height,
                             UTF8ToString(caption), present);
});
EM_JS(void, page_view_text, (const char* name, const char* text), {
    BrindlexPage.viewText(UTF8ToString(name), UTF8ToString(text));
});
// The one call here that brings a value back to C++.
EM_JS(double, page_sound_lead, (), { return BrindlexPage.soundLead(); });
// clang-format on
