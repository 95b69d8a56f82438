// The client's console-variable tables, their change callbacks and the Lua
// functions around them.
//
// Registration order (the order of the "set" lines in "wgaf.cfg"):
//   1. 25 shadow and SSAO placeholders sharing one dummy int, so that "set"
//      lines for them are accepted while the renderer does not read them;
//   2. the client variables of kClientRows;
//   3. "sFriendlyFire" in the server table.
// BindShadowVariables (after "wgaf.cfg" has run) removes the placeholders
// and registers the 19 shadow variables on the renderer's storage.
//
// Autoaim rate limit (the "autoaim" callback and "toggleautoaim"): a change
// arriving 1-999 ms before the deadline while armed is refused (the value
// goes back and a wait message is logged); any other change is accepted,
// arms the limit when it arrived inside that window, and moves the deadline
// to now + 1000 ms. So a second change within a second passes, a third
// within a second of the second is refused.
#include "quorvath3/clientconsole.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include <lua.hpp>

#include "nq/fx/fxparams.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/consolevar.h"
#include "nq/kernel/gamelog.h"
#include "nq/net/eventloop.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

// Both tables stay null until CreateConsoleVariableTables runs and become null again after
// DestroyConsoleVariableTables. The Lua getters and setters pass that null straight on, and then
// they push nothing or push false.
std::unique_ptr<ConsoleVariableTable> g_client;
std::unique_ptr<ConsoleVariableTable> g_server;
// Most client rows point at fields of this struct, and the tables hold those addresses. Because
// the struct is a namespace-scope object, the addresses stay valid for the life of the process.
ClientVariables g_vars;
// Only SetSceneLODLevel and SetDistanceLODLevel write to this, reached through the two LOD bias
// callbacks.
ClientLODLevels g_lod;
ClientConsoleHooks g_hooks;
// Every placeholder name points at this one int. A "set" on any of them overwrites the same value,
// and nothing in this file reads it.
int32_t g_placeholder = 0;
int32_t g_jumpDestination = 0;
int32_t g_currentSector = 0;

// The state behind ApplyAutoaimLimit. The deadline is a millisecond engine time. lastAccepted is
// the value written back when a change is refused.
struct AutoaimLimit {
    bool started = false;
    bool armed = false;
    uint32_t deadline = 0;
    int32_t lastAccepted = 0;
};
AutoaimLimit g_autoaim;

const char* const kShadowPlaceholders[] = {
    "rblurshadow", "freezefrustums", "rshowshadowmaps", "rshowfogmaps", "rcascadeblend",
    "rminshadowattenuation", "rlightbleedfactor", "rcasecadistance0", "rcasecadistance1", "rcasecadistance2",
    "rshadowmapsize", "rdossao", "rshowssao", "rssaostrength", "rssaobase", "rssaoradius", "rssaoanglemodifier",
    "rshadowbias0", "rshadowbias1", "rshadowbias2", "rshadowbias3",
    "rpoissonblur0", "rpoissonblur1", "rpoissonblur2", "rpoissonblur3",
};
// RegisterClientVariables and BindShadowVariables both walk this same array. So every name added
// as a placeholder is also the name removed.
static_assert(std::size(kShadowPlaceholders) == 25);

// One row of arguments for ConsoleVariableTable::Add. The callback is paired with changeEvent,
// which OnFireEvent and OnAutoaim use as an event name.
struct VariableRow {
    const char* name;
    void* storage;
    int type;
    ConsoleVariableCallback callback;
    const char* changeEvent;
    uint8_t flags;
};

// Reads the variable's storage as T. T must match the row's type constant, so each callback is
// registered only on rows of the matching type.
template <typename T>
T& ValueOf(ConsoleVariable* v)
{
    return *static_cast<T*>(v->value);
}

// NaN fails every comparison, so std::clamp would keep it; here it becomes low instead. The result
// is written back into the variable's storage. With (0, 1), 1.7 gives 1, -0.2 gives 0 and NaN
// gives 0.
void ClampFloat(ConsoleVariable* v, float low, float high)
{
    float& f = ValueOf<float>(v);
    f = std::isnan(f) ? low : std::clamp(f, low, high);
}

// ---- change callbacks ----

void OnClampUnit(ConsoleVariable* v, const char*) { ClampFloat(v, 0, 1); }

