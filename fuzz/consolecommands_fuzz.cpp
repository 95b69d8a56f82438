// Fuzzes the client's console commands other than "set": "dump", "query",
// "msg", "time", the sound-list commands, the built-in table (menus, Lua
// functions, throttle, fly mode, autoaim, weapon groups, activation) and the
// commands scripts register, with the scripts they call.
// Input: [flags][lines]; the lines (cut at the first NUL) run one by one
// through a fresh console, Lua state and variable storage.
//   flags bit 0  the console is restricted (only "set" runs)
//   flags bit 1  the player sits in a turret seat
//   flags bit 2  the player has a ship (weapon groups are taken)
//   flags bit 3  "Activate_cmd" is defined (else activation goes to the
//                event sender)
//   flags bit 4  the station-exit cinematic runs
//   flags bit 5  a renderer (the headless driver, 64 x 32) is there
//   flags 6-7    activation fraction 0, 0.5, 1, NaN
// The scripts act on their words: the script registers "script" at its
// start, and a command a script registered runs "ProcessEvent" with its
// words, which registers further commands ("register NAME [ID]"), runs
// console lines ("run LINE"), fails ("error"), sets and reads variables
// ("setcvar NAME VALUE", "getcvar NAME") and the jump destination ("jump
// N"); "ConsoleToggle" and "Help" run each of their words as a line. Lines
// run from scripts are limited per input, so a run stays short.
// The throttle holds 0 or a pressed key's value, the fly-mode switch stays
// 0 or 1, a weapon group command names group 0..5, an activation sent to
// the server is game event 20 with a value 0..255 (255 in a turret seat)
// and the jump destination the scripts set, the Lua stack is as it was
// after each line, and nothing is written outside the run's own directory
// ("dump" names are confined to it).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <lua.hpp>

#include "drivers/nqglheadless/headlessgl.h"
#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/kernel/consolevar.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/clientconsole.h"

#include "fuzztext.h"

namespace {

namespace fs = std::filesystem;
using fuzztext::Check;
using fuzztext::QuietLog;

fs::path g_home, g_work;
lua_State* g_lua = nullptr;
uint8_t g_flags = 0;
int g_scriptRuns = 0;
constexpr int kMaxScriptRuns = 64;

const char kScript[] = R"lua(
Game.SetJumpDest(0)
Game.SetCurrentSector(0)
Game.RegisterCommand("script", 7)
function ProcessEvent(event, id, args)
  events = (events or 0) + 1
  if event ~= "COMMAND" or type(args) ~= "table" then return end
  local verb, a, b = args[1], args[2], args[3]
  if verb == "register" and a then Game.RegisterCommand(a, tonumber(b) or id)
  elseif verb == "run" and a then RunConsole(a)
  elseif verb == "error" then error(a or "failed")
  elseif verb == "setcvar" and a then Game.SetCVar(a, b)
  elseif verb == "getcvar" and a then last = Game.GetCVar(a)
  elseif verb == "jump" then Game.SetJumpDest(tonumber(a) or a)
  end
end
function OpenConsole(...) for _, line in ipairs({...}) do RunConsole(line) end end
function OpenHelpMenu(...) for _, line in ipairs({...}) do RunConsole(line) end end
)lua";

const char kActivateScript[] = "function Activate_cmd(value, dest) activated = value end";

int RunConsole(lua_State* L)
{
    const char* line = lua_tostring(L, 1);
    if (line && TheCommandConsole && g_scriptRuns < kMaxScriptRuns) {
        ++g_scriptRuns;
        TheCommandConsole->Exec(line);
    }
    return 0;
}

// Reads back each activation event the command sends.
class ActivationReader : public EventBaseClient {
public:
    void SendGameEvent(EncodeBuffer* event, uint32_t, int) override
    {
        event->BeginRead();
        Check(event->GetUInt8(EncodeContext::GETYPE) == 20, "an activation is game event 20");
        const uint32_t value = event->GetUInt8(EncodeContext::NONE);
        Check(value <= 255 && (!(g_flags & 2) || value == 255), "an activation value is 0..255, 255 in a turret");
        Check(static_cast<int32_t>(event->GetUInt32(EncodeContext::NONE)) == GetJumpDestination(),
              "an activation carries the jump destination");
    }
    void LocalGameEvent(int, EncodeBuffer*) override {}
};
ActivationReader g_sender;

