/*
 * Compares one scan code per call and remembers nothing between calls.
 */
#include "base/escape.h"

#include "platform/keyboard.h"
#include "platform/platform.h"

bool escape_pressed() { return platform.keyboard->read_scan_code() == scan_code_escape; }
