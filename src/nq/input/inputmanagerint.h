// Helpers the input manager's files share; not for use outside nq/input.
#pragma once

#include "nq/kernel/console.h"

// The console event of that name, or null (also for a null name or no
// console).
BaseEvent* FindConsoleEvent(const char* name);
// The release twin of a command: the '-' event of a '+' command, or the press
// event itself; null for other commands or a null press.
BaseEvent* FindReleaseTwin(const char* command, BaseEvent* press);
// The event's name, or "nothing".
const char* EventName(const BaseEvent* e);
// Runs e (when not null) with value and no arguments.
void ExecuteWithValue(BaseEvent* e, int value);
// True when a bindings file can hold the command as one word (plain or
// quoted): not empty, no control character, no double quote.
bool WritableCommand(const char* command);
