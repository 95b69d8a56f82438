// The client's console variables and console commands: the client and
// server variable tables, the shadow variables bound after the bindings
// file has run, the start-up commands ("dump", "set", "query", "msg",
// "time"), the built-in command table (flight, weapons, menus), the
// commands scripts register, and the Lua functions around them.
//
// Storage: a variable whose reader exists elsewhere points at that reader's
// storage (input manager, effects quality, shadow console values); the
// others live here in ClientVariables. Change callbacks pass values on to the engine (field of
// view, sound mixer, LOD levels) and raise user-interface events.
//
// What this needs of other client parts (Lua state, FireEvent, the player's
// ship, the event sender) comes through ClientConsoleHooks; an empty hook
// means "not there": the command then does nothing.
//
// Game thread only.
#pragma once

#include <cstdint>

class ConsoleVariableTable;
class EventBaseClient;
struct lua_State;

// ---- tables

// Create and delete the two process-wide tables; Get answers null while
// they do not exist.
void CreateConsoleVariableTables();
void DestroyConsoleVariableTables();
ConsoleVariableTable* GetClientVariables();
ConsoleVariableTable* GetServerVariables();

// Registers the client table (the 25 shadow and SSAO placeholders first)
// and "sFriendlyFire" in the server table; creates the tables when missing.
void RegisterClientVariables();
// Removes the placeholders and registers the shadow variables on the
// renderer's storage; the SSAO names are unknown from then on.
void BindShadowVariables();
// Appends the client table's "set" lines to path: the table's Save result
// (0 also when the file cannot be opened); -1 without a table or path.
int SaveClientVariables(const char* path);

// Storage of the variables no other part owns yet, with their defaults.
// "update_k" and "sFriendlyFire" live with the game objects that read them
// (GetClientLayerVariables).
struct ClientVariables {
    float snd_vel = 3000;
    float fov = 75;
    int32_t rHiRezBK = -1;
    int32_t rDoFogBlobs = 1;
    int32_t rDoSpaceJunk = 2;
    float rSceneLODBias = 1.0f;
    float rDistanceLODBias = 0;
    int32_t rRenderStationInMenu = 1;
    int32_t rRenderStationInLoginMenu = 1;
    int32_t rRenderStationInPDAMenu = 1;
    float rStationMenuAlpha = 0.7f;
    int32_t chat_filter = 1;
    float snd_mixahead = 0.2f;
    float snd_volume = 1.0f;
    float snd_musicvolume = 1.0f;
    uint32_t snd_performAudioLimiting = 1;
    float tts_volume = 1.0f;
    int32_t autoaim = 1;
    int32_t autodock = 1;
    int32_t flightCameraMode = 0;
    float rHUDfadeout = 4.0f;
    uint32_t filterprivatemsgs = 1;
    uint32_t filtersectormsgs = 1;
    uint32_t filterhelpmsgs = 1;
    uint32_t filtergroupmsgs = 1;
    uint32_t filterguildmsgs = 1;
    uint32_t filterlongrangemsgs = 0;
    uint32_t filterchannelmsgs = 1;
    float rHUDxscale = 640;
    float rHUDyscale = 480;
    int32_t rTargetBoxMode = 0;
    float rForwardAimOffset = 5.0f;
    char hailmsg[256] = "Hail";
    int32_t convergence = 70;
    int32_t oculusuiwidth = 1536;
    int32_t nShowNetQualReport = 0;
    int32_t rdozprepass = 0;
    int32_t stopshipinuimode = 1;
    float controlresponse = 1.0f;
    // Shown by no renderer part; the shadow values live in the renderer's
    // own storage (NQShadowConsole).
    int32_t rshowfogmaps = 0;
};
ClientVariables& GetClientVariableStorage();

// The engine's LOD levels as the two LOD variables last set them.
struct ClientLODLevels {
    int sceneLevel = 0;
    float sceneBias = 0;
    int distanceLevel = 0;
};
const ClientLODLevels& GetClientLODLevels();
// Sets the engine's distance LOD level without touching "rDistanceLODBias".
void SetDistanceLODLevel(int level);
// Sets the scene LOD level and its bias (19 - level) * 4 / 19 without
// touching "rSceneLODBias".
void SetSceneLODLevel(int level);
// The engine's LOD threshold tables, levels 0..19: the scene table falls
// geometrically from 1e8 to 1, the distance table linearly from 3 to 0.
constexpr int kLODLevels = 20;
float SceneLODThreshold(int level);
float DistanceLODThreshold(int level);
// The largest level in 1..19 whose threshold is at least value, else 0.
int SceneLODLevelOf(float value);
int DistanceLODLevelOf(float value);

// The autoaim rate limit after a change of "autoaim" (its change callback
// and the "toggleautoaim" command); event is raised when it is accepted.
void ApplyAutoaimLimit(const char* event);

// ---- commands

// "dump", "set", "query", "msg", "time".
void RegisterClientCommands();
// "Throttle", "Activate", the menu and Lua commands, the fly-mode and
// autoaim toggles and the weapon groups, in that order.
void RegisterBuiltinCommands();

// Screenshot of the window to path (a PNG); the PNG writer's result, 0 when
// nothing could be read back.
int SaveScreenshot(const char* path);

// The throttle value of the "Throttle" command, 0..1.
float GetClientThrottle();
// Jump destination and current sector set by the scripts.
int32_t GetJumpDestination();
int32_t GetCurrentSector();
void SetCurrentSector(int32_t sector);

// ---- Lua

int LuaGameGetCVar(lua_State* L);
int LuaGameSetCVar(lua_State* L);
int LuaGameGetServerCVar(lua_State* L);
int LuaGameSetServerCVar(lua_State* L);
int LuaGameSetVerboseLevel(lua_State* L);
int LuaGameSetJumpDest(lua_State* L);
int LuaGameSetCurrentSector(lua_State* L);
int LuaGameRegisterCommand(lua_State* L);
// Registers the eight functions above in the table Game.
void RegisterClientConsoleLuaFunctions(lua_State* L);

// ---- what the commands ask of other client parts

struct ClientConsoleHooks {
    lua_State* (*LuaState)() = nullptr;
    // The client engine's FireEvent (the Lua global ProcessEvent).
    void (*FireEvent)(const char* name) = nullptr;
    // Sets the player's ship's weapon groups (primary n, secondary n + 6,
    // tertiary n + 12); false when the player has no ship.
    bool (*SetWeaponGroups)(int group) = nullptr;
    // The player's activation state: false when the player has neither a
    // ship nor a turret seat. inTurret is set in a turret seat; otherwise
    // fraction is the ship status record's activation fraction (0..1).
    bool (*GetActivation)(bool* inTurret, float* fraction) = nullptr;
    // True while the station-exit cinematic runs.
    bool (*StationExitRunning)() = nullptr;
    // The sender of game events to the server.
    EventBaseClient* (*EventSender)() = nullptr;
};
ClientConsoleHooks& GetClientConsoleHooks();
