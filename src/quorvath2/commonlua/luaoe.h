// The `OE` module: the scripts' view of the object engine. Scripts create
// objects from definitions and put them into the world, find them by key,
// query the octree, test points and distances, step the engine (DoFrame
// steps it up to the game clock) and pause or single-step it.
//
// Object keys are given as one number k (node k >> 16, object id k & 0xffff)
// or as the two numbers node and object id.
//
// Query results: each octree function owns one growable buffer, given room
// for 128 entries before a query and emptied after it. While a function's
// buffer is in use (a collection during the result's table building can run
// script code that queries again), the nested query collects into a buffer
// of its own, so the outer caller's result is never overwritten. The objects
// found hold a reference until their table is built, so an object removed
// meanwhile cannot be freed under the walk.
//
// Game thread only; the module state (paused and frame-advance flags, the
// buffers) lives for the whole process and is shared by every script.
#pragma once

#include <lua.hpp>

// The check a file name must pass before DumpScene writes it: true to allow.
// The client installs its data-directory check; with none installed every
// name is allowed.
using OEWritePathCheck = bool (*)(const char* path);
void SetOEWritePathCheck(OEWritePathCheck check);

// luaL_register rows of "OE", in registration order; ends with a null row.
extern const luaL_Reg kLuaOEFunctions[];

// Registers the "OEObject" type, then the table `OE` (left on the stack).
// Returns 1.
int RegisterOEModule(lua_State* L);

// The module's flags, for the client and the tests.
int GetOEPaused();
void SetOEPaused(int paused);
