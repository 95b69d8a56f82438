// Helpers shared by the files of the Lua binding runtime only.
#pragma once

#include <lua.hpp>

#include "iup/iup.h"

// Stores a new class table (field class = name) in the registry under name;
// "invalid class name" when name holds a registry entry that is not a class.
void iupluaNewClassNamed(lua_State* L, const char* name);
// Pushes the class table of name; "invalid class name" unless iupluaNewClass
// made it (any other registry entry, such as a userdata type's metatable, is
// not a class).
void iupluaPushClass(lua_State* L, const char* name);
// Records ref as e's Lua object reference (iup.iupSetTable).
void iuplua_setobject(lua_State* L, Ihandle* e, int ref);
// iup.SetIdle with its argument at n.
void iupluaSetIdle(lua_State* L, int n);
// iup.Scanf (a data-entry form from a format text) and iup.GetText
// (status, and the edited text after OK).
int iupluaScanf(lua_State* L);
int iupluaGetText(lua_State* L);
