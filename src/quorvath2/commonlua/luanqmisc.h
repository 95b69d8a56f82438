// The `nqmisc` module: the game clock, time differences, dates in the game's
// calendar (2428 years ahead of the real one), the host name and
// natural-order string comparison.
#pragma once

#include <lua.hpp>

// Years the game's calendar runs ahead of the real one.
constexpr int kGameCalendarYearOffset = 2428;

// luaL_register rows of "nqmisc", in registration order; ends with a null row.
extern const luaL_Reg kLuaNQMiscFunctions[];

// luaL_register of "nqmisc"; the stack is left as found. The client opens it
// first of the five utility tables: nqmisc, nqsys, cypher, base64, zlib.
void RegisterNQMiscModule(lua_State* L);
