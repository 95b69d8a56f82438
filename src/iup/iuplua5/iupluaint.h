// Helpers shared by the files of the Lua binding runtime only.
#pragma once

#include <lua.hpp>

// Stores a new class table (field class = name) in the registry under name.
void iupluaNewClassNamed(lua_State* L, const char* name);
// iup.SetIdle with its argument at n.
void iupluaSetIdle(lua_State* L, int n);
