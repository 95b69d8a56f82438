// The client's console commands: "set", "dump", "query", "msg", "time", the
// built-in command table and the commands scripts register.
#include "consoletest.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/clienttest.h"

namespace {

// Adds the built-in command table to what the base fixture registers, so set, dump, query, msg and
// time can be found.
class ConsoleCommandsTest : public ClientConsoleTest {
protected:
    void SetUp() override
    {
        ClientConsoleTest::SetUp();
        RegisterBuiltinCommands();
    }
};

TEST_F(ConsoleCommandsTest, SetCommandForms)
{
    // Each line must log exactly one message. set with no name or with more than two words prints
    // its usage, and set with a name prints name = value, with strings in quotes. A name that is
    // not registered is an error with or without a value, and filterhelpmsgs is one such name.
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"set", "Usage: set <varname> [<value>]"},
        {"set a b c", "Usage: set <varname> [<value>]"},
        {"set convergence", "convergence = 70"},
        {"set hailmsg", "hailmsg = 'Hail'"},
        {"set nosuch", "Error: variable 'nosuch' not found."},
        {"set nosuch 1", "Error: variable 'nosuch' not found."},
        {"set filterhelpmsgs -4", "Error: variable 'filterhelpmsgs' not found."},
    };
    for (const auto& c : cases) {
        log.Clear();
        Exec(c.line);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.logged}) << c.line;
    }
    // The quoted value keeps its inner space and is stored as one string.
    Exec("set hailmsg \"Hello there\"");
    EXPECT_EQ(Value("hailmsg"), "'Hello there'");
}

TEST_F(ConsoleCommandsTest, SetIsSilentWhileAConfigurationRuns)
{
    // With restricted set, as while a configuration runs, no form of set logs anything, yet a
    // valid assignment still takes effect.
    console->restricted = 1;
    Exec("set; set nosuch 1; set nosuch; set convergence; set convergence 5");
    console->restricted = 0;
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(Value("convergence"), "5");
}

TEST_F(ConsoleCommandsTest, SmallCommands)
{
    ScopedWorkDir work;  // the capture commands write their file here
    const struct {
        const char* line;
        const char* logged;  // null: nothing
    } cases[] = {
        {"query snd", "If you hear sound, you have sound."},
        {"query sound", "video or snd"},
        {"query video key", nullptr},  // no render driver: nothing to ask
        {"query", nullptr},
        {"msg", "Usage: msg <username> <message>"},
        {"msg someone", "Usage: msg <username> <message>"},
        {"msg someone hello", nullptr},
        {"dump a b", "Usage: dump [filename]"},
        // The sound list and capture commands exist and log nothing without
        // an engine object; the capture commands still open and close the
        // capture file.
        {"sndshow", nullptr},
        {"sndrecordtoggle", nullptr},
        {"sndrecordstart", nullptr},
        {"sndrecordstop", nullptr},
    };
    for (const auto& c : cases) {
        log.Clear();
        Exec(c.line);
        EXPECT_EQ(log.lines, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{}) << c.line;
    }
    EXPECT_EQ(work.Read("soundout").size(), 44u);  // a capture of no frames: its header
    log.Clear();
    // time ignores its arguments and still logs exactly one line.
    Exec("time with an argument");
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(log.lines[0].rfind("GMT is: ", 0), 0u);
    EXPECT_EQ(log.lines[0].back(), '\n') << "the asctime text ends in a newline";
}

TEST_F(ConsoleCommandsTest, DumpPicksTheFirstFreeNumberAndConfinesNames)
{
    ScopedWorkDir work;  // a directory of its own, made current
    // dump0000 and dump0001 exist and dump0002 is removed, so the first free number is 2.
    for (const char* name : {"dump0000.png", "dump0001.png"})
        std::ofstream(name) << "x";
    std::filesystem::remove("dump0002.png");

    Exec("dump");
    // No render driver here: nothing can be read back, so nothing is written.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Error: Unable to save screenshot.", "screen dumped to dump0002.png."}));
    log.Clear();
    // Both names leave the work directory and are refused. Each still logs its screen dumped line,
    // just as the plain dump above does after its error.
    Exec("dump ../outside.png; dump /tmp/outside.png");
    EXPECT_EQ(log.Count("is not a file name inside the data directory"), 2);
    EXPECT_EQ(log.Count("screen dumped to "), 2);
}