// 7 becomes 3 and -1 becomes 0.
void OnSpaceJunk(ConsoleVariable* v, const char*) { ValueOf<int32_t>(v) = std::clamp(ValueOf<int32_t>(v), 0, 3); }

// Sends the row's event name. It does nothing when no hook is installed or when the row has no
// event.
void OnFireEvent(ConsoleVariable*, const char* event)
{
    if (g_hooks.FireEvent && event)
        g_hooks.FireEvent(event);
}

// Without a current supervisor, the new value stays only in storage.
void OnFieldOfView(ConsoleVariable* v, const char*)
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->SetFieldOfView(ValueOf<float>(v));
}

// Clamps before handing the value on, so the stored value and the value given to the sound system
// agree.
void OnSoundVolume(ConsoleVariable* v, const char*)
{
    ClampFloat(v, 0, 1);
    SetSoundVolume(ValueOf<float>(v));
}

void OnMusicVolume(ConsoleVariable* v, const char*)
{
    ClampFloat(v, 0, 1);
    SetMusicVolume(ValueOf<float>(v));
}

// The range here is 0 to 5, not 0 to 1, so 7.5 is stored and applied as 5.
void OnMixAhead(ConsoleVariable* v, const char*)
{
    ClampFloat(v, 0, 5);
    SetSoundMixAhead(ValueOf<float>(v));
}

void OnSoundVelocity(ConsoleVariable* v, const char*) { SetSoundVelocity(ValueOf<float>(v)); }
// The unsigned value is converted to int for the audio call.
void OnAudioLimiting(ConsoleVariable* v, const char*) { SetAudioLimiting(static_cast<int>(ValueOf<uint32_t>(v))); }
void OnZPrepass(ConsoleVariable* v, const char*) { GetSupervisorHooks()->SetZPrepass(ValueOf<int32_t>(v)); }

// Maps the bias to a level through the falling threshold table. For example, a scene bias of 100
// is at most 10^(8(19-i)/19) only while i <= 14.25. That gives level 14, and SetSceneLODLevel then
// sets sceneBias to (19-14)*4/19 ≈ 1.05.
void OnSceneLOD(ConsoleVariable* v, const char*) { SetSceneLODLevel(SceneLODLevelOf(ValueOf<float>(v))); }
void OnDistanceLOD(ConsoleVariable* v, const char*) { SetDistanceLODLevel(DistanceLODLevelOf(ValueOf<float>(v))); }

// A width of 799 or less becomes 800, so 640 is stored as 800. The interface is then reloaded
// through the Lua global "ReloadInterface". With no Lua state, only the clamp happens.
void OnOculusWidth(ConsoleVariable* v, const char*)
{
    int32_t& width = ValueOf<int32_t>(v);
    if (width <= 799)
        width = 800;
    lua_State* L = g_hooks.LuaState ? g_hooks.LuaState() : nullptr;
    if (!L)
        return;
    // A global that is not a function is popped, which keeps the Lua stack balanced.
    lua_getglobal(L, "ReloadInterface");
    if (lua_isfunction(L, -1))
        CallWithTraceback(L, 0, 0);
    else
        lua_pop(L, 1);
}

// Declared here because the client rows name it before ApplyAutoaimLimit is defined outside the
// namespace.
void OnAutoaim(ConsoleVariable* v, const char* event);

// A change to any one of the three split distances re-clamps all of them through the supervisor's
// static function.
void OnCascadeDistance(ConsoleVariable*, const char*) { NQSupervisor::ClampCascadeDistances(); }

void OnShadowMapSize(ConsoleVariable*, const char*)
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->SetShadowMapSize();
}

// ---- tables ----

void AddRows(ConsoleVariableTable* table, const VariableRow* rows, size_t count)
{
    // Rows are added in array order, and that order is the registration order.
    for (size_t i = 0; i < count; ++i)
        table->Add(rows[i].name, rows[i].storage, rows[i].type, rows[i].callback, rows[i].changeEvent, rows[i].flags);
}

