// The scripts' `radar` table (24 functions), Game.Storm and OE.CreateTempEntity,
// OE.CreateTempObject, OE.DeleteTempObject.
#pragma once

struct lua_State;

void RegisterRadarLuaFunctions(lua_State* L);