void LeaveWork()
{
    std::error_code ignored;
    fs::current_path(g_home, ignored);
    fs::remove_all(g_work, ignored);
}

void InstallHooks()
{
    ClientConsoleHooks& h = GetClientConsoleHooks();
    h = ClientConsoleHooks();
    h.LuaState = [] { return g_lua; };
    h.FireEvent = [](const char*) {};
    h.SetWeaponGroups = [](int group) {
        Check(group >= 0 && group < 6, "a weapon group command names group 0..5");
        return (g_flags & 4) != 0;
    };
    h.GetActivation = [](bool* inTurret, float* fraction) {
        static const float kFractions[] = {0.0f, 0.5f, 1.0f, NAN};
        *inTurret = (g_flags & 2) != 0;
        *fraction = kFractions[g_flags >> 6];
        return true;
    };
    h.StationExitRunning = [] { return (g_flags & 16) != 0; };
    h.EventSender = []() -> EventBaseClient* { return &g_sender; };
}

void Open()
{
    static QuietLog log;
    SetGameLog(&log);
    // Failing scripts print their tracebacks; keep the fuzzer's output readable.
    Check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes to /dev/null");
    g_home = fs::current_path();
    g_work = fs::temp_directory_path() / ("consolecommands_fuzz_" + std::to_string(getpid()));
    fs::create_directories(g_work);
    fs::current_path(g_work);
    std::atexit(LeaveWork);
    InstallHuffmanContextTables();
    SetCurrentGameClock(nullptr);
    SetClockOverrideMode(-1);
    SetClockOverrideTime(100000);
    NQSupervisor::SetDriverDirectory((g_work / "nodrivers").c_str());
    NQSupervisor::SetSettingsFile((g_work / "config.ini").c_str());
    InstallHooks();
}

// Removes what the last run wrote, keeping the directory current.
void EmptyWork()
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(g_work, ignored))
        fs::remove_all(entry.path(), ignored);
}

void RunLines(CommandConsole* console, const std::string& text)
{
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const int top = lua_gettop(g_lua);
        console->Exec(text.substr(at, end - at).c_str());
        Check(lua_gettop(g_lua) == top, "a command leaves the Lua stack as it was");
        // A line runs "Throttle" with a pressed key's value.
        const float throttle = GetClientThrottle();
        Check(throttle == 0.0f || throttle == (kConsolePressValue + 1000) / 2000.0f,
              "the throttle holds a pressed key's value");
        const int32_t flymode = GetInputConsoleValues().flymodeflag;
        Check(flymode == 0 || flymode == 1, "the fly-mode switch stays 0 or 1");
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool opened = (Open(), true);
    (void)opened;
    if (size < 1 || size > 4096)
        return 0;
    g_flags = data[0];
    g_scriptRuns = 0;
    EmptyWork();
    GetClientVariableStorage() = ClientVariables();
    GetClientLayerVariables() = ClientLayerVariables();
    GetInputConsoleValues() = InputConsoleValues();

    headless::HeadlessGL gl{headless::StartSettings{"Headless", {}, 64, 32, 32, 1}};
    NQSupervisor* sv = nullptr;
    if (g_flags & 32) {
        sv = new NQSupervisor;
        sv->m_renderer = &gl;
    }
    auto* console = new CommandConsole;
    TheCommandConsole = console;
    RegisterClientVariables();
    RegisterClientCommands();
    RegisterBuiltinCommands();
    g_lua = luaL_newstate();
    luaL_openlibs(g_lua);
    RegisterClientConsoleLuaFunctions(g_lua);
    lua_register(g_lua, "RunConsole", RunConsole);
    Check(luaL_dostring(g_lua, kScript) == 0, "the command script loads");
    if (g_flags & 8)
        Check(luaL_dostring(g_lua, kActivateScript) == 0, "the activation script loads");
    lua_settop(g_lua, 0);

    console->restricted = g_flags & 1;
    RunLines(console, fuzztext::TextUpToNul(data + 1, size - 1));
    console->restricted = 0;

    lua_close(g_lua);
    g_lua = nullptr;
    delete console;
    DestroyConsoleVariableTables();
    if (sv) {
        sv->m_renderer = nullptr;
        delete sv;
    }
    return 0;
}