// Several rows point at storage outside g_vars: the input values, the layer variables, the shadow
// console, the glow variable and rDoEffects. "hailmsg" passes the buffer itself, not its address,
// because string storage is the character array. "rdoshadows" is registered here, not with the
// shadow rows, so BindShadowVariables leaves it in place.
void AddClientRows(ConsoleVariableTable* table)
{
    ClientVariables& v = g_vars;
    InputConsoleValues& in = GetInputConsoleValues();
    const VariableRow rows[] = {
        {"update_k", &GetClientLayerVariables().update_k, kCVarFloat, nullptr, nullptr, 0},
        {"snd_vel", &v.snd_vel, kCVarFloat, OnSoundVelocity, nullptr, 0},
        {"fov", &v.fov, kCVarFloat, OnFieldOfView, nullptr, 0},
        {"rHiRezBK", &v.rHiRezBK, kCVarInt, nullptr, nullptr, 0},
        {"rDoFogBlobs", &v.rDoFogBlobs, kCVarInt, nullptr, nullptr, 0},
        {"rDoEffects", &rDoEffects, kCVarInt, nullptr, nullptr, 0},
        {"rDoSpaceJunk", &v.rDoSpaceJunk, kCVarInt, OnSpaceJunk, nullptr, 0},
        {"rSceneLODBias", &v.rSceneLODBias, kCVarFloat, OnSceneLOD, nullptr, 0},
        {"rDistanceLODBias", &v.rDistanceLODBias, kCVarFloat, OnDistanceLOD, nullptr, 0},
        {"rRenderStationInMenu", &v.rRenderStationInMenu, kCVarInt, nullptr, nullptr, 0},
        {"rRenderStationInLoginMenu", &v.rRenderStationInLoginMenu, kCVarInt, nullptr, nullptr, 0},
        {"rRenderStationInPDAMenu", &v.rRenderStationInPDAMenu, kCVarInt, nullptr, nullptr, 0},
        {"rStationMenuAlpha", &v.rStationMenuAlpha, kCVarFloat, OnClampUnit, nullptr, 0},
        {"doKeyRamp", &in.doKeyRamp, kCVarInt, nullptr, nullptr, 0},
        {"flymodeflag", &in.flymodeflag, kCVarInt, OnFireEvent, "FLIGHT_MODE_CHANGED", 0},
        {"useGamepadInUI", &in.useGamepadInUI, kCVarInt, nullptr, nullptr, 0},
        {"chat_filter", &v.chat_filter, kCVarInt, nullptr, nullptr, 0},
        {"snd_mixahead", &v.snd_mixahead, kCVarFloat, OnMixAhead, nullptr, 0},
        {"snd_volume", &v.snd_volume, kCVarFloat, OnSoundVolume, nullptr, 0},
        {"snd_musicvolume", &v.snd_musicvolume, kCVarFloat, OnMusicVolume, nullptr, 0},
        {"snd_performAudioLimiting", &v.snd_performAudioLimiting, kCVarUnsigned, OnAudioLimiting, nullptr, 0},
        {"tts_volume", &v.tts_volume, kCVarFloat, OnClampUnit, nullptr, 0},
        {"autoaim", &v.autoaim, kCVarInt, OnAutoaim, "AUTOAIM_MODE_CHANGED", 0},
        {"autodock", &v.autodock, kCVarInt, nullptr, nullptr, 0},
        {"flightCameraMode", &v.flightCameraMode, kCVarInt, nullptr, nullptr, 0},
        {"rHUDfadeout", &v.rHUDfadeout, kCVarFloat, nullptr, nullptr, 0},
        {"filterprivatemsgs", &v.filterprivatemsgs, kCVarUnsigned, nullptr, nullptr, 0},
        {"filtersectormsgs", &v.filtersectormsgs, kCVarUnsigned, nullptr, nullptr, 0},
        {"filterhelpmsgs", &v.filterhelpmsgs, kCVarUnsigned, nullptr, nullptr, 0},
        {"filtergroupmsgs", &v.filtergroupmsgs, kCVarUnsigned, nullptr, nullptr, 0},
        {"filterguildmsgs", &v.filterguildmsgs, kCVarUnsigned, nullptr, nullptr, 0},
        {"filterlongrangemsgs", &v.filterlongrangemsgs, kCVarUnsigned, nullptr, nullptr, 0},
        {"filterchannelmsgs", &v.filterchannelmsgs, kCVarUnsigned, nullptr, nullptr, 0},
        {"rHUDxscale", &v.rHUDxscale, kCVarFloat, OnFireEvent, "rHUDxscale", 0},
        {"rHUDyscale", &v.rHUDyscale, kCVarFloat, OnFireEvent, "rHUDyscale", 0},
        {"rTargetBoxMode", &v.rTargetBoxMode, kCVarInt, nullptr, nullptr, 0},
        {"rForwardAimOffset", &v.rForwardAimOffset, kCVarFloat, nullptr, nullptr, 0},
        {"hailmsg", v.hailmsg, kCVarString, nullptr, nullptr, 0},
        {"convergence", &v.convergence, kCVarInt, nullptr, nullptr, 0},
        {"oculusuiwidth", &v.oculusuiwidth, kCVarInt, OnOculusWidth, nullptr, 0},
        {"nShowNetQualReport", &v.nShowNetQualReport, kCVarInt, nullptr, nullptr, 0},
        {"rdozprepass", &v.rdozprepass, kCVarInt, OnZPrepass, nullptr, 0},
        {"rdoshadows", &GetShadowConsole()->rdoshadows, kCVarInt, nullptr, nullptr, 0},
        {"stopshipinuimode", &v.stopshipinuimode, kCVarInt, nullptr, nullptr, 0},
        {"rglow", &GlowConsoleVariable(), kCVarInt, nullptr, nullptr, 0},
        {"controlresponse", &v.controlresponse, kCVarFloat, nullptr, nullptr, 0},
    };
    AddRows(table, rows, std::size(rows));
}

