/*
 * Implements the Lua functions of the nqinterface table and the joystick table's ScanForJoysticks.
 * It also gives C++ entry points for level graphics, login options, the captcha and touch
 * callbacks. Each Lua function reads its arguments by position and looks up the supervisor,
 * renderer, input manager or effects database when called. When that part is missing it returns no
 * results. File-static values carry state between calls: the last backdrop sector, the script
 * timestep, the username and signup options, and the pending captcha code. Calls that change
 * settings mark the bindings changed instead of saving them on the spot.
 */
#include "quorvath3/luainterface.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <random>
#include <string>
#include <sys/utsname.h>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxtrail.h"
#include "nq/input/ginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/kernel/consolevar.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luna.h"
#include "nq/nqiface/nqwndmanager.h"
#include "quorvath3/captchaimage.h"
#include "quorvath3/clientbackdrop.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/cockpit.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/hudscale.h"
#include "quorvath3/interfacecalls.h"
#include "quorvath3/optionmodels.h"
#include "quorvath3/platformglue.h"
#include "quorvath3/safepath.h"
#include "quorvath3/windowevents.h"

const char kCaptchaCharacters[] = "2345689abcdefghikmnopqrstuvwxyz";

namespace {

static_assert(sizeof(kCaptchaCharacters) - 1 == 31, "the captcha set has 31 characters");

constexpr int kDriverTypeVideo = 5;
constexpr int kDriverTypeSound = 1;
// Marker bits for keyboard and joystick codes. BindJoystickCommand puts the joystick number from
// bit 12 up and the element in the low 12 bits.
constexpr uint32_t kKeyboardCodeBit = 0x10000000;
constexpr uint32_t kJoystickCodeBit = 0x40000000;

// Sector of the last backdrop set up, 0 before any; InitializeLevelGraphics compares the new
// sector with it.
int g_lastSector = 0;
// Last value given to SetTimestep, kept as given; only the value passed to the clock is clamped.
int g_timestep = 0;
// Room for 64 characters plus the terminator; g_hasUsername tells an empty option apart from no
// option.
char g_username[65];
bool g_hasUsername = false;
std::string g_signup;
bool g_hasSignup = false;
// Pending captcha code. Empty means none is pending, and CheckCaptcha empties it after every
// check.
char g_captcha[7] = "";

NQSupervisor* Supervisor() { return CurrentSupervisor(); }

NQGL* Renderer()
{
    NQSupervisor* sv = Supervisor();
    // Null when there is no supervisor, so every renderer call below checks the result.
    return sv ? sv->m_renderer : nullptr;
}

float FrameSeconds()
{
    GameClock* clock = GetCurrentGameClock();
    // 0 without a game clock.
    return clock ? clock->GetDeltaSeconds() : 0.0f;
}

// A numeric argument overrides the frame time, as in NQUpdateFrame(0.5); otherwise the game
// clock's last delta is used.
float OptionalSeconds(lua_State* L, int index)
{
    return lua_isnumber(L, index) ? static_cast<float>(lua_tonumber(L, index)) : FrameSeconds();
}

// lua_tonumber gives 0 for non-numbers, and the cast truncates toward zero, so 2.9 reads as 2.
int IntArg(lua_State* L, int index) { return static_cast<int>(lua_tonumber(L, index)); }
float FloatArg(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
// True only for the boolean true.
bool TrueArg(lua_State* L, int index) { return lua_isboolean(L, index) && lua_toboolean(L, index); }

}  // namespace

// ---- scene

void UninitializeLevelGraphics()
{
    DestroyCurrentBackground();
    // The particles and the trails of the level go with it.
    if (FXManager* effects = GetFXManager())
        effects->ClearParticles();
    NQTrailLine::DeleteAll();
}

void InitializeLevelGraphics(int sector, int force)
{
    // Nothing changes while a backdrop exists, not even g_lastSector.
    if (HasBackdrop())
        return;
    // Sectors in different blocks of 256 share no backdrop textures.
    uint32_t blocks = static_cast<uint32_t>(g_lastSector - 1) ^ static_cast<uint32_t>(sector - 1);
    if (!gClientStartup.cachedResources && blocks >= 256)
        ReleaseSharedBackdropTextures();
    // Forcing, or a sector change, clears the old level's graphics before the new backdrop is
    // made.
    if (force != 0 || sector != g_lastSector)
        UninitializeLevelGraphics();
    // Recorded before creation, so a failed creation still counts as the last sector.
    g_lastSector = sector;
    // The storm starts at once only when the backdrop was made and Game.Storm's flag is set.
    if (CreateBackdrop(sector, force) && StormFlag())
        BackdropStorm(true, true);
}

namespace {

int InitializeLevelGfx(lua_State* L)
{
    InitializeLevelGraphics(IntArg(L, 1), IntArg(L, 2));
    return 0;
}

int UninitializeLevelGfx(lua_State*)
{
    UninitializeLevelGraphics();
    return 0;
}

int UnloadTextures(lua_State*)
{
    if (NQSupervisor* sv = Supervisor())
        sv->EvictAllTextures();
    return 0;
}

int EvictTextures(lua_State*)
{
    // The eviction is requested through the renderer's string query; the answer is ignored.
    if (NQGL* gl = Renderer())
        gl->GetString("evicttextures");
    return 0;
}

int StartStormFX(lua_State* L)
{
    // Argument 1's truth chooses an immediate start; without a backdrop nothing happens.
    if (HasBackdrop())
        BackdropStorm(true, lua_toboolean(L, 1) != 0);
    return 0;
}

int StopStormFX(lua_State* L)
{
    if (HasBackdrop())
        BackdropStorm(false, lua_toboolean(L, 1) != 0);
    return 0;
}

int SetFogInfo(lua_State* L)
{
    float nearDistance = FloatArg(L, 1);
    float farDistance = FloatArg(L, 2);
    GVector* colour = CheckGVector(L, 3);
    // The vector's x, y and z become the fog's red, green and blue.
    float rgb[3] = {colour->x, colour->y, colour->z};
    if (HasBackdrop())
        BackdropFog(nearDistance, farDistance, rgb);
    return 0;
}

int SetTimestep(lua_State* L)
{
    g_timestep = IntArg(L, 1);
    // Steps of 0 or below reach the clock as 0, while g_timestep keeps the value as given.
    SetClockOverrideMode(g_timestep > 0 ? g_timestep : 0);
    return 0;
}

int SetCamera(lua_State* L)
{
    GVector* eye = CheckGVector(L, 1);
    GVector* lookAt = CheckGVector(L, 2);
    GVector* up = CheckGVector(L, 3);
    // The three vectors are passed as pointers into the Lua values, together with the camera slot
    // 2.
    if (NQSupervisor* sv = Supervisor())
        sv->SetCamera(2, eye, lookAt, up);
    return 0;
}

int AddDirectionalLight(lua_State* L)
{
    GVector* direction = CheckGVector(L, 1);
    NQSupervisor* sv = Supervisor();
    if (!sv)
        return 0;
    // White, range and radius 100, constant falloff 1; the direction is
    // kept where a directional light's renderer reads it.
    auto* light = new NQLight(NQLIGHT_DIRECTIONAL);
    // The direction is stored in the light's position field, and the supervisor takes the new
    // light.
    light->m_position = *direction;
    sv->AddLight(light);
    return 0;
}

int Draw3DScene(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    if (!sv)
        return 0;
    int mode;
    // Boolean false turns scene drawing off and leaves the background picture alone. True means
    // mode 1, and a number is the mode itself, truncated.
    if (lua_isboolean(L, 1)) {
        if (!lua_toboolean(L, 1)) {
            sv->m_draw3dscene = 0;
            return 0;
        }
        mode = 1;
    } else {
        mode = IntArg(L, 1);
    }
    // Mode 0 shows the 2D background picture in place of the scene; any other mode removes it.
    ShowBackgroundPicture(mode == 0);
    sv->m_draw3dscene = mode;
    return 0;
}

int Set3DViewport(lua_State* L)
{
    if (NQSupervisor* sv = Supervisor())
        sv->Set3DViewport(FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4));
    return 0;
}

int SetFOV(lua_State* L)
{
    if (NQSupervisor* sv = Supervisor())
        sv->SetFieldOfView(FloatArg(L, 1));
    return 0;
}

int QueryVideo(lua_State* L)
{
    const char* key = lua_tostring(L, 1);
    NQGL* gl = Renderer();
    // A missing key or renderer, or a null answer, gives the empty string, so QueryVideo always
    // returns one string.
    const char* answer = gl && key ? gl->GetString(key) : nullptr;
    lua_pushstring(L, answer ? answer : "");
    return 1;
}

int QueryAudio(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    // Only tells whether a sound driver is present, as one of two fixed strings.
    lua_pushstring(L, sv && sv->m_sounddriver ? "YAY FOR SOUND!" : "BOO NO SOUND.");
    return 1;
}

int GetXResolution(lua_State* L)
{
    // Pixel sizes of the user-interface screen, not of the scene target.
    lua_pushnumber(L, GetUIScreenWidth());
    return 1;
}

int GetYResolution(lua_State* L)
{
    lua_pushnumber(L, GetUIScreenHeight());
    return 1;
}

int ReturnFalse(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int ReturnTrue(lua_State* L)
{
    lua_pushboolean(L, 1);
    return 1;
}

int ReturnNothing(lua_State*) { return 0; }

int ReturnZero(lua_State* L)
{
    lua_pushnumber(L, 0);
    return 1;
}

int ReturnEmptyString(lua_State* L)
{
    lua_pushstring(L, "");
    return 1;
}

// ---- option arrays

// The driver's options as an option array; choice labels are the driver's
// own and not known here, so each entry carries its name and value.
void PushDriverOptions(lua_State* L, const NQGLOptions* options)
{
    lua_createtable(L, options->count, 0);
    for (int i = 0; i < options->count; ++i) {
        const NQGLOption& o = options->entries[i];
        lua_createtable(L, 0, 2);
        lua_pushstring(L, o.name ? o.name : "");
        lua_setfield(L, -2, "name");
        int value = o.choice;
        // Entry 0's value is the client's visual-quality level, not the driver's stored choice.
        // Values are pushed 1-based, so level 2 reads as 3.
        if (i == 0)
            value = GetVisualQualityLevel();
        lua_pushnumber(L, value + 1);
        lua_setfield(L, -2, "value");
        lua_rawseti(L, -2, i + 1);
    }
}

int GetVideoOptions(lua_State* L)
{
    NQGL* gl = Renderer();
    NQGLOptions* options = gl ? gl->GetOptions() : nullptr;
    // Without a renderer or options the function returns no results, so the script sees nil.
    if (!options)
        return 0;
    PushDriverOptions(L, options);
    return 1;
}

int SetVideoOptions(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    NQGL* gl = Renderer();
    NQGLOptions* options = gl ? gl->GetOptions() : nullptr;
    if (!options || !lua_istable(L, 1))
        return 0;
    for (int i = 0; i < options->count; ++i) {
        lua_rawgeti(L, 1, i + 1);
        // Each array number minus 1 becomes the driver's choice; a missing element reads as 0 and
        // becomes -1.
        options->entries[i].choice = static_cast<int32_t>(lua_tonumber(L, -1)) - 1;
        lua_pop(L, 1);
    }
    bool apply = lua_toboolean(L, 2) != 0;
    // The mode size is noted before SetOptions, so a change can be seen after UpdateVideoModeInfo.
    int oldWidth = sv->m_videomode.width;
    int oldHeight = sv->m_videomode.height;
    gl->SetOptions(options);
    sv->UpdateVideoModeInfo();
    // Visual quality comes from entry 0 only when that entry is named "Visual Quality"; otherwise
    // level 0 is applied.
    bool quality = options->count > 0 && options->entries[0].name &&
                   strcmp(options->entries[0].name, "Visual Quality") == 0;
    ApplyVisualQuality(quality ? options->entries[0].choice : 0);
    // The HUD scale is recomputed only when argument 2 is true and the mode size has really
    // changed.
    if (apply && (sv->m_videomode.width != oldWidth || sv->m_videomode.height != oldHeight))
        ComputeHUDScale();
    return 0;
}

bool SoundDriverActive()
{
    NQSupervisor* sv = Supervisor();
    return sv && sv->m_sounddriver;
}

int GetAudioOptions(lua_State* L)
{
    // No sound driver gives no results, even when an audio model exists.
    if (!SoundDriverActive())
        return 0;
    return PushOptionModelOfKind(L, OptionKind::Audio) ? 1 : 0;
}

void SetClientVariable(const char* name, const char* text)
{
    // Without a variable table the setting is dropped.
    if (ConsoleVariableTable* table = GetClientVariables())
        table->SetFromString(name, text);
}

int SetAudioOptions(lua_State* L)
{
    if (!SoundDriverActive() || !lua_istable(L, 1))
        return 0;
    // Option values: the array's numbers minus 1.
    double values[3];
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(L, 1, i + 1);
        values[i] = lua_tonumber(L, -1) - 1;
        lua_pop(L, 1);
    }
    char text[64];
    // Example: the array {8, 6, 2} sets snd_volume to 0.7, snd_musicvolume to 0.5 and
    // snd_performAudioLimiting to 1.
    snprintf(text, sizeof text, "%g", values[0] / 10.0);
    SetClientVariable("snd_volume", text);
    snprintf(text, sizeof text, "%g", values[1] / 10.0);
    SetClientVariable("snd_musicvolume", text);
    snprintf(text, sizeof text, "%d", static_cast<int>(values[2]));
    SetClientVariable("snd_performAudioLimiting", text);
    return 0;
}

int GetModelOptions(lua_State* L, OptionKind kind)
{
    return PushOptionModelOfKind(L, kind) ? 1 : 0;
}

int SetModelOptions(lua_State* L, OptionKind kind)
{
    ApplyOptionModelOfKind(L, 1, kind);
    // The bindings are marked changed even when applying returned false.
    SetBindingsChanged();
    return 0;
}

int GetGraphicsOptions(lua_State* L) { return GetModelOptions(L, OptionKind::Graphics); }
int SetGraphicsOptions(lua_State* L) { return SetModelOptions(L, OptionKind::Graphics); }
int GetGameOptions(lua_State* L) { return GetModelOptions(L, OptionKind::Game); }
int SetGameOptions(lua_State* L) { return SetModelOptions(L, OptionKind::Game); }
int GetMouseOptions(lua_State* L) { return GetModelOptions(L, OptionKind::Mouse); }
int SetMouseOptions(lua_State* L) { return SetModelOptions(L, OptionKind::Mouse); }
int GetAccelerometerOptions(lua_State* L) { return GetModelOptions(L, OptionKind::Accelerometer); }
int SetAccelerometerOptions(lua_State* L) { return SetModelOptions(L, OptionKind::Accelerometer); }

int SetVisualQuality(lua_State* L)
{
    // Scripts pass 1-based levels, so 3 applies level 2.
    ApplyVisualQuality(IntArg(L, 1) - 1);
    SetBindingsChanged();
    return 0;
}

// ---- drivers

int PushDriverName(lua_State* L, const char* name)
{
    // With no name nothing is pushed, so the script sees nil.
    if (!name)
        return 0;
    lua_pushstring(L, name);
    return 1;
}

int GetCurrentVideoDriverName(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    return PushDriverName(L, sv ? sv->GetVideoDriverName() : nullptr);
}

int GetCurrentAudioDriverName(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    return PushDriverName(L, sv ? sv->GetAudioDriverName() : nullptr);
}

// Pushes the name of each driver of the type in list order, then the 1-based position of current
// among them (0 when it is not there), and returns count + 1 results. Example: drivers A and B
// with B current push "A", "B", 2.
int PushDrivers(lua_State* L, int type, const NQDriverInfo* current)
{
    NQSupervisor* sv = Supervisor();
    int count = 0;
    int position = 0;
    if (sv) {
        for (NQDriverInfo* record : sv->m_driverList) {
            if (!record || record->type != type)
                continue;
            ++count;
            lua_pushstring(L, record->name ? record->name : "");
            if (record == current)
                position = count;
        }
    }
    lua_pushnumber(L, position);
    return count + 1;
}

int GetVideoDrivers(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    return PushDrivers(L, kDriverTypeVideo, sv ? sv->m_currentvideodriverinfo : nullptr);
}

int GetAudioDrivers(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    return PushDrivers(L, kDriverTypeSound, sv ? sv->m_currentsounddriverinfo : nullptr);
}

NQDriverInfo* FindDriver(int type, const NQDriverInfo* current, const char* name)
{
    NQSupervisor* sv = Supervisor();
    if (!sv || !name)
        return nullptr;
    for (NQDriverInfo* record : sv->m_driverList)
        if (record && record->type == type && record != current && record->name && strcmp(record->name, name) == 0)
            return record;
    return nullptr;
}

int SetVideoDriver(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    if (!sv)
        return 0;
    // The name is read from the top of the stack, that is, the last argument.
    if (NQDriverInfo* record = FindDriver(kDriverTypeVideo, sv->m_currentvideodriverinfo, lua_tostring(L, -1)))
        RequestRenderDriver(record);
    return 0;
}

int SetAudioDriver(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    if (!sv)
        return 0;
    NQDriverInfo* record = FindDriver(kDriverTypeSound, sv->m_currentsounddriverinfo, lua_tostring(L, -1));
    // When the switch to a found driver fails, a message is logged and the process exits with
    // status -1.
    if (record && !sv->SwitchSoundDriver(record)) {
        LogOrPrintf("Can't set audio driver!\n");
        exit(-1);
    }
    return 0;
}

// ---- the frame

int NQPoll(lua_State* L)
{
    NQSupervisor* sv = Supervisor();
    // When ProcessEvents returns 0, true is pushed as a second result after the clock's seconds.
    bool closing = sv && sv->ProcessEvents(0) == 0;
    GameClock* clock = GetCurrentGameClock();
    // The clock advances on every poll, and its return value is what the script receives.
    float seconds = clock ? clock->Update() : 0.0f;
    lua_pushnumber(L, seconds);
    if (!closing)
        return 1;
    lua_pushboolean(L, 1);
    return 2;
}

int NQUpdateFrame(lua_State* L)
{
    float seconds = OptionalSeconds(L, 1);
    // Finished sounds are reaped before objects are animated by the frame time.
    if (NQSupervisor* sv = Supervisor()) {
        sv->ReapSounds();
        sv->AnimateObjects(seconds);
    }
    return 0;
}

int NQRenderFrame(lua_State* L)
{
    float seconds = OptionalSeconds(L, 1);
    NQSupervisor* sv = Supervisor();
    NQGL* gl = Renderer();
    if (sv && gl) {
        // Mesh objects are prepared even when BeginScene then fails.
        sv->PrepareMeshObjects(seconds);
        int began = gl->BeginScene();
        // The order is: bind the fixed-resolution target, clear, shadow maps, the frame, then the
        // windows on top. The target is presented before EndScene, and the shadow-map wait comes
        // after it.
        if (began) {
            BindFixedResolutionTarget(gl);
            gl->Clear(7);
            sv->RenderShadowMaps();
            sv->RenderFrame();
            NQWndManager::DrawAll(gl);
            PresentFixedResolutionTarget(gl);
            gl->EndScene();
            sv->WaitShadowMaps();
            PresentFrame(gl, began, 1);
        }
    }
    // The gamepad pointer is updated on every call, even when no frame was drawn.
    UpdateGamepadPointer(seconds);
    return 0;
}

int NQBeginFrame(lua_State* L)
{
    NQGL* gl = Renderer();
    // True only when a renderer exists and BeginScene returns non-zero.
    lua_pushboolean(L, gl && gl->BeginScene());
    return 1;
}

int NQEndFrame(lua_State*)
{
    if (NQGL* gl = Renderer())
        gl->EndScene();
    return 0;
}

int NQClearFrame(lua_State*)
{
    if (NQGL* gl = Renderer())
        gl->Clear(7);
    return 0;
}

int NQFlipFrame(lua_State*)
{
    if (NQGL* gl = Renderer())
        PresentFrame(gl, 1, 1);
    return 0;
}

// ---- console and settings

int NQProcessCommand(lua_State* L)
{
    const char* line = lua_tostring(L, 1);
    // Does nothing without a command line or a console.
    if (line && TheCommandConsole)
        TheCommandConsole->Exec(line);
    return 0;
}

int NQLoadCommands(lua_State* L)
{
    const char* file = lua_tostring(L, 1);
    if (!file || !TheCommandConsole)
        return 0;
    // Console scripts run commands that write files: only the data
    // directory's own are run.
    if (!IsSafeDataPath(file)) {
        LogOrPrintf("Refusing to run %s: command files are read only inside the data directory.\n", file);
        return 0;
    }
    TheCommandConsole->ExecFile(file);
    return 0;
}

int NQSaveCfg(lua_State*)
{
    // Saving is only marked here; this call writes no file.
    SetBindingsChanged();
    return 0;
}

// ---- effects database

int AddFXEffect(lua_State* L)
{
    FXInfo* info = GetFXInfo();
    // Needs four arguments: entry, section, a value, and a table in argument 4 with more values.
    if (lua_gettop(L) < 4 || !info || !lua_istable(L, 4))
        return 0;
    const char* entry = lua_tostring(L, 1);
    const char* section = lua_tostring(L, 2);
    // Argument 3 is defined first, with no parameter value.
    info->Define(section, entry, lua_tostring(L, 3), nullptr);
    size_t n = lua_objlen(L, 4);
    // A non-empty array defines each element as a value. Otherwise the table is walked as
    // key/value pairs.
    if (n > 0) {
        for (size_t i = 1; i <= n; ++i) {
            lua_rawgeti(L, 4, static_cast<int>(i));
            info->Define(section, entry, nullptr, lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        return 0;
    }
    lua_pushnil(L);
    while (lua_next(L, 4)) {
        // Copies, so that converting them never disturbs lua_next's key.
        lua_pushvalue(L, -2);
        lua_pushvalue(L, -2);
        info->Define(section, entry, lua_tostring(L, -2), lua_tostring(L, -1));
        // Pops both copies and the value, leaving the key for the next lua_next.
        lua_pop(L, 3);
    }
    return 0;
}

int GetFXStringList(lua_State* L)
{
    FXInfo* info = GetFXInfo();
    const char* name = lua_tostring(L, 1);
    FXInfoList* list = info && name ? info->FindList(name) : nullptr;
    if (!list)
        return 0;
    // One array element per list item, holding each item's first string or "".
    lua_createtable(L, list->Count(), 0);
    for (int i = 0; i < list->Count(); ++i) {
        const char* word = list->items[i]->GetString(0);
        lua_pushstring(L, word ? word : "");
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int GetFXEffect(lua_State* L)
{
    FXInfo* info = GetFXInfo();
    const char* name = lua_tostring(L, 1);
    FXInfoObject* object = info && name ? info->FindObject(name) : nullptr;
    if (!object)
        return 0;
    lua_newtable(L);
    for (const auto& param : object->params) {
        // Each pair's first string becomes the field name and its second string the value.
        lua_pushstring(L, param.second.c_str());
        lua_setfield(L, -2, param.first.c_str());
    }
    return 1;
}

int Cockpit(lua_State* L)
{
    // A boolean switches the cockpit on or off. A string loads a model file, with the name
    // defaulting to Cockpit01 when it is missing or empty. Any other type does nothing.
    if (lua_isboolean(L, 1)) {
        EnableCockpit(lua_toboolean(L, 1) != 0);
        return 0;
    }
    if (lua_type(L, 1) != LUA_TSTRING)
        return 0;
    const char* name = lua_tostring(L, 2);
    if (!name || !*name)
        name = "Cockpit01";
    lua_pushboolean(L, LoadCockpitModel(lua_tostring(L, 1), name));
    return 1;
}

// ---- bindings

void PushBindName(lua_State* L, const InputBind* bind, int* index)
{
    lua_pushstring(L, GetBindKeyName(bind));
    // The index is raised before use, so the names fill the array from 1.
    lua_rawseti(L, -2, ++*index);
}

int GetBindsForCommand(lua_State* L)
{
    InputManager* im = GetInputManager();
    const char* command = lua_tostring(L, 1);
    if (!im || !command)
        return 0;
    lua_newtable(L);
    int index = 0;
    InputManager::BindLookup found;
    // The first lookup passes the command; later ones pass nullptr to continue the same search.
    for (bool more = im->FindNextBindForCommand(command, &found); more;
         more = im->FindNextBindForCommand(nullptr, &found)) {
        uint32_t element = found.code & 0xfff;
        bool joystick = (found.code & kJoystickCodeBit) != 0;
        // Joystick codes with elements 100-107, the range AxisElement gives axis kinds 0-7, are
        // left out of the list.
        if (joystick && element >= 100 && element <= 107)
            continue;
        InputBind bind;
        bind.code = found.code;
        bind.keyName = found.keyName;
        PushBindName(L, &bind, &index);
    }
    return 1;
}

int BindCommand(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    // The number is converted to 32 bits before binding; the bindings are marked changed even when
    // Bind fails.
    int ok = im->Bind(static_cast<InputCode>(static_cast<uint32_t>(lua_tonumber(L, 1))), lua_tostring(L, 2));
    SetBindingsChanged();
    lua_pushboolean(L, ok != 0);
    return 1;
}

int UnbindCommand(lua_State* L)
{
    InputManager* im = GetInputManager();
    const char* command = lua_tostring(L, 1);
    if (!im || !command)
        return 0;
    im->UnbindCommand(command);
    SetBindingsChanged();
    return 0;
}

// The input element of a controller axis kind: x..Rv 100-107, A..F 112-117.
int AxisElement(int kind)
{
    // Example: kind 3 gives 103, kind 9 gives 113, and kind 14 gives -1.
    if (kind >= 0 && kind <= 7)
        return 100 + kind;
    if (kind >= 8 && kind <= 13)
        return 112 + (kind - 8);
    return -1;
}

int BindJoystickCommand(lua_State* L)
{
    GInput* driver = GetGInput();
    InputManager* im = GetInputManager();
    if (!driver || !im)
        return 0;
    int joystick = IntArg(L, 1);
    int axis = IntArg(L, 2);
    ControllerRecord* record = driver->GetJoystick(joystick);
    // axis is 1-based. It must fit both the record's axis count and kMaxControllerAxes, and that
    // slot must hold an axis.
    if (!record || axis < 1 || axis > record->axisCount || axis > kMaxControllerAxes || !record->axes[axis - 1])
        return 0;
    int element = AxisElement(record->axes[axis - 1]->kind);
    if (element < 0)
        return 0;
    // Example: joystick 1 with an axis of kind 2 gives 0x40000000 | 0x1000 | 102.
    uint32_t code = kJoystickCodeBit | (static_cast<uint32_t>(joystick) << 12) | static_cast<uint32_t>(element);
    int ok = im->Bind(static_cast<InputCode>(code), lua_tostring(L, 3));
    SetBindingsChanged();
    lua_pushboolean(L, ok != 0);
    return 1;
}

int GetInputCodeByName(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    InputCode code = name ? InputNameToCode(name) : InputCode(0);
    // A code of 0 counts as an unknown name and pushes nothing.
    if (static_cast<uint32_t>(code) == 0)
        return 0;
    lua_pushnumber(L, static_cast<uint32_t>(code));
    return 1;
}

int GetNameForInputCode(lua_State* L)
{
    const char* name = InputCodeToName(static_cast<InputCode>(static_cast<uint32_t>(lua_tonumber(L, 1))));
    if (!name)
        return 0;
    lua_pushstring(L, name);
    return 1;
}

void PushEventName(lua_State* L, const BaseEvent* event)
{
    if (event && event->name)
        lua_pushstring(L, event->name);
    else
        lua_pushnil(L);
}

int GetCommandForKeyboardBind(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    // The script passes the keyboard code without its marker bit, which is added here.
    uint32_t code = static_cast<uint32_t>(lua_tonumber(L, 1)) | kKeyboardCodeBit;
    InputBind* bind = im->GetBindForInputCode(static_cast<InputCode>(code));
    // Returns nothing unless the bind has a press or a release event; a missing one of the two is
    // pushed as nil.
    if (!bind || (!bind->press && !bind->release))
        return 0;
    PushEventName(L, bind->press);
    PushEventName(L, bind->release);
    return 2;
}

int GetMouseLookMode(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    lua_pushboolean(L, im->GetMouseLookMode());
    return 1;
}

int SetMouseLookMode(lua_State* L)
{
    if (InputManager* im = GetInputManager()) {
        im->SetMouseLookMode(lua_toboolean(L, 1) != 0);
        SetBindingsChanged();
    }
    return 0;
}

int GetMouseSensitivity(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    // The input manager keeps half the script's value: a stored 0.5 reads as 1.0, and setting 1.0
    // stores 0.5.
    lua_pushnumber(L, im->mouseSensitivity * 2.0f);
    return 1;
}

int SetMouseSensitivity(lua_State* L)
{
    if (InputManager* im = GetInputManager()) {
        im->mouseSensitivity = FloatArg(L, 1) / 2.0f;
        SetBindingsChanged();
    }
    return 0;
}

int GetAccelerometerSensitivity(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    lua_pushnumber(L, im->accelSensitivity);
    return 1;
}

int SetAccelerometerSensitivity(lua_State* L)
{
    if (InputManager* im = GetInputManager()) {
        im->accelSensitivity = FloatArg(L, 1);
        SetBindingsChanged();
    }
    return 0;
}

int GetAccelerometerCenteredAngle(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    lua_pushnumber(L, im->customCenterAngle);
    return 1;
}

int SetAccelerometerCenteredAngle(lua_State* L)
{
    if (InputManager* im = GetInputManager()) {
        im->customCenterAngle = FloatArg(L, 1);
        // A custom angle always sets centerAngleIndex to 5 along with it.
        im->centerAngleIndex = 5;
        SetBindingsChanged();
    }
    return 0;
}

int LoadDefaults(lua_State*)
{
    // LoadInputDefaults marks the bindings changed, so the defaults are saved with a later frame.
    if (GetInputManager())
        LoadInputDefaults();
    return 0;
}

int ScanForJoysticks(lua_State* L)
{
    if (GInput* driver = GetGInput()) {
        // Removes the registry entry keyed by each joystick record's pointer. The loop ends after
        // the first null record, whose key is removed as well.
        for (int i = 0;; ++i) {
            ControllerRecord* record = driver->GetJoystick(i);
            lua_pushlightuserdata(L, record);
            lua_pushnil(L);
            lua_settable(L, LUA_REGISTRYINDEX);
            if (!record)
                break;
        }
    }
    // The rescan comes after the registry entries are gone.
    if (GetInputManager())
        RescanControllers();
    return 0;
}

// ---- mouse cursor and modifiers

int CaptureMouse(lua_State* L)
{
    if (NQGL* gl = Renderer())
        gl->CaptureMouse(lua_toboolean(L, 1));
    return 0;
}

int SetMouseCursor(lua_State* L)
{
    if (!HasMouseCursor())
        return 0;
    // A number selects a cursor and a string names a texture; other types are ignored.
    if (lua_type(L, 1) == LUA_TNUMBER)
        SetCursorNumber(IntArg(L, 1));
    else if (lua_type(L, 1) == LUA_TSTRING)
        SetCursorTexture(lua_tostring(L, 1));
    return 0;
}

int SetMouseCursorIndexImage(lua_State* L)
{
    if (HasMouseCursor() && lua_type(L, 1) == LUA_TNUMBER)
        SetCursorIndexImage(IntArg(L, 1), lua_tostring(L, 2), FloatArg(L, 3), FloatArg(L, 4));
    return 0;
}

int SetMouseCursorIndexColor(lua_State* L)
{
    if (HasMouseCursor() && lua_type(L, 1) == LUA_TNUMBER)
        SetCursorIndexColor(IntArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4), FloatArg(L, 5));
    return 0;
}

int SetMouseHotspot(lua_State* L)
{
    // Exactly two arguments are needed; any other count is ignored.
    if (HasMouseCursor() && lua_gettop(L) == 2)
        SetCursorHotspot(FloatArg(L, 1), FloatArg(L, 2));
    return 0;
}

int SetMouseSize(lua_State* L)
{
    if (HasMouseCursor() && lua_gettop(L) == 2)
        SetCursorSize(FloatArg(L, 1), FloatArg(L, 2));
    return 0;
}

int ShowMouse(lua_State*)
{
    if (HasMouseCursor())
        SetCursorVisible(true);
    return 0;
}

int HideMouse(lua_State*)
{
    if (HasMouseCursor())
        SetCursorVisible(false);
    return 0;
}

int GetMousePosition(lua_State* L)
{
    if (!HasMouseCursor())
        return 0;
    float x, y;
    GetCursorPosition(&x, &y);
    // The position is returned as fractions of the user-interface screen: x 512 on a 1024-wide
    // screen gives 0.5.
    lua_pushnumber(L, x / GetUIScreenWidth());
    lua_pushnumber(L, y / GetUIScreenHeight());
    return 2;
}

int PushFlag(lua_State* L, uint32_t bit)
{
    // The flags are read from the window-event layer at each call.
    lua_pushboolean(L, (ClientInputStateFlags() & bit) != 0);
    return 1;
}

int IsShiftKeyDown(lua_State* L) { return PushFlag(L, 0x80000000u); }
int IsCtrlKeyDown(lua_State* L) { return PushFlag(L, 0x40000000u); }
int IsAltKeyDown(lua_State* L) { return PushFlag(L, 0x20000000u); }

int EnableTouchMode(lua_State* L)
{
    if (InputManager* im = GetInputManager()) {
        // Only boolean true turns touch mode on; 1 and other true values turn it off.
        im->touchMode = TrueArg(L, 1) ? 1 : 0;
        SetBindingsChanged();
    }
    return 0;
}

int IsTouchModeEnabled(lua_State* L)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    lua_pushboolean(L, im->touchMode != 0);
    return 1;
}

// ---- regions

int CreateRegion(lua_State* L, RegionKind kind)
{
    // Without an input manager nothing is pushed, so the script sees nil, not an id.
    if (!GetInputManager())
        return 0;
    RegionArguments a;
    a.xEvent = lua_tostring(L, 1);
    a.yEvent = lua_tostring(L, 2);
    a.pressEvent = lua_tostring(L, 3);
    for (int i = 0; i < 5; ++i)
        a.flags[i] = TrueArg(L, 4 + i);
    // A boolean mode becomes 0 or 1; a number is truncated.
    a.mode = lua_isboolean(L, 9) ? lua_toboolean(L, 9) : IntArg(L, 9);
    a.x = FloatArg(L, 10);
    a.y = FloatArg(L, 11);
    a.width = FloatArg(L, 12);
    a.height = FloatArg(L, 13);
    a.order = IntArg(L, 14);
    lua_pushnumber(L, CreateInputRegion(kind, a));
    return 1;
}

int ResizeRegion(lua_State* L, RegionKind kind)
{
    if (GetInputManager())
        ResizeInputRegion(kind, IntArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4), FloatArg(L, 5));
    return 0;
}

int DestroyRegion(lua_State* L, RegionKind kind)
{
    if (GetInputManager())
        DestroyInputRegion(kind, IntArg(L, 1));
    return 0;
}

int CreateTouchRegion(lua_State* L) { return CreateRegion(L, RegionKind::Touch); }
int CreateTrackpadRegion(lua_State* L) { return CreateRegion(L, RegionKind::Trackpad); }
int CreateForcepadRegion(lua_State* L) { return CreateRegion(L, RegionKind::Forcepad); }
int ChangeTouchRegionSize(lua_State* L) { return ResizeRegion(L, RegionKind::Touch); }
int ChangeTrackpadRegionSize(lua_State* L) { return ResizeRegion(L, RegionKind::Trackpad); }
int ChangeForcepadRegionSize(lua_State* L) { return ResizeRegion(L, RegionKind::Forcepad); }
int DestroyTouchRegion(lua_State* L) { return DestroyRegion(L, RegionKind::Touch); }
int DestroyTrackpadRegion(lua_State* L) { return DestroyRegion(L, RegionKind::Trackpad); }
int DestroyForcepadRegion(lua_State* L) { return DestroyRegion(L, RegionKind::Forcepad); }

int ChangeTouchRegionDiscVisibility(lua_State* L)
{
    if (GetInputManager())
        SetRegionDiscVisibility(IntArg(L, 1), IntArg(L, 2));
    return 0;
}

int HasForcepad(lua_State* L)
{
    if (!GetInputManager())
        return 0;
    // Always false, but only when an input manager exists; otherwise no result.
    lua_pushboolean(L, 0);
    return 1;
}

// ---- clipboard

int GetClipboardText(lua_State* L)
{
    NQGL* gl = Renderer();
    char* text = gl ? gl->GetClipboardText() : nullptr;
    if (!text) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, text);
    // lua_pushstring has copied the text into Lua before it goes back to the renderer's FreeText.
    gl->FreeText(text);
    return 1;
}

int SetClipboardText(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    NQGL* gl = Renderer();
    // The length is passed so that embedded zero bytes stay with the text.
    if (gl && text)
        gl->SetClipboardText(text, static_cast<int>(length));
    return 0;
}

// ---- login options

void StoreOption(char (&buffer)[65], bool& has, const char* text)
{
    // A null text clears the flag and leaves the old buffer contents in place.
    has = text != nullptr;
    if (!text)
        return;
    // Texts are cut to 64 characters: a 70-character text stores its first 64.
    snprintf(buffer, sizeof buffer, "%.64s", text);
}

int PushOption(lua_State* L, const char* text, bool has)
{
    if (!has)
        return 0;
    lua_pushstring(L, text);
    return 1;
}

int LuaGetPasswordOption(lua_State* L)
{
    const char* password = GetPasswordOption();
    // With no password, no result is pushed rather than an empty string.
    return PushOption(L, password ? password : "", password != nullptr);
}

int GetUsernameOption(lua_State* L) { return PushOption(L, g_username, g_hasUsername); }
int GetSignupOption(lua_State* L) { return PushOption(L, g_signup.c_str(), g_hasSignup); }

// The password option is the command line's "-p" store, cut here to 64
// characters; a missing string wipes it.
int LuaSetPasswordOption(lua_State* L)
{
    const char* text = lua_tostring(L, 1);
    if (!text) {
        WipePasswordOption();
        return 0;
    }
    char copy[65];
    snprintf(copy, sizeof copy, "%.64s", text);
    TakePasswordOption(copy);
    return 0;
}

int SetUsernameOptionLua(lua_State* L)
{
    SetUsernameOption(lua_tostring(L, 1));
    return 0;
}

int SaveUsernameAndPassword(lua_State* L)
{
    // This platform keeps no credentials: the stored keys are emptied.
    if (lua_gettop(L) >= 2)
        return 0;
    if (NQIniFuncsIF* ini = GetNQIniFuncs()) {
        ini->WriteString("Security", "un", "", NQSupervisor::SettingsFile());
        ini->WriteString("Security", "pw", "", NQSupervisor::SettingsFile());
    }
    return 0;
}

// ---- captcha

// Six characters from the operating system's random source through a local
// generator; the process-wide rand() sequence is left alone.
void NewCaptchaCode(char (&code)[7])
{
    std::random_device source;
    // A new generator is seeded from random_device on each call, and indices 0..30 cover the whole
    // 31-character alphabet.
    std::mt19937 generator(source());
    std::uniform_int_distribution<int> pick(0, 30);
    for (int i = 0; i < 6; ++i)
        code[i] = kCaptchaCharacters[pick(generator)];
    code[6] = '\0';
}

int GetCaptcha(lua_State* L)
{
    int width = IntArg(L, 1);
    int height = IntArg(L, 2);
    float size = FloatArg(L, 3);
    // Each call replaces the pending code, so only the most recent image can be checked.
    NewCaptchaCode(g_captcha);
    DrawCaptchaImage(g_captcha, width, height, size);
    // Returns the fixed texture name that the script looks up to show the image.
    lua_pushstring(L, "_captchaImg");
    return 1;
}

int CheckCaptcha(lua_State* L)
{
    const char* text = lua_tostring(L, 1);
    // The comparison ignores case. An empty pending code never matches, and the code is cleared
    // after any check, so each code can be tried only once.
    bool ok = g_captcha[0] && text && strcasecmp(text, g_captcha) == 0;
    g_captcha[0] = '\0';
    lua_pushboolean(L, ok);
    return 1;
}

// ---- system strings

bool UnameLine(char* buffer, size_t size)
{
    struct utsname names;
    if (uname(&names) != 0)
        return false;
    // The five uname fields, separated by spaces.
    snprintf(buffer, size, "%s %s %s %s %s", names.sysname, names.nodename, names.release, names.version,
             names.machine);
    return true;
}

int GetOSBuildInfo(lua_State* L)
{
    const char* key = lua_tostring(L, 1);
    char text[1024];
    snprintf(text, sizeof text, "Unknown");
    // MODEL joins the OS version and the uname line; when uname fails, the answer stays "Unknown".
    if (key && strcmp(key, "MODEL") == 0) {
        char version[128];
        char names[880];
        GetOSVersionString(version, sizeof version);
        if (UnameLine(names, sizeof names))
            snprintf(text, sizeof text, "%s %s", version, names);
    } else if (key && strcmp(key, "HARDWARE") == 0) {
        // HARDWARE and MANUFACTURER come from the CPU queries; any other key answers "Unknown".
        GetCPUBrand(text);
    } else if (key && strcmp(key, "MANUFACTURER") == 0) {
        GetCPUVendor(text);
    }
    lua_pushstring(L, text);
    return 1;
}

int GetOSBuildVERSIONInfo(lua_State* L)
{
    char text[1024];
    // When uname fails, the answer is "Unknown".
    if (!UnameLine(text, sizeof text))
        snprintf(text, sizeof text, "Unknown");
    lua_pushstring(L, text);
    return 1;
}

int SetDpadMode(lua_State* L)
{
    SetWindowDpadMode(lua_toboolean(L, 1) != 0);
    return 0;
}

int GSGiveAchievement(lua_State* L)
{
    // luaL_checkstring raises a Lua error unless argument 1 is a string or a number; otherwise
    // nothing is done.
    luaL_checkstring(L, 1);
    return 0;
}

int GSType(lua_State* L)
{
    lua_pushstring(L, "none");
    return 1;
}

// ---- the tables

const luaL_Reg kInterfaceRows[] = {
    // scene, frame and settings
    {"InitializeLevelGfx", InitializeLevelGfx},
    {"UninitializeLevelGfx", UninitializeLevelGfx},
    {"UnloadTextures", UnloadTextures},
    {"EvictTextures", EvictTextures},
    {"StartStormFX", StartStormFX},
    {"StopStormFX", StopStormFX},
    {"SetFogInfo", SetFogInfo},
    {"SetTimestep", SetTimestep},
    {"SetCamera", SetCamera},
    {"AddDirectionalLight", AddDirectionalLight},
    {"Draw3DScene", Draw3DScene},
    {"Set3DViewport", Set3DViewport},
    {"SetFOV", SetFOV},
    {"QueryVideo", QueryVideo},
    {"QueryAudio", QueryAudio},
    {"GetXResolution", GetXResolution},
    {"GetYResolution", GetYResolution},
    {"GetStereoscopicMode", ReturnFalse},
    {"GetVideoOptions", GetVideoOptions},
    {"SetVideoOptions", SetVideoOptions},
    {"GetAudioOptions", GetAudioOptions},
    {"SetAudioOptions", SetAudioOptions},
    {"GetCurrentVideoDriverName", GetCurrentVideoDriverName},
    {"GetCurrentAudioDriverName", GetCurrentAudioDriverName},
    {"GetVideoDrivers", GetVideoDrivers},
    {"GetAudioDrivers", GetAudioDrivers},
    {"SetVideoDriver", SetVideoDriver},
    {"SetAudioDriver", SetAudioDriver},
    {"NQPoll", NQPoll},
    {"NQUpdateFrame", NQUpdateFrame},
    {"NQRenderFrame", NQRenderFrame},
    {"NQBeginFrame", NQBeginFrame},
    {"NQEndFrame", NQEndFrame},
    {"NQClearFrame", NQClearFrame},
    {"NQFlipFrame", NQFlipFrame},
    {"NQProcessCommand", NQProcessCommand},
    {"NQLoadCommands", NQLoadCommands},
    {"NQSaveCfg", NQSaveCfg},
    {"AddFXEffect", AddFXEffect},
    {"GetFXStringList", GetFXStringList},
    {"GetFXEffect", GetFXEffect},
    {"Cockpit", Cockpit},
    // pointer, touch, clipboard, login and device
    {"CaptureMouse", CaptureMouse},
    {"SetMouseCursor", SetMouseCursor},
    {"SetMouseCursorIndexImage", SetMouseCursorIndexImage},
    {"SetMouseCursorIndexColor", SetMouseCursorIndexColor},
    {"SetMouseHotspot", SetMouseHotspot},
    {"SetMouseSize", SetMouseSize},
    {"ShowMouse", ShowMouse},
    {"HideMouse", HideMouse},
    {"GetMousePosition", GetMousePosition},
    {"IsShiftKeyDown", IsShiftKeyDown},
    {"IsCtrlKeyDown", IsCtrlKeyDown},
    {"IsAltKeyDown", IsAltKeyDown},
    {"EnableTouchMode", EnableTouchMode},
    {"IsTouchModeEnabled", IsTouchModeEnabled},
    {"CreateTouchRegion", CreateTouchRegion},
    {"CreateTrackpadRegion", CreateTrackpadRegion},
    {"CreateForcepadRegion", CreateForcepadRegion},
    {"ChangeTouchRegionSize", ChangeTouchRegionSize},
    {"ChangeTrackpadRegionSize", ChangeTrackpadRegionSize},
    {"ChangeForcepadRegionSize", ChangeForcepadRegionSize},
    {"ChangeTouchRegionDiscVisibility", ChangeTouchRegionDiscVisibility},
    {"DestroyTouchRegion", DestroyTouchRegion},
    {"DestroyTrackpadRegion", DestroyTrackpadRegion},
    {"DestroyForcepadRegion", DestroyForcepadRegion},
    {"HasForcepad", HasForcepad},
    {"GetClipboardText", GetClipboardText},
    {"SetClipboardText", SetClipboardText},
    {"GetPasswordOption", LuaGetPasswordOption},
    {"SetPasswordOption", LuaSetPasswordOption},
    {"GetUsernameOption", GetUsernameOption},
    {"SetUsernameOption", SetUsernameOptionLua},
    {"GetSignupOption", GetSignupOption},
    {"SaveUsernameAndPassword", SaveUsernameAndPassword},
    {"GetUsernameAndPasswordExistence", ReturnFalse},
    {"GetUsernameAndPassword", ReturnFalse},
    {"GetCaptcha", GetCaptcha},
    {"CheckCaptcha", CheckCaptcha},
    {"GetOSBuildInfo", GetOSBuildInfo},
    {"GetOSBuildVERSIONInfo", GetOSBuildVERSIONInfo},
    {"HasSystemFeature", ReturnFalse},
    {"SetDpadMode", SetDpadMode},
    // fixed answers on this platform
    {"GetScreenOrientation", ReturnZero},
    {"SetScreenOrientation", ReturnNothing},
    {"HasTouchScreen", ReturnFalse},
    {"HasAccelerometer", ReturnFalse},
    {"HasDigitalPen", ReturnFalse},
    {"HasLibrary", ReturnFalse},
    {"IsOnscreenPenEnabled", ReturnFalse},
    {"IsOffscreenPenEnabled", ReturnFalse},
    {"HasMouse", ReturnTrue},
    {"HasKeyboard", ReturnTrue},
    {"GetDigitalPenValues", ReturnNothing},
    {"SetPenAxisInvert", ReturnNothing},
    {"EnableOnscreenPen", ReturnNothing},
    {"EnableOffscreenPen", ReturnNothing},
    {"resetovr", ReturnNothing},
    {"GetDefaultLocale", ReturnNothing},
    {"GSOpenOverlay", ReturnNothing},
    {"GetPenAxisInvert", ReturnZero},
    {"GSIsEnabled", ReturnFalse},
    {"GSIsLoggedIn", ReturnFalse},
    {"GSGiveAchievement", GSGiveAchievement},
    {"GSType", GSType},
    {"GSIdentity", ReturnEmptyString},
    {"GSName", ReturnEmptyString},
    {nullptr, nullptr},
};

// The count includes the sentinel row, so adding or removing a row means changing it.
static_assert(sizeof(kInterfaceRows) / sizeof(kInterfaceRows[0]) == 107 + 1, "nqinterface registers 107 rows");

const luaL_Reg kInterfaceInputRows[] = {
    {"GetGraphicsOptions", GetGraphicsOptions},
    {"SetGraphicsOptions", SetGraphicsOptions},
    {"SetVisualQuality", SetVisualQuality},
    {"GetGameOptions", GetGameOptions},
    {"SetGameOptions", SetGameOptions},
    {"GetMouseOptions", GetMouseOptions},
    {"SetMouseOptions", SetMouseOptions},
    {"GetAccelerometerOptions", GetAccelerometerOptions},
    {"SetAccelerometerOptions", SetAccelerometerOptions},
    {"GetBindsForCommand", GetBindsForCommand},
    {"BindCommand", BindCommand},
    {"UnbindCommand", UnbindCommand},
    {"BindJoystickCommand", BindJoystickCommand},
    {"GetInputCodeByName", GetInputCodeByName},
    {"GetNameForInputCode", GetNameForInputCode},
    {"GetCommandForKeyboardBind", GetCommandForKeyboardBind},
    {"GetMouseLookMode", GetMouseLookMode},
    {"SetMouseLookMode", SetMouseLookMode},
    {"GetMouseSensitivity", GetMouseSensitivity},
    {"SetMouseSensitivity", SetMouseSensitivity},
    {"GetAccelerometerSensitivity", GetAccelerometerSensitivity},
    {"SetAccelerometerSensitivity", SetAccelerometerSensitivity},
    {"GetAccelerometerCenteredAngle", GetAccelerometerCenteredAngle},
    {"SetAccelerometerCenteredAngle", SetAccelerometerCenteredAngle},
    {"LoadDefaults", LoadDefaults},
};

static_assert(sizeof(kInterfaceInputRows) / sizeof(kInterfaceInputRows[0]) == 25,
              "with ScanForJoysticks, 26 functions are added one by one");

void CallTouch(const char* global, int index, float x, float y)
{
    lua_State* L = GetClientLuaState();
    if (!L)
        return;
    // The handler is looked up as a global on each call; a missing or non-function value is popped
    // and ignored.
    lua_getfield(L, LUA_GLOBALSINDEX, global);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushnumber(L, index);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    // Three arguments, no results; errors go through the traceback handler.
    CallWithTraceback(L, 3, 0);
}

}  // namespace

