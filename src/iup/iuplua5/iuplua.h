// The Lua binding runtime of the element core: table iup, elements as Lua
// userdata ("iup handle"), each element's Lua object and Lua state, the one
// road by which element callbacks enter Lua (iup.callbackhandler), error
// reporting, class tables, key constants and the idle hook.
//
// A handle is a full userdata holding one Ihandle pointer; every push makes a
// new one. A handle outlives its element: the live-element set of the driver
// tells a destroyed element apart, and every check raises a Lua argument
// error for it instead of touching freed memory.
//
// Element attributes used here: "iuplua_object_table" holds the registry
// reference of the element's Lua object plus one (0: none);
// "lua5_state_context" holds the lua_State serving the element's callbacks.
// The global attribute "_IUP_LUA_DEFAULT_STATE" holds the state that opened
// the binding. Table iup refuses scripts' writes of all three, but native
// code may still change them, so the binding does not trust them: a state is
// used only when the binding is open on it, and a reference is released only
// by the element iup.iupSetTable made it for.
//
// Game thread only. Callbacks can run while Lua code is active (a nested
// frame loop under iup.Popup), so iuplua_docall leaves the current native
// frame's values as it found them.
#pragma once

#include <lua.hpp>

#include "iup/iup.h"

// Opens the binding on L: table iup with its functions, the handle class,
// the default state, and the scripts lua/iup/iuplua.lua and constants.lua.
int iuplua_open(lua_State* L);
// Stores the K_ constants in table iup.
int iupkey_open(lua_State* L);
// Adds iup.LoadImage and iup.SaveImage (the driver's image files).
int iupimageiolua_open(lua_State* L);

// Argument n as a live element, else a Lua argument error ("iup handle
// expected" or "deleted iup handle referenced", printed first).
Ihandle* iuplua_checkihandle(lua_State* L, int n);
// The same test without raising: null for anything but a live element.
Ihandle* iuplua_tohandle(lua_State* L, int n);
// A new handle for e, nil for null.
void iuplua_pushhandle(lua_State* L, Ihandle* e);
void iuplua_pushstringornil(lua_State* L, const char* text);
// Argument n as a string (numbers converted), def when nil or absent, a Lua
// error for other types.
const char* iuplua_optstring(lua_State* L, int n, const char* def);

// Copies t[1..#t] of the table at n into a new array the caller frees with
// free(): strings (each a new copy), ints (truncated toward zero), or live
// elements followed by a null. Every entry is checked before anything is
// allocated, so a Lua error leaks nothing.
char** iuplua_checkstringtable(lua_State* L, int n);
int* iuplua_checkinttable(lua_State* L, int n);
Ihandle** iuplua_checkhandletable(lua_State* L, int n);

// Records the state serving e's callbacks: L, or for a coroutine the state
// it belongs to. Returns e.
Ihandle* iuplua_setstate(lua_State* L, Ihandle* e);
// The recorded state, null unless the binding is open on it.
lua_State* iuplua_getstate(Ihandle* e);
// Pushes e's Lua object (nil when it has none).
void iuplua_pushobject(lua_State* L, Ihandle* e);
// Releases e's Lua object reference; nothing before the binding is open.
void iuplua_unrefobject(Ihandle* e);

// Protected call of the function under nargs arguments with iup._ERRORMESSAGE
// as message handler; returns the Lua status. On error one value is left:
// the handler's result.
int iuplua_docall(lua_State* L, int nargs, int nresults);
// Pops one callback result: nil is IUP_DEFAULT, anything else its number
// truncated toward zero (0 when it is not a number).
int iuplua_callresult(lua_State* L);

// Runs a loaded chunk (status 0) with _TRACEBACK as handler, or reports the
// load or run error through iup._ERRORMESSAGE (or prints it). Returns the
// status.
int iuplua_reportstatus(lua_State* L, int status);
int iuplua_runbuffer(lua_State* L, const char* text, const char* chunkname);
int iuplua_runfile(lua_State* L, const char* path);

// Make table iup the global table, and put the saved one back.
void iuplua_enteriup(lua_State* L);
void iuplua_leaveiup(lua_State* L);

// The native idle function that iup.SetIdle registers under "iup-idle".
int iuplua_idlecallback(Ihandle* e);

// The callback road every element stub takes. iuplua_callbackbegin pushes
// iup.callbackhandler, the callback's Lua name and e's Lua object and
// returns the element's state (null when e has none; nothing is pushed);
// the stub pushes its arguments and returns iuplua_callbackend (L, count).
lua_State* iuplua_callbackbegin(Ihandle* e, const char* luaName);
int iuplua_callbackend(lua_State* L, int argumentCount);

// Truncates a Lua number toward zero into the int range (NaN gives 0).
int iuplua_toint(lua_Number n);

// Registers the functions of table iup into the table on the stack top,
// which must be global iup: the driver's font functions go to the global.
void iuplua_registercorefunctions(lua_State* L);

// The matrix and tree libraries' own functions of table iup (cells, cell
// attributes and colour callbacks; node values and node attributes),
// registered while their library opens with iup as the global table.
void iupmatrixlua_openextras(lua_State* L);
void iuptreelua_openextras(lua_State* L);
