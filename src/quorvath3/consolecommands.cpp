// The client's console commands: the start-up commands ("dump", "set",
// "query", "msg", "time"), the built-in command table and the commands the
// scripts register.
//
// Built-in commands are CommandFuncs of the client kind whose argument is
// what they act on: a Lua function name, a user-interface event name or a
// weapon group. "Throttle" is an analog event that stores (value + 1000) /
// 2000. Lua calls go through the traceback-protected call; a missing global
// is skipped.
//
// File names given to "dump" must stay inside the data directory
// (IsSafeDataPath); other names are refused with a log line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include <lua.hpp>

#include "nq/display/gimage.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/kernel/consolevar.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/soundlist.h"
#include "nq/supervisor/soundsample.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/safepath.h"

namespace {

// Holds the last value of the "Throttle" analog event, set only by the AnalogEvent that
// RegisterBuiltinCommands creates and read back through GetClientThrottle.
float g_throttle = 0.0f;

// Catalogue entries of the commands' messages.
enum : unsigned {
    kMsgDumpUsage = 4,
    kMsgScreenDumped = 5,
    kMsgSetUsage = 6,
    kMsgSetFailed = 7,
    kMsgVariableNotFound = 8,
    kMsgMsgUsage = 12,
};

// Logs a catalogue message, passing the optional argument along with its index; does nothing while
// no game log exists.
void Message(unsigned index, const char* argument = nullptr)
{
    if (GameLog* log = GetGameLog())
        LogMessage(log, index, argument);
}

// Yields null when the hook table has no Lua-state getter; every caller treats null as "skip the
// command".
lua_State* ClientLua()
{
    ClientConsoleHooks& h = GetClientConsoleHooks();
    return h.LuaState ? h.LuaState() : nullptr;
}

void FireClientEvent(const char* name)
{
    ClientConsoleHooks& h = GetClientConsoleHooks();
    if (h.FireEvent)
        h.FireEvent(name);
}

// Pushes the global name and answers true when it is a function; otherwise
// leaves the stack as it was.
bool PushGlobalFunction(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    if (lua_isfunction(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// Null when there is no current supervisor, so the callers must check before using the renderer.
NQGL* Renderer()
{
    NQSupervisor* sv = CurrentSupervisor();
    return sv ? sv->m_renderer : nullptr;
}

// ---- "dump" ----

bool FileExists(const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    fclose(f);
    return true;
}

// The first "dump%04d.png" that does not exist yet.
void NextScreenshotName(char* name, size_t size)
{
    // Each call scans from 0, so the lowest free number is taken first; for example, i = 12 gives
    // "dump0012.png", and past 9999 the name simply grows to five digits.
    for (int i = 0; i < 1000000; ++i) {
        snprintf(name, size, "dump%04d.png", i);
        if (!FileExists(name))
            return;
    }
}

void CheckScreenshot(const char* name)
{
    // Runs after SaveScreenshot and only logs: a failed stat means no file was written, and a size
    // below one byte means an empty file.
    struct stat st;
    if (stat(name, &st) != 0)
        LogOrPrintf("Error: Unable to save screenshot.");
    else if (st.st_size < 1)
        LogOrPrintf("Error: Screenshot file is truncated.");
}

void DumpCommand(ConsoleWords words, void*)
{
    // No word saves under an automatic name, one word is the target path, and more than one prints
    // the usage message.
    int n = CountConsoleWords(words);
    if (n > 1) {
        Message(kMsgDumpUsage);
        return;
    }
    char name[64];
    if (n == 0) {
        NextScreenshotName(name, sizeof name);
        SaveScreenshot(name);
        CheckScreenshot(name);
        Message(kMsgScreenDumped, name);
        return;
    }
    // A refused name writes nothing; the command still ends with its message,
    // as after every other error.
    if (!IsSafeDataPath(words[0]))
        LogOrPrintf("dump: '%s' is not a file name inside the data directory.", words[0]);
    else
        SaveScreenshot(words[0]);
    Message(kMsgScreenDumped, words[0]);
}

// ---- "set", "query", "msg", "time" ----

void SetCommand(ConsoleWords words, void*)
{
    // A restricted console silences every message of this command, but a two-word "set" still
    // changes the variable.
    bool quiet = TheCommandConsole && TheCommandConsole->restricted;
    ConsoleVariableTable* table = GetClientVariables();
    int n = CountConsoleWords(words);
    if (n == 0 || n > 2) {
        if (!quiet)
            Message(kMsgSetUsage);
        return;
    }
    // Two words set a variable, and one word prints its current value; a missing variable table
    // counts as a failure in both cases.
    if (n == 2) {
        if ((!table || !table->SetFromString(words[0], words[1])) && !quiet)
            Message(kMsgSetFailed, words[0]);
        return;
    }
    char value[kCVarStringSize + 8];
    if (table && table->GetAsString(words[0], value, sizeof value)) {
        if (!quiet)
            LogOrPrintf("%s = %s", words[0], value);
    } else if (!quiet) {
        Message(kMsgVariableNotFound, words[0]);
    }
}

void QueryCommand(ConsoleWords words, void*)
{
    int n = CountConsoleWords(words);
    // The renderer is looked up once here; "snd" prints a fixed sentence and tests nothing, and
    // any two-word form other than "video <name>" prints nothing.
    NQGL* gl = Renderer();
    if (n == 1 && strcmp(words[0], "snd") == 0) {
        LogOrPrintf("%s", "If you hear sound, you have sound.");
    } else if (n == 1 && strcmp(words[0], "video") == 0) {
        NQGLDescription* info = gl ? gl->GetDriverInfo() : nullptr;
        // A missing driver description or name prints an empty line rather than nothing.
        LogOrPrintf("%s", info && info->name ? info->name : "");
    } else if (n == 1) {
        LogOrPrintf("%s", "video or snd");
    } else if (n == 2 && strcmp(words[0], "video") == 0 && gl) {
        if (const char* answer = gl->GetString(words[1]))
            LogOrPrintf("%s", answer);
    }
}

void MsgCommand(ConsoleWords words, void*)
{
    // Only the word count is checked here: fewer than two words prints the usage, and two or more
    // do nothing in this function.
    if (CountConsoleWords(words) < 2)
        Message(kMsgMsgUsage);
}

void TimeCommand(ConsoleWords, void*)
{
    time_t now = time(nullptr);
    struct tm utc;
    char text[64];
    // The reentrant variants fill local buffers; asctime_r needs 26 bytes, and its text ends in a
    // newline that becomes part of the logged line.
    gmtime_r(&now, &utc);
    asctime_r(&utc, text);
    LogOrPrintf("GMT is: %s", text);
}

// ---- built-in commands ----

class AnalogEvent : public BaseEvent {
public:
    AnalogEvent(const char* eventName, float* target) : BaseEvent(eventName), target_(target) {}
    // Maps the range -1000..1000 onto 0..1: -1000 gives 0, 0 gives 0.5 and 1000 gives 1.0; the
    // target pointer must outlive the event.
    void Execute(int value, ConsoleWords) override { *target_ = (value + 1000) / 2000.0f; }

private:
    float* target_;
};

void LuaFunctionCommand(ConsoleWords words, void* argument)
{
    lua_State* L = ClientLua();
    // The command's argument is the name of the Lua global to call, and each console word is
    // passed to it as a string, so "ConsoleToggle a b" calls OpenConsole("a", "b").
    if (!L || !PushGlobalFunction(L, static_cast<const char*>(argument)))
        return;
    int n = CountConsoleWords(words);
    // When the stack cannot grow by n slots, the function already pushed is popped first, so the
    // stack stays balanced.
    if (!lua_checkstack(L, n)) {
        lua_pop(L, 1);
        LogOrPrintf("%s: too many arguments.", static_cast<const char*>(argument));
        return;
    }
    for (int i = 0; i < n; ++i)
        lua_pushstring(L, words[i]);
    CallWithTraceback(L, n, 0);
}

void LuaEventCommand(ConsoleWords, void* argument)
{
    // The words are ignored; the argument, a UI event name, is the only thing passed to
    // ProcessEvent.
    lua_State* L = ClientLua();
    if (!L || !PushGlobalFunction(L, "ProcessEvent"))
        return;
    lua_pushstring(L, static_cast<const char*>(argument));
    CallWithTraceback(L, 1, 0);
}

void FlyModeToggle(ConsoleWords, void*)
{
    int32_t& flag = GetInputConsoleValues().flymodeflag;
    // Subtracting from 1 flips the flag between 0 and 1, and the scripts then hear
    // FLIGHT_MODE_CHANGED.
    flag = 1 - flag;
    FireClientEvent("FLIGHT_MODE_CHANGED");
}

void ToggleAutoaim(ConsoleWords, void*)
{
    int32_t& autoaim = GetClientVariableStorage().autoaim;
    autoaim = 1 - autoaim;
    // The toggled value goes through ApplyAutoaimLimit, which is also given the event name.
    ApplyAutoaimLimit("AUTOAIM_MODE_CHANGED");
}

void WeaponGroupCommand(ConsoleWords, void* argument)
{
    ClientConsoleHooks& h = GetClientConsoleHooks();
    // The group number travels inside the pointer argument (see GroupArgument); the change event
    // fires only when the hook exists and returns true.
    int group = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    if (h.SetWeaponGroups && h.SetWeaponGroups(group))
        FireClientEvent("WEAPON_GROUP_CHANGED");
}

int ActivationValue(bool inTurret, float fraction)
{
    // Sitting in a turret always gives full value; otherwise the fraction is scaled to 0..255, for
    // example 0.5 gives 127, a value above 1 clamps to 255, and a negative or NaN fraction gives
    // 0.
    if (inTurret)
        return 255;
    float v = fraction * 255.0f;
    if (!(v >= 0.0f))
        return 0;
    return static_cast<int>(std::min(v, 255.0f));
}

void SendActivateEvent(int value)
{
    ClientConsoleHooks& h = GetClientConsoleHooks();
    EventBaseClient* sender = h.EventSender ? h.EventSender() : nullptr;
    if (!sender)
        return;
    // The fields go in this order: the type byte, the activation value byte and the jump
    // destination as a u32; EndWrite closes the buffer before it is sent.
    EventBuf event;
    event.PutUInt8(20, EncodeContext::GETYPE);
    event.PutUInt8(static_cast<uint32_t>(value), EncodeContext::NONE);
    event.PutUInt32(static_cast<uint32_t>(GetJumpDestination()), EncodeContext::NONE);
    event.EndWrite();
    sender->SendGameEvent(&event, 0x80000000u, 0);
}

void ActivateCommand(ConsoleWords, void*)
{
    ClientConsoleHooks& h = GetClientConsoleHooks();
    bool inTurret = false;
    float fraction = 0.0f;
    // Nothing happens without activation state from the hook, or while a station exit runs.
    if (!h.GetActivation || !h.GetActivation(&inTurret, &fraction))
        return;
    if (h.StationExitRunning && h.StationExitRunning())
        return;
    int value = ActivationValue(inTurret, fraction);
    lua_State* L = ClientLua();
    // A script-defined Activate_cmd takes the value and the jump destination instead of the
    // network event; ACTIVATE fires in both cases.
    if (L && PushGlobalFunction(L, "Activate_cmd")) {
        lua_pushinteger(L, value);
        lua_pushinteger(L, GetJumpDestination());
        CallWithTraceback(L, 2, 0);
    } else {
        SendActivateEvent(value);
    }
    FireClientEvent("ACTIVATE");
}

struct CommandRow {
    const char* name;
    ConsoleFunction function;
    // The argument is kept const so string literals can sit in the static tables;
    // AddClientCommand's caller casts it back.
    const void* argument;
};

void* GroupArgument(intptr_t group) { return reinterpret_cast<void*>(group); }

void AddClientCommand(const char* name, ConsoleFunction function, void* argument)
{
    // Each command is marked as a client command before registration; while no console exists,
    // registration is skipped.
    auto* command = new CommandFunc(name, function, argument);
    command->kind = kEventClientCommand;
    if (TheCommandConsole)
        TheCommandConsole->Register(command);
}

// ---- commands registered by the scripts ----

void ScriptCommand(ConsoleWords words, void* argument)
{
    // Calls ProcessEvent("COMMAND", id, words), so the words "a b" under id 7 give
    // ProcessEvent("COMMAND", 7, {"a", "b"}); with no words the table is left out and two
    // arguments are passed.
    lua_State* L = ClientLua();
    if (!L || !PushGlobalFunction(L, "ProcessEvent"))
        return;
    lua_pushstring(L, "COMMAND");
    lua_pushinteger(L, static_cast<lua_Integer>(reinterpret_cast<intptr_t>(argument)));
    int n = CountConsoleWords(words);
    if (n > 0) {
        lua_createtable(L, n, 0);
        for (int i = 0; i < n; ++i) {
            lua_pushstring(L, words[i]);
            lua_rawseti(L, -2, i + 1);
        }
    }
    CallWithTraceback(L, n > 0 ? 3 : 2, 0);
}

}  // namespace

float GetClientThrottle() { return g_throttle; }

int SaveScreenshot(const char* path)
{
    // Returns 0 when there is no renderer, no path, no locked frame or an unusable size; otherwise
    // it returns WritePNG's result.
    NQGL* gl = Renderer();
    if (!gl || !path)
        return 0;
    int pitch = 0;
    void* pixels = gl->LockFrameBuffer(&pitch);
    if (!pixels)
        return 0;
    int result = 0;
    // The width is widened to 64 bits so that multiplying by 4 cannot overflow int; a width of 800
    // needs a pitch of at least 3200 bytes.
    int64_t rowBytes = static_cast<int64_t>(gl->displayWidth) * 4;
    // Every driver gives its rows top first (nqgl.h): they are written as
    // they come.
    if (gl->displayWidth > 0 && gl->displayHeight > 0 && pitch >= rowBytes) {
        result = WritePNG(path, gl->displayWidth, gl->displayHeight, pitch, 24, pixels, 0, 1);
    } else {
        LogOrPrintf("dump: the frame read back has an unusable size.");
    }
    // Reached after every successful lock, so each lock is paired with exactly one unlock.
    gl->UnlockFrameBuffer();
    return result;
}

// ---- "sndshow", "sndrecordtoggle", "sndrecordstart", "sndrecordstop" ----

// The sound list window and the sound capture; each does nothing while no
// engine object exists.
void SoundListCommand(ConsoleWords, void*) { ToggleSoundList(); }
void SoundCaptureToggleCommand(ConsoleWords, void*) { ToggleSoundCapture(); }
void SoundCaptureStartCommand(ConsoleWords, void*) { StartSoundCapture(); }
void SoundCaptureStopCommand(ConsoleWords, void*) { StopSoundCapture(); }

void RegisterClientCommands()
{
    // The start-up console commands; none of them takes an argument.
    static const CommandRow kRows[] = {
        {"dump", DumpCommand, nullptr},
        {"set", SetCommand, nullptr},
        {"query", QueryCommand, nullptr},
        {"msg", MsgCommand, nullptr},
        {"time", TimeCommand, nullptr},
        {"sndshow", SoundListCommand, nullptr},
        {"sndrecordtoggle", SoundCaptureToggleCommand, nullptr},
        {"sndrecordstart", SoundCaptureStartCommand, nullptr},
        {"sndrecordstop", SoundCaptureStopCommand, nullptr},
    };
    for (const CommandRow& row : kRows)
        AddClientCommand(row.name, row.function, const_cast<void*>(row.argument));
}

void RegisterBuiltinCommands()
{
    // The only analog event here: its Execute writes straight into g_throttle.
    auto* throttle = new AnalogEvent("Throttle", &g_throttle);
    if (TheCommandConsole)
        TheCommandConsole->Register(throttle);
    // The third field is each row's argument: a Lua function name for LuaFunctionCommand, an event
    // name for LuaEventCommand, or a group number; Weapon3 to Weapon6 use the same groups, 2 to 5,
    // as Missile1 to Mine1.
    static const CommandRow kRows[] = {
        {"Activate", ActivateCommand, nullptr},
        {"ConsoleToggle", LuaFunctionCommand, "OpenConsole"},
        {"Quit", LuaEventCommand, "SYSMENU_TOGGLE"},
        {"Help", LuaFunctionCommand, "OpenHelpMenu"},
        {"nav", LuaEventCommand, "NAVMENU_TOGGLE"},
        {"Jettison", LuaEventCommand, "JETTISONMENU_TOGGLE"},
        {"+TopList", LuaEventCommand, "PLAYERLIST_TOGGLE"},
        {"-TopList", LuaEventCommand, "PLAYERLIST_CLOSE"},
        {"CharInfo", LuaEventCommand, "CHARINFOMENU_TOGGLE"},
        {"toggleinventory", LuaEventCommand, "HUD_INVENTORY_TOGGLE"},
        {"FlyModeToggle", FlyModeToggle, nullptr},
        {"toggleautoaim", ToggleAutoaim, nullptr},
        {"Weapon1", WeaponGroupCommand, GroupArgument(0)},
        {"Weapon2", WeaponGroupCommand, GroupArgument(1)},
        {"Missile1", WeaponGroupCommand, GroupArgument(2)},
        {"Missile2", WeaponGroupCommand, GroupArgument(3)},
        {"Missile3", WeaponGroupCommand, GroupArgument(4)},
        {"Mine1", WeaponGroupCommand, GroupArgument(5)},
        {"Weapon3", WeaponGroupCommand, GroupArgument(2)},
        {"Weapon4", WeaponGroupCommand, GroupArgument(3)},
        {"Weapon5", WeaponGroupCommand, GroupArgument(4)},
        {"Weapon6", WeaponGroupCommand, GroupArgument(5)},
    };
    for (const CommandRow& row : kRows)
        AddClientCommand(row.name, row.function, const_cast<void*>(row.argument));
}

int LuaGameRegisterCommand(lua_State* L)
{
    // A Lua C function; when the first argument is not a string nothing is registered, and it
    // never returns values to Lua.
    if (lua_type(L, 1) != LUA_TSTRING)
        return 0;
    // The integer id, 0 when the second argument is not a number, is carried in the pointer
    // argument and handed back to the scripts by ScriptCommand.
    intptr_t id = static_cast<intptr_t>(lua_tointeger(L, 2));
    AddClientCommand(lua_tostring(L, 1), ScriptCommand, reinterpret_cast<void*>(id));
    return 0;
}