TEST_F(ConsoleCommandsTest, MenuCommandsRaiseTheirEvents)
{
    // ProcessEvent records each event name, and OpenConsole records its arguments joined by
    // commas, so the quoting can be checked.
    Lua("events = {}; function ProcessEvent(e, id, args) events[#events + 1] = e end;"
        "function OpenConsole(...) opened = table.concat({...}, ',') end");
    // Nine commands raise seven events: ConsoleToggle calls OpenConsole with the unquoted words,
    // and Help adds no event.
    Exec("Quit; nav; Jettison; +TopList; -TopList; CharInfo; toggleinventory; ConsoleToggle a \"b c\"; Help");
    EXPECT_EQ(Lua("return table.concat(events, ' ')"),
              "SYSMENU_TOGGLE NAVMENU_TOGGLE JETTISONMENU_TOGGLE PLAYERLIST_TOGGLE PLAYERLIST_CLOSE "
              "CHARINFOMENU_TOGGLE HUD_INVENTORY_TOGGLE");
    EXPECT_EQ(Lua("return opened"), "a,b c");
    // Menu commands are stored as client command events.
    BaseEvent* quit = console->Find("Quit");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->kind, kEventClientCommand);
}

TEST_F(ConsoleCommandsTest, ThrottleAndFlyMode)
{
    BaseEvent* throttle = console->Find("Throttle");
    ASSERT_NE(throttle, nullptr);
    // An input of 0 gives half throttle and -1000 gives none.
    throttle->Execute(0, nullptr);
    EXPECT_FLOAT_EQ(GetClientThrottle(), 0.5f);
    throttle->Execute(-1000, nullptr);
    EXPECT_FLOAT_EQ(GetClientThrottle(), 0.0f);
    // Each toggle flips flymodeflag and raises FLIGHT_MODE_CHANGED, whichever way it goes.
    Exec("FlyModeToggle");
    EXPECT_EQ(GetInputConsoleValues().flymodeflag, 1);
    Exec("FlyModeToggle");
    EXPECT_EQ(GetInputConsoleValues().flymodeflag, 0);
    EXPECT_EQ(firedEvents, (std::vector<std::string>{"FLIGHT_MODE_CHANGED", "FLIGHT_MODE_CHANGED"}));
}

// The hook lambdas capture nothing, so they reach the test's state through these statics.
struct WeaponHooks {
    static inline bool hasShip = true;
    static inline std::vector<int> groups;
};

TEST_F(ConsoleCommandsTest, WeaponGroups)
{
    WeaponHooks::groups.clear();
    WeaponHooks::hasShip = true;
    // Records each group asked for; returning false stands for having no ship.
    GetClientConsoleHooks().SetWeaponGroups = [](int g) {
        WeaponHooks::groups.push_back(g);
        return WeaponHooks::hasShip;
    };
    Exec("Weapon1; Weapon2; Missile1; Missile2; Missile3; Mine1; Weapon3; Weapon4; Weapon5; Weapon6");
    // Weapon1, Weapon2, Missile1 to Missile3 and Mine1 ask for groups 0 to 5, and Weapon3 to
    // Weapon6 share groups 2 to 5 with the missile and mine commands. Each of the ten raises one
    // event.
    EXPECT_EQ(WeaponHooks::groups, (std::vector<int>{0, 1, 2, 3, 4, 5, 2, 3, 4, 5}));
    EXPECT_EQ(firedEvents.size(), 10u);
    WeaponHooks::hasShip = false;
    firedEvents.clear();
    // With no ship the hook returns false and no event is raised.
    Exec("Weapon1");
    EXPECT_TRUE(firedEvents.empty());
}

// Records the game events sent to the server.
class RecordingSender : public EventBaseClient {
public:
    // Reads the event from its start in the order its fields were written: an 8-bit code in the
    // event-type context, an 8-bit value and a 32-bit destination.
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int) override
    {
        event->BeginRead();
        code = event->GetUInt8(EncodeContext::GETYPE);
        value = event->GetUInt8(EncodeContext::NONE);
        destination = event->GetUInt32(EncodeContext::NONE);
        this->target = target;
        ++sent;
    }
    void LocalGameEvent(int, EncodeBuffer*) override {}
    int sent = 0;
    uint32_t code = 0, value = 0, destination = 0, target = 0;
};

