// The scripts' `radar` table (24 functions) and Game.Storm.
#pragma once

struct lua_State;

void RegisterRadarLuaFunctions(lua_State* L);
