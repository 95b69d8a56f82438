#include "quorvath3/luastate.h"

#include <cstdio>
#include <lua.hpp>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "platform/bundle/resourcedir.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath3/clientseams.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"

namespace {

struct ClientLuaFunction {
    const char* table;  // null: a global
    const char* name;
    lua_CFunction fn;
};

// The client's own functions; the other client tables register through
// SeamRegisterLuaTables.
const ClientLuaFunction kClientFunctions[] = {
    {nullptr, "ResetIup", Lua_ResetIup},
    {"Game", "SetPlayerCharId", Lua_SetPlayerCharId},
    {"Game", "SetMaxFramerate", Lua_SetMaxFramerate},
    {"Game", "GetMaxFramerate", Lua_GetMaxFramerate},
    {"Game", "OpenWebBrowser", Lua_OpenWebBrowser},
    {"Game", "Quit", Lua_Quit},
    {"Game", "SetTileGridSize", Lua_SetTileGridSize},
    {"Game", "GetTileGridSize", Lua_GetTileGridSize},
    {"OManager", "AddAddonDef", Lua_AddAddonDef},
    {"OManager", "GetAddonParameter", Lua_GetAddonParameter},
};

int64_t g_playerCharId = 0;

void SetGlobals(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushstring(L, "MacOS");
    lua_setfield(L, LUA_GLOBALSINDEX, "Platform");
    lua_pushstring(L, "");
    lua_setfield(L, LUA_GLOBALSINDEX, "Subplatform");
    lua_pushstring(L, "");
    lua_setfield(L, LUA_GLOBALSINDEX, "Subsubplatform");
    lua_pushnumber(L, 6);
    lua_setfield(L, LUA_GLOBALSINDEX, "VM_VERSION");
    lua_settop(L, 0);
}

void CloseUserInterface(lua_State* L)
{
    SeamCloseToolkit();
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "iup");
    lua_gc(L, LUA_GCCOLLECT, 0);
}

}  // namespace

lua_State* CreateLuaState()
{
    gLuaArchiveLoading.store(1);
    lua_State* L = NewLuaHostState();
    if (!L) {
        LogOrPrintf("Unable to create the Lua state\n");
        return nullptr;
    }
    Luna<LuaEncodeBuffer>::Register(L);
    SetGlobals(L);
    for (const ClientLuaFunction& f : kClientFunctions)
        RegisterLuaFunction(L, f.table, f.name, f.fn);
    SeamRegisterLuaTables(L);
    RegisterStaticLuaFunctions(L);
    OpenUserInterface(L);
    return L;
}

void OpenUserInterface(lua_State* L)
{
    SeamOpenToolkit(L);
}

void ShutdownLua(lua_State* L)
{
    if (L) {
        lua_getfield(L, LUA_GLOBALSINDEX, "OnTerminate");
        if (lua_isfunction(L, -1))
            CallWithTraceback(L, 0, 0);
        else
            lua_pop(L, 1);
        CloseUserInterface(L);
        lua_close(L);
    }
    FreeStaticLuaFunctions();
}

int64_t GetPlayerCharId()
{
    return g_playerCharId;
}

// ---------------------------------------------------------------------------
// Lua functions

int Lua_ResetIup(lua_State* L)
{
    CloseUserInterface(L);
    OpenUserInterface(L);
    return 0;
}

int Lua_SetPlayerCharId(lua_State* L)
{
    g_playerCharId = static_cast<int64_t>(luaL_checknumber(L, 1));
    return 0;
}

int Lua_OpenWebBrowser(lua_State* L)
{
    if (!lua_isstring(L, 1))
        return 0;
    const char* url = lua_tostring(L, 1);
    NQSupervisor* sv = CurrentSupervisor();
    if (sv && sv->m_renderer)
        sv->m_renderer->Flip();
    if (!OpenURLInBrowser(url))
        LogOrPrintf("No web browser to open a page in.\n");
    return 0;
}

int Lua_AddAddonDef(lua_State* L)
{
    if (lua_gettop(L) < 2)
        return 0;
    const char* name = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    ParameterTable params;
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        // Copies so that lua_tostring never converts the key lua_next walks.
        lua_pushvalue(L, -2);
        lua_pushvalue(L, -2);
        const char* key = lua_tostring(L, -2);
        const char* value = lua_tostring(L, -1);
        if (key && value)
            params.SetParameter(key, value);
        lua_pop(L, 3);
    }
    uint32_t id = SeamAddAddonDef(name, params);
    if (id == 0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, id);
    return 1;
}

int Lua_GetAddonParameter(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* key = luaL_checkstring(L, 2);
    const char* value = SeamGetAddonParameter(name, key);
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    return 1;
}
