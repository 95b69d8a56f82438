// The size of the main display in device pixels.
#pragma once

// The display's size, printing nothing: the size given by the environment
// variable NQ_DISPLAY_SIZE ("<width>x<height>", each 1 to 65535) when it is
// set (1920x1080 when it is malformed); else, when a window system is there
// (DISPLAY or WAYLAND_DISPLAY set), the desktop mode of its first display as
// SDL reports it; else 1920x1080. Without a window system nothing is opened
// or loaded; with one, SDL's video layer is loaded and started for the
// question and stopped again (a few milliseconds). Returns true when the
// answer came from the override or the window system, false for the default.
bool QueryDisplaySize(int* width, int* height);

// Fills width and height with QueryDisplaySize's answer and prints
// "GetDisplaySize 2 returned WxH" on standard output (way 2: the main
// display's bounds).
void GetDisplaySize(int* width, int* height);