// Only the first eleven rows carry kCVarNoSave; the bias and blur rows do not. "rshowfogmaps"
// lives in g_vars, not in the shadow console. The six SSAO placeholder names have no row here, so
// after BindShadowVariables they are no longer in the table.
void AddShadowRows(ConsoleVariableTable* table)
{
    ClientVariables& v = g_vars;
    NQShadowConsole* s = GetShadowConsole();
    const VariableRow rows[] = {
        {"rblurshadow", &s->rblurshadow, kCVarInt, nullptr, nullptr, kCVarNoSave},
        {"freezefrustums", &s->freezefrustums, kCVarInt, nullptr, nullptr, kCVarNoSave},
        {"rshowshadowmaps", &s->rshowshadowmaps, kCVarInt, nullptr, nullptr, kCVarNoSave},
        {"rshowfogmaps", &v.rshowfogmaps, kCVarInt, nullptr, nullptr, kCVarNoSave},
        {"rcascadeblend", &s->rcascadeblend, kCVarFloat, nullptr, nullptr, kCVarNoSave},
        {"rminshadowattenuation", &s->rminshadowattenuation, kCVarFloat, nullptr, nullptr, kCVarNoSave},
        {"rlightbleedfactor", &s->rlightbleedfactor, kCVarFloat, nullptr, nullptr, kCVarNoSave},
        {"rcasecadistance0", &s->splitDistances[0], kCVarFloat, OnCascadeDistance, nullptr, kCVarNoSave},
        {"rcasecadistance1", &s->splitDistances[1], kCVarFloat, OnCascadeDistance, nullptr, kCVarNoSave},
        {"rcasecadistance2", &s->splitDistances[2], kCVarFloat, OnCascadeDistance, nullptr, kCVarNoSave},
        {"rshadowmapsize", &s->rshadowmapsize, kCVarUnsigned, OnShadowMapSize, nullptr, kCVarNoSave},
        {"rshadowbias0", &s->rshadowbias[0], kCVarFloat, nullptr, nullptr, 0},
        {"rshadowbias1", &s->rshadowbias[1], kCVarFloat, nullptr, nullptr, 0},
        {"rshadowbias2", &s->rshadowbias[2], kCVarFloat, nullptr, nullptr, 0},
        {"rshadowbias3", &s->rshadowbias[3], kCVarFloat, nullptr, nullptr, 0},
        {"rpoissonblur0", &s->rpoissonblur[0], kCVarFloat, nullptr, nullptr, 0},
        {"rpoissonblur1", &s->rpoissonblur[1], kCVarFloat, nullptr, nullptr, 0},
        {"rpoissonblur2", &s->rpoissonblur[2], kCVarFloat, nullptr, nullptr, 0},
        {"rpoissonblur3", &s->rpoissonblur[3], kCVarFloat, nullptr, nullptr, 0},
    };
    AddRows(table, rows, std::size(rows));
}

}  // namespace

// ---- autoaim ----

