// Reading the entries of a backdrop script: the script returns a list of
// entry tables, each read key by key into a BackdropEntry (nq/fx/fxbackdrop.h).
//
// Malformed input never raises: an entry whose vector or quaternion keys hold
// another type, or a list element that is not a table, is skipped with a log
// line; counts are clamped to 0 .. kBackdropMaxCount.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/fx/fxbackdrop.h"

struct lua_State;

// The keys an entry is read by, in reading order (count through the pointer).
const char* const* BackdropEntryKeys(int* count);
// Reads the entry table at index; the stack is unchanged afterwards. False
// (logged, out partly filled) when a key holds a value of the wrong type.
bool ReadBackdropEntry(lua_State* L, int index, BackdropEntry* out);
// Appends the readable entries of the list at index.
void ReadBackdropEntries(lua_State* L, int index, std::vector<BackdropEntry>* out);
// Sets the global "arg" to id, runs the script at path and reads the list it
// returns; false when the script cannot be run or returns no table. The
// stack is left as found.
bool RunBackdropScript(lua_State* L, const char* path, uint32_t id, std::vector<BackdropEntry>* out);
