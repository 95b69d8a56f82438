/*
 * Builds and tears down the client's single Lua state and defines the few script functions it
 * owns. CreateLuaState makes the host state and wraps the standard library's file-writing calls so
 * they refuse paths outside the data directory. It then points the engine modules at the client's
 * network, event loop and inventory, registers modules, Luna classes, globals and function tables,
 * and opens the user-interface toolkit last. ShutdownLua reverses this: the scripts' OnTerminate,
 * toolkit close, web-request and inventory shutdown, then lua_close. The player character id is
 * the one value shared between the script setter and GetPlayerCharId.
 */
#include "quorvath3/luastate.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <lua.hpp>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "platform/bundle/resourcedir.h"
#include "quorvath2/commonlua/luabase64.h"
#include "quorvath2/commonlua/luacypher.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/commonlua/luasound.h"
#include "quorvath2/commonlua/luamath3d.h"
#include "quorvath2/commonlua/luanqini.h"
#include "quorvath2/commonlua/luajoystick.h"
#include "quorvath2/commonlua/luanqmisc.h"
#include "quorvath2/commonlua/luanqnet.h"
#include "quorvath2/commonlua/luanqsys.h"
#include "quorvath2/commonlua/luaobjdef.h"
#include "quorvath2/commonlua/luaoe.h"
#include "quorvath2/commonlua/luatcpsocket.h"
#include "quorvath2/commonlua/luatimer.h"
#include "quorvath2/commonlua/luavoicechat.h"
#include "quorvath2/commonlua/luazlib.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath3/chatfilter.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/benchmark.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/demo.h"
#include "quorvath3/framestats.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/luatables.h"
#include "quorvath3/platformglue.h"
#include "quorvath3/safepath.h"
#include "quorvath3/webrequest.h"

