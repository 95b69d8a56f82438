/*
 * Fills the script tables nqrender, nqsound, SharedPreferences, Analytics, OVR, TextToSpeech and
 * SpeechToText, and adds the Game functions defined here. RegisterClientModuleTables registers the
 * nqinterface table first and then each module table through luaL_register;
 * RegisterClientGameFunctions adds the Game rows one by one and then the interface's input
 * functions. Sound calls reach the current supervisor and, for the playing track, the mixer's
 * state under the sound mutex. OVR calls reach the VR settings and the input manager, with
 * head-mouse and fixed-world state kept here. Many rows answer with a fixed value (nothing, false,
 * -1, 0, "" or "1") and do no other work.
 */
#include "quorvath3/luatables.h"

#include <cmath>
#include <cstring>
#include <lua.hpp>
#include <mutex>

#include "nq/input/inputmanager.h"
#include "nq/kernel/consolevar.h"
#include "nq/supervisor/sound.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luasound.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientversion.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/flightcontrol.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/interfacecalls.h"
#include "quorvath3/luainterface.h"
#include "quorvath3/platformglue.h"

namespace {

// Fixed answers shared by the rows that do no work: no value, false, -1 and 0.
int ReturnNothing(lua_State*) { return 0; }

int ReturnFalse(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int ReturnMinusOne(lua_State* L)
{
    lua_pushnumber(L, -1);
    return 1;
}

int ReturnZero(lua_State* L)
{
    lua_pushnumber(L, 0);
    return 1;
}

std::unique_lock<std::mutex> LockSound()
{
    // When no sound mutex exists the returned lock owns nothing, so callers run unlocked.
    std::mutex* mutex = GetSoundMutex();
    return mutex ? std::unique_lock<std::mutex>(*mutex) : std::unique_lock<std::mutex>();
}

// ---- nqsound

// Whether a new track starts: with force always; without, only when no
// track is current or the current one is a menu track ("music/...") other
// than the file.
bool MusicMayStart(NQSupervisor* sv, const char* file, bool force)
{
    // Examples without force: current "music/menu" and file "music/battle" starts; current
    // "music/battle" with the same file does not; current "ambient/wind" does not.
    const char* current = sv->GetMusicName();
    if (force || !current || !current[0])
        return true;
    if (strncmp(current, "music/", 6) != 0)
        return false;
    return strcmp(current, file) != 0;
}

int NQPlayMusic(lua_State* L)
{
    NQSupervisor* sv = CurrentSupervisor();
    const char* file = lua_tostring(L, 1);
    if (!sv || !file)
        return 0;
    bool repeat = true;
    bool force = true;
    int repeatParameter = 0;
    float volume = 1.0f;
    // The options are read only when exactly five arguments are given; any other count keeps
    // repeat and force on, parameter 0 and full volume, so a one-argument call always starts the
    // file.
    if (lua_gettop(L) == 5) {
        repeat = lua_toboolean(L, 2) != 0;
        force = lua_toboolean(L, 3) != 0;
        repeatParameter = static_cast<int>(lua_tonumber(L, 4));
        volume = static_cast<float>(lua_tonumber(L, 5));
    }
    if (MusicMayStart(sv, file, force))
        sv->LoadPlaylist(file, false, repeat, repeatParameter, volume);
    return 0;
}

int NQStopMusic(lua_State* L)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return 0;
    // A positive first argument sets parameter 6 of the playing music voice to 1 instead of
    // stopping it; zero, negative or missing stops the music.
    if (lua_tonumber(L, 1) > 0) {
        // The mixer may end or replace the track meanwhile: under its mutex.
        auto lock = LockSound();
        if (NQSoundSource* music = GetSoundPlayState().music)
            music->SetParam(6, 1.0f);
        return 0;
    }
    sv->StopMusic();  // takes the sound mutex itself
    return 0;
}

int NQPlayList(lua_State* L)
{
    NQSupervisor* sv = CurrentSupervisor();
    const char* file = lua_tostring(L, 1);
    // Always loaded as a repeating playlist, with parameter 0 and full volume.
    if (sv && file)
        sv->LoadPlaylist(file, true, true, 0, 1.0f);
    return 0;
}

int NQPlaySound(lua_State* L)
{
    NQSupervisor* sv = CurrentSupervisor();
    const char* name = lua_tostring(L, 1);
    if (!sv || !name)
        return 0;
    // A non-number volume reads 1; the voice is touched only when the volume differs from 1 and
    // the handle has one.
    float volume = lua_isnumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 1.0f;
    NQSoundHandle* handle = sv->StartSound(name);
    if (!handle)
        return 0;
    if (volume != 1.0f && handle->voice)
        handle->voice->SetParam(0, volume);
    // The handle is released right after starting, so the script gets nothing back to control the
    // sound with.
    ReleaseSoundHandle(handle);
    return 0;
}

int NQCreateSound(lua_State* L)
{
    NQSupervisor* sv = CurrentSupervisor();
    const char* name = lua_tostring(L, 1);
    if (!sv || !name)
        return 0;
    NQSoundHandle* handle = sv->NewSound(name);
    if (!handle)
        return 0;
    // The script gets a sound-effect object for the handle; this function's own handle is released
    // after the push.
    PushSoundEffect(L, handle);
    ReleaseSoundHandle(handle);
    return 1;
}

const char* StringField(lua_State* L, const char* key)
{
    lua_getfield(L, 1, key);
    // A missing field gives null, and a number field gives its text.
    const char* value = lua_tostring(L, -1);
    lua_pop(L, 1);  // the table keeps the string alive
    return value;
}

double NumberField(lua_State* L, const char* key, double fallback, int table = 1)
{
    lua_getfield(L, table, key);
    // Only nil takes the fallback; a present non-number field reads 0.
    double value = lua_isnil(L, -1) ? fallback : lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

bool BoolField(lua_State* L, const char* key, bool fallback, int table = 1)
{
    lua_getfield(L, table, key);
    // Only nil takes the fallback; false and every other present value follow Lua truth.
    bool value = lua_isnil(L, -1) ? fallback : lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

int NQLoadSound(lua_State* L)
{
    NQSupervisor* sv = CurrentSupervisor();
    // Anything but a table returns false without touching the supervisor.
    if (!lua_istable(L, 1)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const char* name = StringField(L, "soundname");
    const char* file = StringField(L, "filename");
    SoundDefinitionFlags f = ReadSoundDefinitionFlags(L, 1);
    bool ok = false;
    // The sound is defined only with both names and a supervisor; preload defaults to true,
    // samplerate to 0 and biasdist to 3000.
    if (name && file && sv)
        ok = sv->DefineSound(name, file, BoolField(L, "preload", true), f.flags, f.loopCount,
                             static_cast<float>(NumberField(L, "samplerate", 0)),
                             static_cast<float>(NumberField(L, "biasdist", 3000))) != 0;
    lua_pushboolean(L, ok);
    return 1;
}

int SetSoundDuckingLevelLua(lua_State* L)
{
    SetSoundDuckingLevel(static_cast<float>(luaL_checknumber(L, 1)));
    return 0;
}

int GetSoundDuckingLevelLua(lua_State* L)
{
    lua_pushnumber(L, GetSoundDuckingLevel());
    return 1;
}

int MuteSoundLua(lua_State* L)
{
    // A non-boolean first argument raises; the second reads as an int, 0 when missing.
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    MuteSound(lua_toboolean(L, 1), static_cast<int>(lua_tonumber(L, 2)));
    return 0;
}

// ---- SharedPreferences and Analytics

int GetBoolean(lua_State* L)
{
    // All three arguments are checked and the default given as the third is returned, since no
    // value is ever stored.
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    luaL_checktype(L, 3, LUA_TBOOLEAN);
    lua_pushboolean(L, lua_toboolean(L, 3));
    return 1;
}

int AnalyticsCall(lua_State* L)
{
    // Validates the event arguments and discards them.
    luaL_checkstring(L, 1);
    luaL_optstring(L, 2, nullptr);
    luaL_optstring(L, 3, nullptr);
    return 0;
}

// ---- OVR

bool g_headMouse = false;
// Set by SetHeadMouseLookMode when mode 3 is chosen; the look mode reads back only as 3 or 0 from
// it.
bool g_fixedWorld = false;

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

int GetMSAAMode(lua_State* L) { return PushBool(L, VRGetMSAA()); }
int GetHQCompositorFlag(lua_State* L) { return PushBool(L, VRGetHQCompositor()); }

int SetMSAAMode(lua_State* L)
{
    VRSetMSAA(lua_toboolean(L, 1) != 0);
    return 0;
}

int SetHQCompositorFlag(lua_State* L)
{
    VRSetHQCompositor(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetDynamicScalingPercentage(lua_State* L)
{
    lua_pushnumber(L, VRGetDynamicScaling());
    return 1;
}

int SetDynamicScalingPercentage(lua_State* L)
{
    VRSetDynamicScaling(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

int ResetOrientation(lua_State*)
{
    VRResetOrientation();
    return 0;
}

int GetRenderDepth(lua_State* L)
{
    lua_pushnumber(L, 32);
    return 1;
}

int EnableHeadFlyMode(lua_State* L)
{
    if (GetInputManager())
        SetHeadFlyMode(static_cast<int>(lua_tonumber(L, 1)));
    return 0;
}

int IsHeadFlyModeEnabled(lua_State* L)
{
    if (!GetInputManager())
        return 0;
    lua_pushnumber(L, HeadFlyModeEnabled());
    return 1;
}

// which selects the vector: 0 sensitivity, 1 deadzone. Missing components read 0; without an input
// manager nothing is stored or marked changed.
int SetHeadFlyValues(lua_State* L, int which)
{
    float values[3] = {static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                       static_cast<float>(lua_tonumber(L, 3))};
    if (GetInputManager()) {
        SetHeadFly(which, values);
        SetBindingsChanged();
    }
    return 0;
}

int GetHeadFlyValues(lua_State* L, int which)
{
    // Without an input manager no values are returned; otherwise always three.
    if (!GetInputManager())
        return 0;
    float values[3];
    GetHeadFly(which, values);
    for (float v : values)
        lua_pushnumber(L, v);
    return 3;
}

int SetHeadFlySensitivity(lua_State* L) { return SetHeadFlyValues(L, 0); }
int GetHeadFlySensitivity(lua_State* L) { return GetHeadFlyValues(L, 0); }
int SetHeadFlyDeadzone(lua_State* L) { return SetHeadFlyValues(L, 1); }
int GetHeadFlyDeadzone(lua_State* L) { return GetHeadFlyValues(L, 1); }

int SetStopShipInUIMode(lua_State* L)
{
    // In Lua the number 0 is true, so a number is tested by value: 0 gives "0" and 2 gives "1",
    // while true, false and nil go by truth.
    const char* text = lua_toboolean(L, 1) ? "1" : "0";
    if (lua_isnumber(L, 1))
        text = lua_tonumber(L, 1) != 0 ? "1" : "0";
    // Goes through the variable table when one exists, otherwise straight into the stored value.
    if (ConsoleVariableTable* table = GetClientVariables())
        table->SetFromString("stopshipinuimode", text);
    else
        GetClientVariableStorage().stopshipinuimode = text[0] == '1';
    return 0;
}

int GetStopShipInUIMode(lua_State* L)
{
    lua_pushboolean(L, GetClientVariableStorage().stopshipinuimode != 0);
    return 1;
}

int EnableHeadMouseMode(lua_State* L)
{
    g_headMouse = lua_toboolean(L, 1) != 0;
    SetHeadMouseMode(g_headMouse);
    // Head-mouse mode scales cursor motion to a quarter; turning it off restores 1.
    SetCursorMoveScale(g_headMouse ? 0.25f : 1.0f);
    return 0;
}

int IsHeadMouseModeEnabled(lua_State* L) { return PushBool(L, g_headMouse); }

int SetHeadMouseLookMode(lua_State* L)
{
    int mode = static_cast<int>(lua_tonumber(L, 1));
    // Mode 3 turns on the fixed-world view and gives the input manager mode 0; other modes go to
    // it unchanged with the fixed-world view off. Reading back returns only 3 or 0, so modes 1 and
    // 2 read as 0.
    g_fixedWorld = mode == 3;
    if (InputManager* im = GetInputManager())
        im->headMouseLookMode = g_fixedWorld ? 0 : mode;
    SetFixedWorldView(g_fixedWorld);
    return 0;
}

int GetHeadMouseLookMode(lua_State* L)
{
    lua_pushnumber(L, g_fixedWorld ? 3 : 0);
    return 1;
}

// ---- Game

int GetScreenSize(lua_State* L)
{
    lua_pushnumber(L, GetDisplaySizeClass());
    return 1;
}

int GetPrefString(lua_State* L)
{
    lua_pushstring(L, "");
    return 1;
}

int GetFlightMode(lua_State* L) { return PushBool(L, GetInputConsoleValues().flymodeflag != 0); }

int SetFlightMode(lua_State* L)
{
    // Reads the top of the stack, so with several arguments the last one decides.
    GetInputConsoleValues().flymodeflag = lua_toboolean(L, -1) ? 1 : 0;
    return 0;
}

int GetDesiredSpeedLua(lua_State* L)
{
    // The stored speed is a fraction of the controlled ship's limit; this returns it in the
    // limit's units.
    lua_pushnumber(L, GetDesiredSpeed() * ControlledShipSpeedLimit());
    return 1;
}

int SetDesiredSpeedLua(lua_State* L)
{
    float limit = ControlledShipSpeedLimit();
    if (limit <= 0)
        limit = 1.0f;
    // Example: a limit of 200 and an argument of 150 store 0.75, 300 stores 1, and -5 or NaN store
    // 0. A limit of 0 or less is taken as 1, so the argument itself is stored after clamping.
    float fraction = static_cast<float>(lua_tonumber(L, -1)) / limit;
    if (!(fraction > 0))  // also NaN
        fraction = 0;
    SetDesiredSpeed(fraction > 1 ? 1.0f : fraction);
    return 0;
}

int GetBindForCommand(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    InputManager::BindLookup found;
    // No value when the command has no bind; otherwise the code of the bind found, as an unsigned
    // number.
    if (!im->FindNextBindForCommand(lua_tostring(L, 1), &found))
        return 0;
    lua_pushnumber(L, static_cast<uint32_t>(found.code));
    return 1;
}

int GetCommandForBind(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    // The number is converted through uint32 to an input code; no value when no bind exists or its
    // press command has no name.
    InputBind* bind = im->GetBindForInputCode(static_cast<InputCode>(static_cast<uint32_t>(lua_tonumber(L, 1))));
    if (!bind || !bind->press || !bind->press->name)
        return 0;
    lua_pushstring(L, bind->press->name);
    return 1;
}

int GetClientBuildNumber(lua_State* L)
{
    lua_pushstring(L, "1");
    return 1;
}

int GetClientVersionLua(lua_State* L)
{
    lua_pushstring(L, GetClientVersion());
    return 1;
}

// ---- the tables

const luaL_Reg kRenderRows[] = {
    {"DrawTriangle", ReturnNothing}, {"DrawBox", ReturnNothing}, {"DrawLine", ReturnNothing},
    {"Draw3DLine", ReturnNothing},   {"SetColor", ReturnNothing}, {nullptr, nullptr},
};

// The three haptic rows do nothing and return no value.
const luaL_Reg kSoundRows[] = {
    {"NQPlayMusic", NQPlayMusic},
    {"NQStopMusic", NQStopMusic},
    {"NQPlayList", NQPlayList},
    {"NQPlaySound", NQPlaySound},
    {"NQCreateSound", NQCreateSound},
    {"NQLoadSound", NQLoadSound},
    {"SetSoundDuckingLevel", SetSoundDuckingLevelLua},
    {"GetSoundDuckingLevel", GetSoundDuckingLevelLua},
    {"MuteSound", MuteSoundLua},
    {"NQPlayHaptic", ReturnNothing},
    {"NQEnableHaptic", ReturnNothing},
    {"NQIsHapticEnabled", ReturnNothing},
    {nullptr, nullptr},
};

const luaL_Reg kPreferencesRows[] = {
    {"putBoolean", ReturnNothing},
    {"getBoolean", GetBoolean},
    {nullptr, nullptr},
};

const luaL_Reg kAnalyticsRows[] = {
    {"setUserID", AnalyticsCall},     {"logEvent", AnalyticsCall},      {"logTimedEvent", AnalyticsCall},
    {"endTimedEvent", AnalyticsCall}, {nullptr, nullptr},
};

// IsInStereoMode, GetMirrorMode and HasController always answer false, and the render depth reads
// 32 whatever is set.
const luaL_Reg kOVRRows[] = {
    {"IsInStereoMode", ReturnFalse},
    {"GetMSAAMode", GetMSAAMode},
    {"SetMSAAMode", SetMSAAMode},
    {"GetDynamicScalingPercentage", GetDynamicScalingPercentage},
    {"SetDynamicScalingPercentage", SetDynamicScalingPercentage},
    {"GetHQCompositorFlag", GetHQCompositorFlag},
    {"SetHQCompositorFlag", SetHQCompositorFlag},
    {"ResetOrientation", ResetOrientation},
    {"SetRenderDepth", ReturnNothing},
    {"SetMirrorMode", ReturnNothing},
    {"GetRenderDepth", GetRenderDepth},
    {"GetMirrorMode", ReturnFalse},
    {"HasController", ReturnFalse},
    {"EnableHeadFlyMode", EnableHeadFlyMode},
    {"IsHeadFlyModeEnabled", IsHeadFlyModeEnabled},
    {"SetHeadFlySensitivity", SetHeadFlySensitivity},
    {"GetHeadFlySensitivity", GetHeadFlySensitivity},
    {"SetHeadFlyDeadzone", SetHeadFlyDeadzone},
    {"GetHeadFlyDeadzone", GetHeadFlyDeadzone},
    {"SetStopShipInUIMode", SetStopShipInUIMode},
    {"GetStopShipInUIMode", GetStopShipInUIMode},
    {"EnableHeadMouseMode", EnableHeadMouseMode},
    {"IsHeadMouseModeEnabled", IsHeadMouseModeEnabled},
    {"SetHeadMouseLookMode", SetHeadMouseLookMode},
    {"GetHeadMouseLookMode", GetHeadMouseLookMode},
    {nullptr, nullptr},
};

const luaL_Reg kTextToSpeechRows[] = {
    {"Init", ReturnNothing},           {"Shutdown", ReturnNothing},          {"StopSpeaking", ReturnMinusOne},
    {"Speak", ReturnMinusOne},         {"SpeakAppend", ReturnMinusOne},      {"PlaySilence", ReturnMinusOne},
    {"PlaySilenceAppend", ReturnMinusOne}, {"IsSpeaking", ReturnFalse},  {nullptr, nullptr},
};

const luaL_Reg kSpeechToTextRows[] = {
    {"IsSupported", ReturnFalse}, {"Start", ReturnFalse},      {"Cancel", ReturnNothing},
    {"Stop", ReturnNothing},      {"GetResults", ReturnNothing}, {"GetState", ReturnZero},
    {nullptr, nullptr},
};

// A module table: its name, its rows, and the number of rows before the null terminator.
struct ModuleTable {
    const char* name;
    const luaL_Reg* rows;
    size_t count;
};

// Example: kRenderRows has six elements including the terminator, so its count is 5.
#define MODULE_ROWS(name, rows) {name, rows, sizeof(rows) / sizeof(rows[0]) - 1}
const ModuleTable kModuleTables[] = {
    MODULE_ROWS("nqrender", kRenderRows),
    MODULE_ROWS("nqsound", kSoundRows),
    MODULE_ROWS("SharedPreferences", kPreferencesRows),
    MODULE_ROWS("Analytics", kAnalyticsRows),
    MODULE_ROWS("OVR", kOVRRows),
    MODULE_ROWS("TextToSpeech", kTextToSpeechRows),
    MODULE_ROWS("SpeechToText", kSpeechToTextRows),
};
#undef MODULE_ROWS

// Pins the row counts, so adding or removing a row in any module table needs this check changed
// too.
static_assert(sizeof(kRenderRows) / sizeof(luaL_Reg) - 1 == 5 && sizeof(kSoundRows) / sizeof(luaL_Reg) - 1 == 12 &&
                  sizeof(kPreferencesRows) / sizeof(luaL_Reg) - 1 == 2 &&
                  sizeof(kAnalyticsRows) / sizeof(luaL_Reg) - 1 == 4 && sizeof(kOVRRows) / sizeof(luaL_Reg) - 1 == 25 &&
                  sizeof(kTextToSpeechRows) / sizeof(luaL_Reg) - 1 == 8 &&
                  sizeof(kSpeechToTextRows) / sizeof(luaL_Reg) - 1 == 6,
              "row counts of the module tables");

// No terminating row: it is walked with a range-for and never passed to luaL_register.
const luaL_Reg kGameRows[] = {
    {"GetScreenSize", GetScreenSize},
    {"ShowKeyboard", ReturnNothing},
    {"HideKeyboard", ReturnNothing},
    {"SetPrefString", ReturnNothing},
    {"RemovePrefString", ReturnNothing},
    {"GetPrefString", GetPrefString},
    {"ContainsPrefString", ReturnFalse},
    {"GetFlightMode", GetFlightMode},
    {"SetFlightMode", SetFlightMode},
    {"GetDesiredSpeed", GetDesiredSpeedLua},
    {"SetDesiredSpeed", SetDesiredSpeedLua},
    {"GetBindForCommand", GetBindForCommand},
    {"GetCommandForBind", GetCommandForBind},
    {"GetClientBuildNumber", GetClientBuildNumber},
    {"GetClientVersion", GetClientVersionLua},
};

}  // namespace

// A script number as an int: truncated, saturated at the int range, NaN 0.
// Scripts pass any number; a plain cast of one out of range is undefined.
static int SaturatedInt(double n)
{
    // Examples: 3e9 gives 2147483647 and -2.7 gives -2; the lower bound is -2147483647, so the
    // lowest int is never returned.
    if (std::isnan(n))
        return 0;
    if (n >= 2147483647.0)
        return 2147483647;
    if (n <= -2147483647.0)
        return -2147483647;
    return static_cast<int>(n);
}

SoundDefinitionFlags ReadSoundDefinitionFlags(lua_State* L, int index)
{
    SoundDefinitionFlags f{0, 0};
    if (BoolField(L, "stream", false, index))
        f.flags |= kSoundFlagStream;
    // Only exactly 2 channels marks stereo and only width 16 marks 16-bit; other values leave
    // those flags clear.
    if (SaturatedInt(NumberField(L, "channels", 0, index)) == 2)
        f.flags |= kSoundFlagStereo;
    if (SaturatedInt(NumberField(L, "width", 0, index)) == 16)
        f.flags |= kSoundFlag16Bit;
    if (BoolField(L, "vocal", false, index))
        f.flags |= kSoundFlagVocal;
    lua_getfield(L, index, "loop");
    // Any non-nil loop sets the loop flag: -3 adds loop-forever with count 3, 4 gives count 4, and
    // 0 sets the flag with count 0.
    if (!lua_isnil(L, -1)) {
        const int loop = SaturatedInt(lua_tonumber(L, -1));
        f.flags |= kSoundFlagLoop;
        if (loop < 0)
            f.flags |= kSoundFlagLoopForever;
        f.loopCount = loop < 0 ? -loop : loop;
    }
    // Pops the loop field whether or not it was nil.
    lua_pop(L, 1);
    return f;
}

void RegisterClientModuleTables(lua_State* L)
{
    // The nqinterface table is registered before the module tables.
    RegisterInterfaceTable(L);
    for (const ModuleTable& table : kModuleTables) {
        // luaL_register leaves the module table on the stack, so it is popped at once.
        luaL_register(L, table.name, table.rows);
        lua_pop(L, 1);
    }
}

void RegisterClientGameFunctions(lua_State* L)
{
    for (const luaL_Reg& row : kGameRows)
        RegisterLuaFunction(L, "Game", row.name, row.func);
    // The interface's input functions are added after the Game rows.
    RegisterInterfaceInputFunctions(L);
}
