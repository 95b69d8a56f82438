// The size of the main display in device pixels.
#pragma once

// Fills width and height and prints "GetDisplaySize <way> returned WxH" on
// standard output. Without a window system to ask (this build runs with no
// display server) the answer is the size given by the environment variable
// NQ_DISPLAY_SIZE ("<width>x<height>", each 1 to 65535), else 1920x1080; it is
// reported as way 2, the main display's bounds.
void GetDisplaySize(int* width, int* height);