namespace {

// One row of kClientFunctions: RegisterLuaFunction puts fn under name in the global table named by
// table, or as a global itself when table is null.
struct ClientLuaFunction {
    const char* table;  // null: a global
    const char* name;
    lua_CFunction fn;
};

// The client's own functions; the other client tables register through
// RegisterLuaTables.
const ClientLuaFunction kClientFunctions[] = {
    {nullptr, "ResetIup", Lua_ResetIup},
    {nullptr, "KillAllTimers", Lua_KillAllTimers},
    {"Game", "SetPlayerCharId", Lua_SetPlayerCharId},
    {"Game", "SetMaxFramerate", Lua_SetMaxFramerate},
    {"Game", "GetMaxFramerate", Lua_GetMaxFramerate},
    {"Game", "OpenWebBrowser", Lua_OpenWebBrowser},
    {"Game", "Quit", Lua_Quit},
    {"Game", "ShowFPS", Lua_ShowFPS},
    {"Game", "HideFPS", Lua_HideFPS},
    {"Game", "ToggleFPS", Lua_ToggleFPS},
    {"Game", "ShowFPSgraph", Lua_ShowFPSgraph},
    {"Game", "HideFPSgraph", Lua_HideFPSgraph},
    {"Game", "ToggleFPSgraph", Lua_ToggleFPSgraph},
    {"Game", "StartRecording", Lua_StartRecording},
    {"Game", "StopRecording", Lua_StopRecording},
    {"Game", "StartPlayback", Lua_StartPlayback},
    {"Game", "IOReadTest", Lua_IOReadTest},
    {"Game", "SetBufferSize", Lua_SetBufferSize},
    {"Game", "ResetBenchmark", Lua_ResetBenchmark},
    {"Game", "GetCurrentQuorvathMarkStats", Lua_GetCurrentQuorvathMarkStats},
    {"Game", "GetQuorvathMarkScore", Lua_GetQuorvathMarkScore},
    {"Game", "GetQuorvathMarkDirs", Lua_GetQuorvathMarkDirs},
    {"Game", "SetSceneScoreWeight", Lua_SetSceneScoreWeight},
    {"Game", "SetTileGridSize", Lua_SetTileGridSize},
    {"Game", "GetTileGridSize", Lua_GetTileGridSize},
    {"Game", "EndPlayback", Lua_EndPlayback},
    {"OManager", "AddAddonDef", Lua_AddAddonDef},
    {"OManager", "GetAddonParameter", Lua_GetAddonParameter},
    {"nqmisc", "chatfilter", Lua_ChatFilter},
};

// Set only by Game.SetPlayerCharId and read by GetPlayerCharId; 0 until a script sets it.
int64_t g_playerCharId = 0;

// ---- Files the scripts name for writing stay inside the data directory.
// io.open with a writing mode, io.output with a name, os.remove and os.rename
// refuse other names with a log line and the failure answer of the library
// (nil and a message); reading is not restricted.

bool RefuseUnsafePath(lua_State* L, const char* path)
{
    // Returns false when the path may be written, leaving the stack untouched; otherwise it has
    // pushed exactly two values, so each caller can return 2 at once.
    if (IsSafeDataPath(path))
        return false;
    // A null path is shown as "(none)" in both the log line and the returned message.
    LogOrPrintf("Refusing to write %s: scripts write only inside the data directory.\n", path ? path : "(none)");
    lua_pushnil(L);
    lua_pushfstring(L, "%s: outside the data directory", path ? path : "(none)");
    return true;
}

// Calls the original library function (upvalue 1) with the same arguments.
int CallOriginal(lua_State* L)
{
    // The stack holds only the arguments here, so after lua_call everything on it is a result;
    // returning lua_gettop passes all of them, however many the original gave.
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    return lua_gettop(L);
}

int GuardedOpen(lua_State* L)
{
    // A missing mode reads "r", the library's own default.
    const char* mode = luaL_optstring(L, 2, "r");
    // Any of w, a or + marks a write: "r+" and "wb" are checked, while "r" and "rb" pass straight
    // through.
    bool writes = strpbrk(mode, "wa+") != nullptr;
    if (writes && RefuseUnsafePath(L, luaL_checkstring(L, 1)))
        return 2;
    return CallOriginal(L);
}

int GuardedOutput(lua_State* L)
{
    // io.output raises instead of returning nil, using the message RefuseUnsafePath left on top;
    // non-string arguments, such as a file handle or nothing, are not checked.
    if (lua_type(L, 1) == LUA_TSTRING && RefuseUnsafePath(L, lua_tostring(L, 1)))
        return luaL_error(L, "%s", lua_tostring(L, -1));
    return CallOriginal(L);
}

int GuardedRemove(lua_State* L)
{
    if (RefuseUnsafePath(L, luaL_checkstring(L, 1)))
        return 2;
    return CallOriginal(L);
}

int GuardedRename(lua_State* L)
{
    // Both names are checked; when the source is refused the destination is not looked at, so in
    // either case only one nil-and-message pair is on the stack.
    if (RefuseUnsafePath(L, luaL_checkstring(L, 1)) || RefuseUnsafePath(L, luaL_checkstring(L, 2)))
        return 2;
    return CallOriginal(L);
}

struct GuardedFunction {
    const char* table;
    const char* name;
    lua_CFunction guard;
};

constexpr GuardedFunction kGuardedFunctions[] = {
    {"io", "open", GuardedOpen},
    {"io", "output", GuardedOutput},
    {"os", "remove", GuardedRemove},
    {"os", "rename", GuardedRename},
};

// Replaces each listed function by a closure over the original, skipping a library table that is
// absent. Stack: table, original, closure (which pops the original into upvalue 1), closure set
// back into the table, table popped.
void GuardFileWrites(lua_State* L)
{
    for (const GuardedFunction& g : kGuardedFunctions) {
        lua_getfield(L, LUA_GLOBALSINDEX, g.table);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_getfield(L, -1, g.name);
        lua_pushcclosure(L, g.guard, 1);
        lua_setfield(L, -2, g.name);
        lua_pop(L, 1);
    }
}

void SetGlobals(lua_State* L)
{
    // Cleared before and after so the stack is empty whatever the caller left.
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

// Dropping the global iup and running a full collection lets the toolkit's Lua-side objects be
// freed once the toolkit itself is closed.
void CloseUserInterface(lua_State* L)
{
    CloseToolkit();
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "iup");
    lua_gc(L, LUA_GCCOLLECT, 0);
}

}  // namespace

