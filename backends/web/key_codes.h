#pragma once
// A browser key (KeyboardEvent.code, which names the key's place, not its letter) as the USB HID
// usage of that key, the numbering the keyboard port takes. 0 for keys it does not know.
#include "backends/viewer/viewer_keys.h"

int hid_usage_of_key_code(const char* code);

// A browser key as the viewer's controls see it: by what it types (KeyboardEvent.key), so that + is
// + on any layout, and the keypad's by their place (code), as the window tells them apart.
ViewerKeyPress viewer_key_of_browser_key(const char* key, const char* code, bool alt, bool ctrl_or_meta, bool shift);