void RegisterInterfaceTable(lua_State* L)
{
    // The command line's options, as the scripts read them back.
    if (gClientStartup.userName && !g_hasUsername)
        SetUsernameOption(gClientStartup.userName);
    if (gClientStartup.signUp && !g_hasSignup)
        SetSignupOption(gClientStartup.signUp);
    luaL_register(L, "nqinterface", kInterfaceRows);
    // luaL_register leaves the table on the stack, so it is popped.
    lua_pop(L, 1);
}

void RegisterInterfaceInputFunctions(lua_State* L)
{
    // Each input row is added to nqinterface by name, and ScanForJoysticks goes into the joystick
    // table.
    for (const luaL_Reg& row : kInterfaceInputRows)
        RegisterLuaFunction(L, "nqinterface", row.name, row.func);
    RegisterLuaFunction(L, "joystick", "ScanForJoysticks", ScanForJoysticks);
}

int GetLastBackdropSector() { return g_lastSector; }
int GetScriptTimestep() { return g_timestep; }

void SetUsernameOption(const char* text) { StoreOption(g_username, g_hasUsername, text); }

void SetSignupOption(const char* text)
{
    g_hasSignup = text != nullptr;
    // Unlike the username, the signup text is kept at full length in a std::string.
    g_signup = text ? text : "";
}

// Empty when no code is pending.
const char* GetPendingCaptcha() { return g_captcha; }

void LuaOnTouchPress(int index, float x, float y) { CallTouch("OnTouchPress", index, x, y); }
void LuaOnTouchRelease(int index, float x, float y) { CallTouch("OnTouchRelease", index, x, y); }
