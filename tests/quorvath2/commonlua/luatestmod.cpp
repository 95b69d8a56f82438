// A C module for the require tests. It is linked against no Lua library: its
// Lua symbols must come from the host that loads it.
#include <lua.hpp>

namespace {

int Answer(lua_State* L)
{
    lua_pushnumber(L, 42);
    return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_luatestmod(lua_State* L)
{
    lua_newtable(L);
    lua_pushcfunction(L, Answer);
    lua_setfield(L, -2, "answer");
    return 1;
}

// Found through the C-root searcher as "luatestmod.sub".
extern "C" __attribute__((visibility("default"))) int luaopen_luatestmod_sub(lua_State* L)
{
    lua_pushstring(L, "sub");
    return 1;
}
