// Opening a web address in the user's browser: the desktop's default
// handler (xdg-open), started with an argument vector, never through a
// shell. Without a display (no DISPLAY or WAYLAND_DISPLAY) nothing is
// started.
#pragma once

// Starts the handler for url and returns without waiting for it; false when
// there is no display or the handler could not be started.
bool OpenInDefaultBrowser(const char* url);
// The program that opens addresses ("xdg-open" unless set, for tests).
void SetBrowserProgram(const char* program);
