#pragma once
// A browser key (KeyboardEvent.code, which names the key's place, not its letter) as the USB HID
// usage of that key, the numbering the keyboard port takes. 0 for keys it does not know.
int hid_usage_of_key_code(const char* code);