// Shared by the "autoaim" callback and the "toggleautoaim" command.
void ApplyAutoaimLimit(const char* event)
{
    // When called from the callback, g_vars.autoaim already holds the new value. A refusal
    // therefore has to write lastAccepted back. The first call seeds lastAccepted from that
    // current value.
    uint32_t now = GetEngineTimeMs();
    if (!g_autoaim.started) {
        g_autoaim.started = true;
        g_autoaim.lastAccepted = g_vars.autoaim;
    }
    // The subtraction is done unsigned and the result read as signed, so a deadline that has
    // already passed gives zero or a negative number. For example, deadline 1400 and now 900 give
    // 500, which is in the window; now 1500 gives -100, which is not.
    int32_t ahead = static_cast<int32_t>(g_autoaim.deadline - now);
    bool inWindow = ahead >= 1 && ahead <= 999;
    if (inWindow && g_autoaim.armed) {
        g_vars.autoaim = g_autoaim.lastAccepted;
        // With 500 ms left, the message reads "0.50 seconds".
        LogOrPrintf("Auto aim may be toggled in %.02f seconds.", ahead / 1000.0);
        return;
    }
    // Trace: a change at 0 is accepted unarmed, with deadline 1000. A change at 400 lands in the
    // window, so it is accepted and arms the limit, with deadline 1400. A change at 900 is
    // refused.
    g_autoaim.armed = inWindow;
    g_autoaim.deadline = now + 1000;
    g_autoaim.lastAccepted = g_vars.autoaim;
    if (g_hooks.FireEvent && event)
        g_hooks.FireEvent(event);
}

namespace {
void OnAutoaim(ConsoleVariable*, const char* event) { ApplyAutoaimLimit(event); }
}  // namespace

// ---- tables ----

void CreateConsoleVariableTables()
{
    // Creates only what is missing, so repeated calls keep the existing tables and their
    // variables.
    if (!g_client)
        g_client = std::make_unique<ConsoleVariableTable>();
    if (!g_server)
        g_server = std::make_unique<ConsoleVariableTable>();
}

// Afterwards, SaveClientVariables returns -1. The Lua getters push nothing, and the setters push
// false.
void DestroyConsoleVariableTables()
{
    g_client.reset();
    g_server.reset();
}

ConsoleVariableTable* GetClientVariables() { return g_client.get(); }
ConsoleVariableTable* GetServerVariables() { return g_server.get(); }
ClientVariables& GetClientVariableStorage() { return g_vars; }
const ClientLODLevels& GetClientLODLevels() { return g_lod; }
void SetDistanceLODLevel(int level) { g_lod.distanceLevel = level; }

// The bias falls linearly with the level: level 0 gives 4 and level 19 gives 0.
void SetSceneLODLevel(int level)
{
    g_lod.sceneLevel = level;
    g_lod.sceneBias = (19 - level) * 4.0f / 19.0f;
}

// Scene thresholds run from 1e8 at level 0 down to 1 at level 19. Distance thresholds run from 3
// at level 0 down to 0 at level 19.
float SceneLODThreshold(int level) { return std::pow(10.0f, 8.0f * (19 - level) / 19.0f); }
float DistanceLODThreshold(int level) { return 3.0f - 3.0f * level / 19.0f; }

namespace {

// Largest i in 1..19 whose table entry is at least value, else 0; the
// tables fall with i.
int LODLevel(float value, float (*entry)(int))
{
    // Because the entries fall, the last i that passes is the largest. For distance, 1.5 <= 3 -
    // 3i/19 holds up to i = 9.5, which gives level 9. A value above about 2.84 gives 0.
    int level = 0;
    for (int i = 1; i < kLODLevels; ++i)
        if (value <= entry(i))
            level = i;
    return level;
}

}  // namespace

int SceneLODLevelOf(float value) { return LODLevel(value, SceneLODThreshold); }
int DistanceLODLevelOf(float value) { return LODLevel(value, DistanceLODThreshold); }
// Other code fills these hooks, and FireEvent and LuaState may be null; every caller in this file
// checks before calling.
ClientConsoleHooks& GetClientConsoleHooks() { return g_hooks; }

void RegisterClientVariables()
{
    CreateConsoleVariableTables();
    for (const char* name : kShadowPlaceholders)
        g_client->Add(name, &g_placeholder, kCVarInt, nullptr, nullptr, 0);
    AddClientRows(g_client.get());
    // Goes into the server table, so Lua reaches it only through GetServerCVar and SetServerCVar.
    g_server->Add("sFriendlyFire", &GetClientLayerVariables().sFriendlyFire, kCVarInt, nullptr, nullptr, 0);
}

