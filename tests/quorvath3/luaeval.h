// Runs a Lua expression list in a test's state: the results as tostring
// joined by commas, or "error: " and the message.
#pragma once

#include <lua.hpp>

#include <string>

inline std::string LuaEval(lua_State* L, const std::string& expressions)
{
    std::string code = "local function pack(...) return {n = select('#', ...), ...} end local r = pack(" +
                       expressions +
                       ") local out = {} for i = 1, r.n do out[i] = tostring(r[i]) end "
                       "return table.concat(out, ',')";
    if (luaL_dostring(L, code.c_str()) != 0) {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "error: " + error;
    }
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
}