// Statics for the captureless activation hooks: whether an activation exists, whether it is a
// turret, its fraction, whether a station exit runs, and where events go.
struct ActivateHooks {
    static inline bool present = true;
    static inline bool turret = false;
    static inline float fraction = 0;
    static inline bool exiting = false;
    static inline RecordingSender* sender = nullptr;
};

class ActivateTest : public ConsoleCommandsTest {
protected:
    void SetUp() override
    {
        ConsoleCommandsTest::SetUp();
        InstallHuffmanContextTables();
        ActivateHooks::present = true;
        ActivateHooks::turret = false;
        ActivateHooks::exiting = false;
        ActivateHooks::sender = &sender;
        ClientConsoleHooks& h = GetClientConsoleHooks();
        h.GetActivation = [](bool* turret, float* fraction) {
            *turret = ActivateHooks::turret;
            *fraction = ActivateHooks::fraction;
            return ActivateHooks::present;
        };
        h.StationExitRunning = [] { return ActivateHooks::exiting; };
        h.EventSender = []() -> EventBaseClient* { return ActivateHooks::sender; };
        // Sets the jump destination that Activate sends along; each activation test expects it
        // back as 77.
        Lua("Game.SetJumpDest(77)");
    }
    RecordingSender sender;
};

TEST_F(ActivateTest, SendsTheActivationValueWithoutAScriptHandler)
{
    const struct {
        bool turret;
        float fraction;
        uint32_t value;
    } cases[] = {{false, 0.5f, 127}, {false, 2.0f, 255}, {false, -1.0f, 0}, {true, 0.0f, 255}};
    for (const auto& c : cases) {
        ActivateHooks::turret = c.turret;
        ActivateHooks::fraction = c.fraction;
        firedEvents.clear();
        Exec("Activate");
        EXPECT_EQ(sender.code, 20u);
        EXPECT_EQ(sender.value, c.value) << c.fraction;
        EXPECT_EQ(sender.destination, 77u);
        EXPECT_EQ(sender.target, 0x80000000u);
        EXPECT_EQ(firedEvents, std::vector<std::string>{"ACTIVATE"});
    }
}

TEST_F(ActivateTest, ScriptHandlerTakesPrecedenceAndGatesHold)
{
    // A Lua Activate_cmd receives the value and the destination, 255 and 77 for fraction 1.0, and
    // nothing is sent to the server.
    Lua("function Activate_cmd(a, dest) got = a .. '/' .. dest end");
    ActivateHooks::fraction = 1.0f;
    Exec("Activate");
    EXPECT_EQ(Lua("return got"), "255/77");
    EXPECT_EQ(sender.sent, 0);
    firedEvents.clear();
    // Neither a running station exit nor a missing activation raises ACTIVATE.
    ActivateHooks::exiting = true;
    Exec("Activate");
    ActivateHooks::exiting = false;
    ActivateHooks::present = false;
    Exec("Activate");
    EXPECT_TRUE(firedEvents.empty());
}

TEST_F(ConsoleCommandsTest, ScriptCommandsReachProcessEvent)
{
    // Each call records the event name, the id and the arguments joined by commas, or none when
    // args is nil.
    Lua("calls = {}; function ProcessEvent(e, id, args)"
        "  calls[#calls + 1] = e .. ':' .. id .. ':' .. (args and table.concat(args, ',') or 'none') end");
    // warp is registered with id 5 and then with id 6; the later registration is the one found.
    Lua("Game.RegisterCommand('warp', 5); Game.RegisterCommand('warp', 6); Game.RegisterCommand(nil, 7)");
    Exec("warp; warp here \"and there\"");
    EXPECT_EQ(Lua("return table.concat(calls, ' ')"), "COMMAND:6:none COMMAND:6:here,and there")
        << "the newer command of a name is found first";
    EXPECT_EQ(console->Find("warp")->kind, kEventClientCommand);
}

}  // namespace