// Anything the config set for the placeholders went into the shared dummy int, and this function
// does not carry it over. The new rows start from the renderer's own storage.
void BindShadowVariables()
{
    CreateConsoleVariableTables();
    for (const char* name : kShadowPlaceholders)
        g_client->Remove(name);
    AddShadowRows(g_client.get());
}

// Returns -1 when there is no table or no path; otherwise it returns the table's own Save result.
int SaveClientVariables(const char* path)
{
    if (!g_client || !path)
        return -1;
    return g_client->Save(path, 0);
}

int32_t GetJumpDestination() { return g_jumpDestination; }
int32_t GetCurrentSector() { return g_currentSector; }
void SetCurrentSector(int32_t sector) { g_currentSector = sector; }

// ---- Lua ----

namespace {

// Argument 1 must really be a string, because a number is not coerced. Returning 0 gives the Lua
// caller nil for a null table, an unknown name or an unknown type. Unsigned values are pushed as
// numbers so that their full range survives.
int PushVariable(lua_State* L, ConsoleVariableTable* table)
{
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    ConsoleVariable* v = table && name ? table->Find(name) : nullptr;
    if (!v)
        return 0;
    switch (v->type) {
    case kCVarInt: lua_pushinteger(L, ValueOf<int32_t>(v)); break;
    case kCVarFloat: lua_pushnumber(L, ValueOf<float>(v)); break;
    case kCVarDouble: lua_pushnumber(L, ValueOf<double>(v)); break;
    case kCVarString: lua_pushstring(L, static_cast<const char*>(v->value)); break;
    case kCVarUnsigned: lua_pushnumber(L, ValueOf<uint32_t>(v)); break;
    default: return 0;
    }
    return 1;
}

// A number value is accepted too, and lua_tostring converts it to a string on the stack. The
// function always pushes exactly one boolean, true only when SetFromString reports non-zero.
int SetVariable(lua_State* L, ConsoleVariableTable* table)
{
    int valueType = lua_type(L, 2);
    bool ok = table && lua_type(L, 1) == LUA_TSTRING && (valueType == LUA_TSTRING || valueType == LUA_TNUMBER) &&
              table->SetFromString(lua_tostring(L, 1), lua_tostring(L, 2)) != 0;
    lua_pushboolean(L, ok);
    return 1;
}

// Lua's non-numbers read as 0. NaN and anything outside the int32 range also give 0; other values
// truncate toward zero, so 3.9 becomes 3 and -2.5 becomes -2.
int32_t TruncatedNumber(lua_State* L, int index)
{
    double n = lua_tonumber(L, index);
    if (!(n > -2147483648.0 && n < 2147483648.0))
        return 0;
    return static_cast<int32_t>(n);
}

}  // namespace

int LuaGameGetCVar(lua_State* L) { return PushVariable(L, g_client.get()); }
int LuaGameSetCVar(lua_State* L) { return SetVariable(L, g_client.get()); }
int LuaGameGetServerCVar(lua_State* L) { return PushVariable(L, g_server.get()); }
int LuaGameSetServerCVar(lua_State* L) { return SetVariable(L, g_server.get()); }

// luaL_checkinteger raises a Lua error when argument 1 is not an integer.
int LuaGameSetVerboseLevel(lua_State* L)
{
    SetLogVerbosity(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}

int LuaGameSetJumpDest(lua_State* L)
{
    g_jumpDestination = TruncatedNumber(L, 1);
    return 0;
}

int LuaGameSetCurrentSector(lua_State* L)
{
    g_currentSector = TruncatedNumber(L, 1);
    return 0;
}

// Each function is registered under the "Game" table with its Lua name, which differs from the C
// name.
void RegisterClientConsoleLuaFunctions(lua_State* L)
{
    static const struct {
        const char* name;
        lua_CFunction fn;
    } kFunctions[] = {
        {"GetCVar", LuaGameGetCVar},
        {"SetCVar", LuaGameSetCVar},
        {"GetServerCVar", LuaGameGetServerCVar},
        {"SetServerCVar", LuaGameSetServerCVar},
        {"SetVerboseLevel", LuaGameSetVerboseLevel},
        {"SetJumpDest", LuaGameSetJumpDest},
        {"SetCurrentSector", LuaGameSetCurrentSector},
        {"RegisterCommand", LuaGameRegisterCommand},
    };
    for (const auto& f : kFunctions)
        RegisterLuaFunction(L, "Game", f.name, f.fn);
}