lua_State* CreateLuaState()
{
    // Turned on before the state exists, so it is already in force for the loads made during
    // creation.
    gLuaArchiveLoading.store(1);
    lua_State* L = NewLuaHostState();
    if (!L) {
        LogOrPrintf("Unable to create the Lua state\n");
        return nullptr;
    }
    // Done right after the state is made, before the engine modules are registered and before any
    // script runs.
    GuardFileWrites(L);
    // nqnet and TCPSocket reach the running engine through these.
    SetNqnetSources([]() { return dynamic_cast<WGAFClientIF*>(GetClientNetwork()); },
                    []() -> EventBaseClient* { return GetClientEngine(); });
    SetLuaTCPSources(GetClientLuaState, GetClientEventLoop);
    // Items find their containers through the scripts' inventory.
    InstallLuaInventoryCallouts(GetClientLuaState);
    // Timers run on the engine's loop and call back on this state; nqsys
    // writes stay inside the data directory like io.open's.
    SetLuaTimerHost(GetClientEventLoop(), L);
    // nqsys and the OE module get the same path test as the guarded io and os functions.
    SetNQSysWritePathCheck(IsSafeDataPath);
    SetOEWritePathCheck(IsSafeDataPath);
    OpenLuaMath3dModules(L);
    RegisterNQMiscModule(L);
    RegisterJoystickModule(L);
    RegisterNQSysModule(L);
    RegisterCypherModule(L);
    RegisterBase64Module(L);
    RegisterZlibModule(L);
    RegisterOEModule(L);
    RegisterOManagerModule(L);
    // Clears whatever the module registrations left on the stack before the next group.
    lua_settop(L, 0);
    RegisterClientModuleTables(L);
    RegisterInvManager(L);
    RegisterNqnetModule(L);
    RegisterBBHash(L);
    RegisterNqiniModule(L);
    lua_settop(L, 0);
    Luna<LuaTimer>::Register(L);
    Luna<LuaEncodeBuffer>::Register(L);
    Luna<LuaTCP>::Register(L);
    RegisterSoundEffect(L);
    RegisterHashGlobals(L);
    SetGlobals(L);
    // The client's own functions are registered in table order, after the globals and before the
    // game functions and RegisterLuaTables.
    for (const ClientLuaFunction& f : kClientFunctions)
        RegisterLuaFunction(L, f.table, f.name, f.fn);
    RegisterVoiceChatFunctions(L);
    RegisterClientGameFunctions(L);
    RegisterLuaTables(L);
    OpenCurlModule(L);
    RegisterStaticLuaFunctions(L);
    // Opened last, once every module, class and function table is registered.
    OpenUserInterface(L);
    return L;
}

void OpenUserInterface(lua_State* L)
{
    OpenToolkit(L);
}

void ShutdownLua(lua_State* L)
{
    if (L) {
        // OnTerminate runs first, while the toolkit and every module are still open; a missing or
        // non-function value is popped and ignored.
        lua_getfield(L, LUA_GLOBALSINDEX, "OnTerminate");
        if (lua_isfunction(L, -1))
            CallWithTraceback(L, 0, 0);
        else
            lua_pop(L, 1);
        CloseUserInterface(L);
        // The worker may still use a handle the state would collect.
        ShutdownWebRequests();
        // Items the collector frees must not call back into the closing state.
        InstallLuaInventoryCallouts(nullptr);
        lua_close(L);
        // The timer host is cleared only when it points at this state, so closing a different
        // state leaves it in place.
        if (GetLuaTimerMainState() == L)
            SetLuaTimerHost(nullptr, nullptr);
    }
    // Runs even when L is null.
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
    // iup is set to nil and collected before OpenUserInterface opens the toolkit again.
    CloseUserInterface(L);
    OpenUserInterface(L);
    return 0;
}

int Lua_SetPlayerCharId(lua_State* L)
{
    // A non-number raises a Lua error; a fractional id is truncated toward zero, so 12.9 becomes
    // 12.
    g_playerCharId = static_cast<int64_t>(luaL_checknumber(L, 1));
    return 0;
}

int Lua_OpenWebBrowser(lua_State* L)
{
    // Numbers also pass lua_isstring and are converted to their text; anything else returns
    // nothing without error.
    if (!lua_isstring(L, 1))
        return 0;
    const char* url = lua_tostring(L, 1);
    NQSupervisor* sv = CurrentSupervisor();
    // The current frame is presented first when a supervisor with a renderer exists; the URL is
    // opened either way.
    if (sv && sv->m_renderer)
        sv->m_renderer->Flip();
    OpenURL(url);
    return 0;
}

int Lua_AddAddonDef(lua_State* L)
{
    // Fewer than two arguments returns nothing without raising; with two or more, a non-string
    // name or a non-table second argument raises.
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
        // Entries whose key or value is neither a string nor a number are skipped silently.
        if (key && value)
            params.SetParameter(key, value);
        // Pops the two copies and the value, leaving the original key for lua_next.
        lua_pop(L, 3);
    }
    uint32_t id = AddAddonDefinition(name, params);
    // An id of 0 is reported as nil, any other id as a number.
    if (id == 0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, id);
    return 1;
}

int Lua_ChatFilter(lua_State* L)
{
    // With the filter option at 0 the call returns no value at all, so the script reads nil.
    if (GetClientVariableStorage().chat_filter == 0)
        return 0;
    std::string text;
    int type = lua_type(L, 1);
    // Any other type leaves text empty, and the result is "".
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        // A copy of the argument: a number converts in its own slot only.
        lua_pushvalue(L, 1);
        size_t size = 0;
        const char* given = lua_tolstring(L, -1, &size);
        text.assign(given, size);
    }
    // Filtering rewrites the buffer in place and keeps its length, so the pushed string has the
    // input's size.
    ChatFilter::FilterInPlace(text.data(), text.size());
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int Lua_GetAddonParameter(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* key = luaL_checkstring(L, 2);
    // nil when GetAddonDefinitionParameter gives no value for the name and key.
    const char* value = GetAddonDefinitionParameter(name, key);
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    return 1;
}
