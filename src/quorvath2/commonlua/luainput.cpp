// The input manager's functions for scripts.
#include "quorvath2/commonlua/luainput.h"

#include "nq/input/inputmanager.h"
#include "quorvath2/commonlua/luahost.h"

// Only a real boolean true passes true; a truthy non-boolean such as 1 or "yes" fails
// lua_isboolean and passes false.
int LuaGameSetInputMode(lua_State* L)
{
    SetInputMode(lua_isboolean(L, 1) && lua_toboolean(L, 1));
    return 0;
}

int LuaGameGetObjectAtScreenPos(lua_State* L)
{
    float x = static_cast<float>(luaL_checknumber(L, 1));
    float y = static_cast<float>(luaL_checknumber(L, 2));
    InputClientHooks& hooks = GetInputClientHooks();
    int node = 0, object = 0;
    // A missing hook and a lookup that finds nothing both return no values, so the script sees nil
    // in both cases.
    if (!hooks.ObjectAtScreenPos || !hooks.ObjectAtScreenPos(x, y, &node, &object))
        return 0;
    lua_pushinteger(L, node);
    lua_pushinteger(L, object);
    return 2;
}

void RegisterInputLuaFunctions(lua_State* L)
{
    RegisterLuaFunction(L, "Game", "SetInputMode", LuaGameSetInputMode);
    RegisterLuaFunction(L, "Game", "GetObjectAtScreenPos", LuaGameGetObjectAtScreenPos);
}

void LuaInputManagerOnLoseFocus(lua_State* L)
{
    if (!L)
        return;
    lua_getglobal(L, "InputManagerOnLoseFocus");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // The function is popped by the call and no results are kept, so the stack is back as the
    // caller had it whether the call succeeds or fails.
    CallWithTraceback(L, 0, 0);
}
