#pragma once
// The program's one test of the keyboard: Esc, read from the controller's port.

// True while the last scan code on the port is Esc's press; each call reads the port afresh.
bool escape_pressed();
