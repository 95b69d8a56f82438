// The input manager's functions for scripts: Game.SetInputMode and
// Game.GetObjectAtScreenPos, and the call-out the manager makes when it loses
// the keyboard focus. The engine's input manager knows no Lua; the client
// hands it these through its hooks.
#pragma once

#include <lua.hpp>

// Game.SetInputMode(on): only the boolean true takes the focus; returns
// nothing.
int LuaGameSetInputMode(lua_State* L);
// Game.GetObjectAtScreenPos(x, y) -> node id, object id, or nothing.
int LuaGameGetObjectAtScreenPos(lua_State* L);
// Registers both in the table Game.
void RegisterInputLuaFunctions(lua_State* L);
// Calls the global InputManagerOnLoseFocus of L (null: nothing) when it is a
// function, protected, without arguments.
void LuaInputManagerOnLoseFocus(lua_State* L);
