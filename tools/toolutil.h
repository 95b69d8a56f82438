// Small helpers shared by the command-line programs in tools/.
#pragma once

// Reads text as a whole decimal number from low to high into *out. False,
// with *out untouched, for null, empty or trailing text and for numbers out
// of range.
bool ParseNumber(const char* text, int low, int high, int* out);

// Makes the signal (SIGINT, SIGTERM, SIGALRM, ...) request a stop instead of
// ending the program. The handler only sets a flag; a signal also interrupts
// the event loop's wait, so a loop that checks StopRequested() on every pass
// sees it at once.
void StopOnSignal(int signal);
bool StopRequested();
