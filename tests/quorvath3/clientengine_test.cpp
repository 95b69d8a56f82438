// ClientEngine's call-outs into Lua, its game-event routing, LuaLog and
// FireEvent, the Lua state with the client's own functions, Init's settling
// of the start-up variables, and the field of view and HUD size it computes.
#include "quorvath3/clientengine.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "nq/encode/huffman_tables.h"
#include "nq/input/fakeginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/common/addondefs.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/clientusers.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"
#include "quorvath3/hudscale.h"
#include "quorvath3/radar.h"
#include "quorvath3/luastate.h"

namespace {

// Every call-out appends "Name arg arg ..." to the global list `calls`;
// buffers show as "buffer" and the last one is kept in `saved`.
constexpr const char* kRecorder = R"(
calls = {}
local function record(name)
  return function(...)
    local parts = {name}
    for i = 1, select('#', ...) do
      local v = select(i, ...)
      if type(v) == 'userdata' then saved = v; v = 'buffer' end
      parts[#parts + 1] = tostring(v)
    end
    calls[#calls + 1] = table.concat(parts, ' ')
  end
end
for _, name in ipairs({'ServerNotify', 'ObjectAdd', 'UnknownObjectAdd', 'ObjectRemove',
    'UnknownObjectRemove', 'UnknownObjectUpdate', 'UserAdd', 'UserRemove', 'UserUpdate',
    'GameEvent', 'onSendGameEvent', 'OnTrigger', 'LocalGameEvent', 'ZoneTrigger'}) do
  _G[name] = record(name)
end
function ProcessEvent(name, t) calls[#calls + 1] = 'ProcessEvent ' .. name .. (t and (' ' .. t.msg) or '') end
)";

// Stands in for the network: every send does nothing except SendGameEvent, which records the
// target it was given, and IsConnected reports the `connected` field, so a test can see which game
// events the engine put on the wire.
class FakeNetwork : public NetworkIF {
public:
    void Connect(const char*, const char*, const char*, uint8_t) override {}
    void Disconnect() override {}
    bool IsConnected() override { return connected; }
    int SetOption(int, intptr_t) override { return 0; }
    void SendObjectAdd(uint32_t, uint32_t, uint32_t, EncodeBuffer*) override {}
    void SendObjectRemove(uint32_t, uint32_t) override {}
    void SendObjectUpdate(uint32_t, uint32_t, EncodeBuffer*) override {}
    void SendUnsupported() override {}
    // Only the target is kept; the event code and buffer are dropped, since the tests compare
    // targets alone.
    void SendGameEvent(int, EncodeBuffer*, uint32_t target) override { sent.push_back(target); }
    void SendServerRequest(uint32_t, EncodeBuffer*) override {}
    int GetStats(int) override { return 0; }
    int LocalWrite(const void*, int) override { return 0; }

    // Starts true; a test sets it false to see how the engine routes an event while the network is
    // down.
    bool connected = true;
    std::vector<uint32_t> sent;
};

// Each test gets a fresh temporary working directory and an engine whose Lua state runs the
// recorder, so every call-out the engine makes lands in the Lua list `calls` instead of running
// client scripts.
class ClientEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only InitLua runs below, not Init, so this step has to be done by hand before any buffer
        // is used.
        InstallHuffmanContextTables();  // the network client does this in Init
        engine_.InitLua();
        L = engine_.lua;
        ASSERT_NE(L, nullptr);
        // The recorder replaces the client's call-outs with stubs, so each test starts from an
        // empty `calls` list.
        Run(kRecorder);
    }
    // A test may point the engine at a FakeNetwork on its own stack; clearing the pointer here
    // keeps the engine from holding it after that object has gone out of scope at the end of the
    // test body.
    void TearDown() override { engine_.network = nullptr; }

    // On failure the Lua error message left on the stack top is printed; a failing ASSERT in this
    // helper returns only from Run, so the test body carries on.
    void Run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
    // Reads `calls` from index 1 up to the first nil entry and leaves the Lua stack as it found
    // it: each entry is popped after it is copied, and the final pop removes both the nil and the
    // table.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        lua_getfield(L, LUA_GLOBALSINDEX, "calls");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 2);
                return out;
            }
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }
    // A buffer holding one code byte.
    static std::unique_ptr<EventBuf> Buffer(uint8_t code)
    {
        auto b = std::make_unique<EventBuf>();
        b->PutUInt8(code, 2);
        b->EndWrite();
        return b;
    }

    // Declared before engine_, so the engine is destroyed first, while the temporary directory is
    // still the current directory.
    ScopedWorkDir dir_;
    ClientEngine engine_;
    // A copy of engine_.lua; the engine owns the state.
    lua_State* L = nullptr;
};

using ::testing::ElementsAre;

// Each server call-out reaches the Lua function of the same name with its arguments in order, and
// a null buffer shows as nil. Objects 1 and 2 were never added, so their remove and update reach
// UnknownObjectRemove and UnknownObjectUpdate.
TEST_F(ClientEngineTest, ServerItemsReachTheirLuaFunctions)
{
    auto data = Buffer(9);
    engine_.ServerNotify(4, nullptr);
    engine_.ServerNotify(35, data.get());
    engine_.UserAdd(5, 2, data.get());
    engine_.UserUpdate(5, data.get());
    engine_.UserRemove(5);
    engine_.ObjectRemove(1, 2);
    engine_.ObjectUpdate(1, 2, data.get());
    EXPECT_THAT(Calls(), ElementsAre("ServerNotify 4 nil", "ServerNotify 35 buffer", "UserAdd 5 2 buffer",
                                     "UserUpdate 5 buffer", "UserRemove 5", "UnknownObjectRemove 1 2",
                                     "UnknownObjectUpdate 1 2 buffer"));
}

// The user announced as 0x30005 is found under 5, so the 0x30000 part of the id does not key the
// record. A new record has faction 0 and zone 0, and removing one user leaves the others.
TEST_F(ClientEngineTest, AnnouncedUsersHaveABlankRecordUntilTheyGo)
{
    ClientUserManager& users = GetClientUserManager();
    engine_.UserAdd(0x30005, 2, nullptr);
    UserRecord* record = users.GetUser(5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->faction, 0);
    EXPECT_EQ(record->currentZone, 0u);
    engine_.UserAdd(7, 2, nullptr);
    EXPECT_EQ(users.RelationByID(5, 7), 0) << "no faction, no relation";
    engine_.UserRemove(5);
    EXPECT_EQ(users.GetUser(5), nullptr);
    EXPECT_NE(users.GetUser(7), nullptr);
    // The user manager is shared by all tests; clearing it keeps user 7 from reaching later ones.
    users.Clear();
}

// The buffer handed to UnknownObjectAdd stays valid after the call returns: the recorder keeps it
// in `saved`, and reading it afterwards still gives 42.
TEST_F(ClientEngineTest, UnknownObjectStateStaysReadableAfterTheCall)
{
    auto state = Buffer(42);
    engine_.ObjectAdd(3, 4, 77, state.get());
    EXPECT_THAT(Calls(), ElementsAre("UnknownObjectAdd 3 4 77 buffer"));
    Run("result = saved:GetUInt8(2)");
    lua_getfield(L, LUA_GLOBALSINDEX, "result");
    EXPECT_EQ(lua_tonumber(L, -1), 42);
    lua_pop(L, 1);
}

// With own_node 0, the damage event (code 7) is dropped and only the chat event (code 2) reaches
// Lua; once own_node is 9, the same damage event passes, so two calls are recorded.
TEST_F(ClientEngineTest, GameEventsBeforeTheOwnIdOnlyPassForChat)
{
    engine_.objectEngine.own_node = 0;
    auto damage = Buffer(7), chat = Buffer(2);
    engine_.GameEvent(damage.get(), 5, 0);
    engine_.GameEvent(chat.get(), 5, 0);
    engine_.objectEngine.own_node = 9;
    engine_.GameEvent(damage.get(), 5, 0);
    EXPECT_THAT(Calls(), ElementsAre("GameEvent buffer 5 0", "GameEvent buffer 5 0"));
}

// Routing by target, traced through the cases: a target equal to own_node (3) goes only to Lua's
// GameEvent; 0xC0000001 and 0xA0000002 are both sent and passed to GameEvent; 0x00010000 is only
// sent. In Lua the hex targets print as decimals, for example 0xC0000001 as 3221225473.
TEST_F(ClientEngineTest, SentGameEventsByTarget)
{
    FakeNetwork net;
    engine_.network = &net;
    engine_.objectEngine.own_node = 3;
    auto event = Buffer(4);
    engine_.SendGameEvent(event.get(), 3, 0);           // own node: local only
    engine_.SendGameEvent(event.get(), 0xC0000001u, 0);  // broadcast: sent and local
    engine_.SendGameEvent(event.get(), 0xA0000002u, 0);
    engine_.SendGameEvent(event.get(), 0x00010000u, 0);  // another node: sent only
    net.connected = false;
    // Even when not connected, the target still reaches SendGameEvent, and Lua additionally hears
    // onSendGameEvent with 131072 (0x00020000).
    engine_.SendGameEvent(event.get(), 0x00020000u, 0);
    EXPECT_THAT(net.sent, ElementsAre(0xC0000001u, 0xA0000002u, 0x00010000u, 0x00020000u));
    EXPECT_THAT(Calls(), ElementsAre("GameEvent buffer 3 0", "GameEvent buffer 3221225473 0",
                                     "GameEvent buffer 2684354562 0", "onSendGameEvent buffer 131072 0"));
}

// The type picks which record the pointer is read as: 9 takes four words, 8 a trigger name and
// number that go to OnTrigger, 11 a text, and 5 a zone pair that goes to ZoneTrigger as
// "EnterZone" with nil for both null pointers. Type 3 has no case here, so it calls nothing.
TEST_F(ClientEngineTest, LocalGameEventsByType)
{
    LocalEventWords words{{1, 2, 3, 4}};
    LocalEventTrigger trigger{"gate", 7};
    LocalEventText text{"hello"};
    LocalEventZone zone{nullptr, nullptr};
    // LocalGameEvent takes an EncodeBuffer pointer, so each record's address is passed through
    // that type unchanged and read back by the engine as the record for its type.
    auto asData = [](const void* record) { return static_cast<EncodeBuffer*>(const_cast<void*>(record)); };
    engine_.LocalGameEvent(9, asData(&words));
    engine_.LocalGameEvent(8, asData(&trigger));
    engine_.LocalGameEvent(11, asData(&text));
    engine_.LocalGameEvent(5, asData(&zone));
    engine_.LocalGameEvent(3, asData(&words));  // not handled
    EXPECT_THAT(Calls(), ElementsAre("LocalGameEvent 9 1 2 3 4", "OnTrigger gate 7", "LocalGameEvent 11 hello",
                                     "ZoneTrigger EnterZone nil nil"));
}

// Type 7 carries a registry reference to a Lua function, and the engine calls that function: the
// counter goes from 0 to 1.
TEST_F(ClientEngineTest, LocalGameEventCallsARegistryFunction)
{
    Run("called = 0");
    lua_getfield(L, LUA_GLOBALSINDEX, "loadstring");
    ASSERT_EQ(luaL_loadstring(L, "called = called + 1"), 0);
    // luaL_ref pops the compiled chunk from the stack top and stores it in the registry; the pop
    // on the next line removes the value pushed by lua_getfield, leaving the stack balanced.
    LocalEventFunction function{luaL_ref(L, LUA_REGISTRYINDEX)};
    lua_pop(L, 1);
    engine_.LocalGameEvent(7, reinterpret_cast<EncodeBuffer*>(&function));
    lua_getfield(L, LUA_GLOBALSINDEX, "called");
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    lua_pop(L, 1);
}

// Before GameLog exists, a log line reaches the scripts only as ProcessEvent CHAT_MSG_PRINT. Once
// GameLog is defined, it gets the line first, followed by ProcessEvent. FireEvent calls
// ProcessEvent with the name and no table, so no text follows the name.
TEST_F(ClientEngineTest, LogLinesReachTheScriptsWithoutAGameLogFunction)
{
    LogPrintf(GetGameLog(), "first line");
    Run("function GameLog(text) calls[#calls + 1] = 'GameLog ' .. text end");
    LogPrintf(GetGameLog(), "second line");
    FireEvent("STARTBENCHMARKMODE");
    EXPECT_THAT(Calls(), ElementsAre("ProcessEvent CHAT_MSG_PRINT first line", "GameLog second line",
                                     "ProcessEvent CHAT_MSG_PRINT second line", "ProcessEvent STARTBENCHMARKMODE"));
}

// Notification 35 leaves the stored password in place, while notification 0 clears it.
TEST_F(ClientEngineTest, LoginOutcomeWipesThePasswordOption)
{
    char text[] = "hunter2";
    ASSERT_TRUE(TakePasswordOption(text));
    engine_.ServerNotify(35, nullptr);
    EXPECT_NE(GetPasswordOption(), nullptr);
    engine_.ServerNotify(0, nullptr);
    EXPECT_EQ(GetPasswordOption(), nullptr);
}

// Framerate 3 reads back as 5, and a tile grid size of -2 reads back as 0. With no AddOnDefManager
// alive, AddAddonDef with only a name returns nothing, and with a table it returns nil. A table
// given as the name raises an error, while OpenWebBrowser accepts nil and a number without
// raising.
TEST_F(ClientEngineTest, LuaGlobalsAndTheClientsFunctions)
{
    Run(R"(
      assert(Platform == 'MacOS' and Subplatform == '' and Subsubplatform == '')
      assert(type(VM_VERSION) == 'number' and VM_VERSION == 6)
      Game.SetMaxFramerate(3)
      assert(Game.GetMaxFramerate() == 5)
      Game.SetMaxFramerate(0)
      Game.SetTileGridSize(-2)
      assert(Game.GetTileGridSize() == 0)
      Game.SetTileGridSize(4)
      assert(select('#', OManager.AddAddonDef('laser')) == 0)
      assert(OManager.AddAddonDef('laser', {Damage = 12}) == nil)
      assert(OManager.GetAddonParameter('laser', 'Damage') == nil)
      assert(not pcall(OManager.GetAddonParameter, {}, 'Damage'))
      Game.OpenWebBrowser(nil)
      Game.OpenWebBrowser(42)
      Game.SetPlayerCharId(1234)
      ResetIup()
    )");
    EXPECT_EQ(GetPlayerCharId(), 1234);
    // gQuitFlag is process-wide, so it is zeroed before and after; Game.Quit sets it to 1 whatever
    // its argument.
    gQuitFlag.store(0);
    Run("Game.Quit(5)");
    EXPECT_EQ(gQuitFlag.load(), 1);
    gQuitFlag.store(0);
}

// Unlike the test above, a live AddOnDefManager makes AddAddonDef keep the definition and return
// 1. Parameters read back as strings (12 becomes '12'), while an unknown parameter or definition,
// or a Type that is not a number, gives nil.
TEST_F(ClientEngineTest, AddOnDefinitionsFromScripts)
{
    AddOnDefManager store;
    Run(R"(
      assert(OManager.AddAddonDef('laser', {Type = 0, Damage = 12, Name = 'Laser'}) == 1)
      assert(OManager.GetAddonParameter('laser', 'Damage') == '12')
      assert(OManager.GetAddonParameter('laser', 'Missing') == nil)
      assert(OManager.GetAddonParameter('cannon', 'Damage') == nil)
      assert(OManager.AddAddonDef('broken', {Type = 'none'}) == nil)
    )");
}

TEST_F(ClientEngineTest, ScriptsWriteOnlyInsideTheDataDirectory)
{
    Run(R"(
      for _, name in ipairs({'/tmp/outside.txt', '../outside.txt', 'a/../../outside.txt', ''}) do
        local f, message = io.open(name, 'w')
        assert(f == nil and message:find('outside the data directory'), name)
        assert(io.open(name, 'a+') == nil, name)
      end
      assert(os.remove('/tmp/outside.txt') == nil)
      assert(os.rename('inside.txt', '../outside.txt') == nil)
      assert(not pcall(io.output, '/tmp/outside.txt'))
      local f = assert(io.open('inside.txt', 'w'))
      f:write('kept')
      f:close()
      assert(io.open('/proc/self/status', 'r')):close()
      assert(os.rename('inside.txt', 'moved.txt'))
    )");
    // dir_ is the current directory, so the script's relative names were created in it.
    EXPECT_EQ(dir_.Read("moved.txt"), "kept");
}

// ---------------------------------------------------------------------------
// Field of view and HUD design size

TEST(HUDScale, FieldOfViewFollowsTheAspect)
{
    // The angle is 75 up to 4:3 and 60 from 16:9 on (21:9 also gives 60). The cases put midpoints
    // at the mean of their neighbours: halfway between 4:3 and 1.6 gives 70, and 1.7222, halfway
    // between 5:3 and 16:9, gives 61.
    const struct {
        double aspect;
        float degrees;
    } cases[] = {
        {1.0, 75},       {4.0 / 3.0, 75}, {(4.0 / 3.0 + 1.6) / 2, 70}, {16.0 / 10.0, 65},
        {5.0 / 3.0, 62}, {1.72222222, 61}, {1920.0 / 1080.0, 60},      {21.0 / 9.0, 60},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FieldOfViewForAspect(c.aspect), c.degrees, 1e-4) << c.aspect;
}

TEST(HUDScale, DesignSizeByScreen)
{
    // Every expected size has height equal to three quarters of its width. The result depends on
    // the pixels as well as the aspect: 16:9 gives 900x675 at 1920x1080 but 768x576 at 3840x2160,
    // and 640x1080 with a 16:9 aspect also gets 768x576.
    const struct {
        float width, height;
        double aspect;
        HUDDesignSize size;
    } cases[] = {
        {800, 600, 4.0 / 3, {640, 480}},        {1280, 768, 5.0 / 3, {720, 540}},
        {1366, 768, 1366.0 / 768, {768, 576}},  {1680, 1050, 1.6, {820, 615}},
        {1920, 1080, 16.0 / 9, {900, 675}},     {2560, 1600, 1.6, {940, 705}},
        {1000, 1000, 1.0, {700, 525}},          {3840, 2160, 16.0 / 9, {768, 576}},
        {640, 1080, 16.0 / 9, {768, 576}},  // a third of a three-screen span
    };
    for (const auto& c : cases) {
        HUDDesignSize size = HUDDesignSizeFor(c.width, c.height, c.aspect);
        EXPECT_EQ(size.width, c.size.width) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.size.height) << c.width << "x" << c.height;
    }
}

TEST(HUDScale, ComputedFromTheFixedResolutionTarget)
{
    ClientVariables& v = GetClientVariableStorage();
    // Benchmark resolution 1 gives a 768x576 HUD and 0 gives 900x675; in both cases the preset fov
    // of 75 is replaced by 60.
    const struct {
        int index;
        float width, height;
    } cases[] = {{1, 768, 576}, {0, 900, 675}};
    for (const auto& c : cases) {
        SetBenchmarkResolution(c.index);
        v.fov = 75;
        ComputeHUDScale();
        EXPECT_FLOAT_EQ(v.fov, 60);
        EXPECT_EQ(v.rHUDxscale, c.width);
        EXPECT_EQ(v.rHUDyscale, c.height);
    }
    // The variable storage is global, so it is restored to defaults for later tests.
    v = ClientVariables();
}

// ---------------------------------------------------------------------------
// ClientEngine::Init

// A main script that reports what it sees, then sets values Init settles
// after it.
constexpr const char* kMainScript = R"(
events = {}
function ProcessEvent(name)
  if name ~= 'CHAT_MSG_PRINT' then events[#events + 1] = name end
end
seen = string.format('%g %g %g', Game.GetCVar('fov'), Game.GetCVar('rHUDxscale'), Game.GetCVar('rHUDyscale'))
Game.SetCVar('rglow', 3)
Game.SetCVar('rDistanceLODBias', 0)
Game.SetCVar('rDoSpaceJunk', 1)
Game.SetCVar('rHUDxscale', 540)
Game.SetCVar('rHUDyscale', 540)
events = {}
)";

// Init tests run the whole start-up against a main script at qd/qd.lua in a temporary directory.
// The engine sits in an optional so a test can destroy it partway through and check what teardown
// does, or rebuild it.
class ClientEngineInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHuffmanContextTables();
        // The engine's console variables live in this console, which outlives the engine because
        // engine_ is reset first in TearDown.
        TheCommandConsole = &console_;
        RegisterClientVariables();
        std::filesystem::create_directories(dir_.Root() / "qd");
        dir_.Write("qd/qd.lua", kMainScript);
    }
    void TearDown() override
    {
        // Destroying the engine writes the console variables to wgaf.cfg (see the controller
        // test), so it has to happen before the variable tables are destroyed.
        engine_.reset();
        DestroyConsoleVariableTables();
        // Init and the scripts change these globals; they are put back so each test starts from
        // the same values.
        GetClientVariableStorage() = ClientVariables();
        SetDistanceLODLevel(0);
        GlowConsoleVariable() = 1;
    }
    // Returns a table's array entries joined by single spaces, a string or number as text, and
    // anything else as an empty string, keeping the Lua stack balanced.
    std::string Global(const char* name)
    {
        lua_State* L = engine_->lua;
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        std::string text;
        if (lua_istable(L, -1)) {
            // The comma pushes entry i and then tests it; the nil that ends the loop stays on the
            // stack and is popped just after.
            for (int i = 1; lua_rawgeti(L, -1, i), !lua_isnil(L, -1); ++i) {
                text += std::string(text.empty() ? "" : " ") + lua_tostring(L, -1);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        } else if (lua_isstring(L, -1)) {
            text = lua_tostring(L, -1);
        }
        lua_pop(L, 1);
        return text;
    }

    ScopedWorkDir dir_;
    CommandConsole console_;
    std::optional<ClientEngine> engine_{std::in_place};
};

TEST_F(ClientEngineInit, TheMainScriptSeesTheScreensFieldOfViewAndHUDSize)
{
    // During Init the main script already reads fov 60 and a HUD of 900x675, so these are computed
    // before it runs.
    ASSERT_EQ(engine_->Init(0), 1);
    EXPECT_EQ(Global("seen"), "60 900 675");
}

TEST_F(ClientEngineInit, TheRunningEngineInstallsItsUserManagerAndTheRadar)
{
    // While the engine is alive, the global user manager is the client's and a radar exists;
    // destroying the engine clears both.
    ASSERT_EQ(engine_->Init(0), 1);
    EXPECT_EQ(GetUserManager(), &GetClientUserManager());
    EXPECT_NE(GetRadar(), nullptr);
    engine_.reset();
    EXPECT_EQ(GetUserManager(), nullptr);
    EXPECT_EQ(GetRadar(), nullptr);
}

TEST_F(ClientEngineInit, VariablesSettledAfterTheMainScript)
{
    ASSERT_EQ(engine_->Init(0), 1);
    ClientVariables& v = GetClientVariableStorage();
    // 540 x 540 is recomputed for the screen, and the scripts are told.
    EXPECT_EQ(v.rHUDxscale, 900);
    EXPECT_EQ(v.rHUDyscale, 675);
    EXPECT_EQ(Global("events"), "rHUDxscale");
    // The script set rDoSpaceJunk to 1; Init leaves it at 3.
    EXPECT_EQ(v.rDoSpaceJunk, 3);
    // The distance LOD level is forced; the variable keeps the script's value.
    EXPECT_EQ(GetClientLODLevels().distanceLevel, 6);
    EXPECT_EQ(v.rDistanceLODBias, 0);
}

// The mapping is rglow 0 and 1 to quality 0, then each step up adds one, giving quality 3 for
// rglow 4. Each case starts a new supervisor whose glow level is -1, so any other value was
// written by Init.
TEST_F(ClientEngineInit, GlowQualityFromTheGlowSetting)
{
    std::filesystem::create_directories(dir_.Root() / "drivers");
    NQSupervisor::SetDriverDirectory((dir_.Root() / "drivers").c_str());
    NQSupervisor::SetSettingsFile((dir_.Root() / "config.ini").c_str());
    const struct {
        int rglow, quality;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rglow);
        auto sv = std::make_unique<NQSupervisor>();
        sv->m_glowLevel = -1;
        dir_.Write("qd/qd.lua", "Game.SetCVar('rglow', " + std::to_string(c.rglow) + ")");
        // The engine is rebuilt for each case because Init reads the newly written main script.
        engine_.emplace();
        ASSERT_EQ(engine_->Init(0), 1);
        EXPECT_EQ(sv->m_glowLevel, c.quality);
        // The engine is destroyed while this case's supervisor still exists.
        engine_.reset();
    }
    NQSupervisor::SetDriverDirectory(nullptr);
    NQSupervisor::SetSettingsFile(nullptr);
}

// Init restarts a controller driver that reports changed devices, loads
// the bindings (the defaults on a first start) and the teardown saves them
// with the console variables after them.
TEST_F(ClientEngineInit, ControllersRestartAndBindingsAreLoadedAndSaved)
{
    FakeGInput driver;
    FakePad pad("Pad", {0, 1}, 4, 0);
    // Because the driver reports a pending pad and changed devices, Init shuts it down and starts
    // it again, exactly once each.
    driver.pending = {&pad};
    driver.devicesChanged = 1;
    GInput* previous = GetGInput();
    SetGInput(&driver);
    std::filesystem::create_directories(dir_.Root() / "dat");
    // Only the master file exists, so this is a first start and the defaults are loaded from it.
    dir_.Write("dat/wgaf.cfg.master", "bind \"k\" +Brakes\n");
    ASSERT_EQ(engine_->Init(0), 1);
    EXPECT_EQ(driver.shutdowns, 1);
    EXPECT_EQ(driver.inits, 1);
    InputBind* k = GetInputManager()->GetBindForInputCode(InputNameToCode("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->press->name, "+Brakes");
    ASSERT_NE(pad.axes[0].event, nullptr) << "the new pad's profile was read";
    engine_.reset();
    std::ifstream in(dir_.Root() / "wgaf.cfg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved file must hold the binding before the first "set " line.
    size_t bind = text.find("bind \"k\" +Brakes\n"), set = text.find("set ");
    EXPECT_NE(bind, std::string::npos) << text;
    EXPECT_NE(set, std::string::npos) << text;
    EXPECT_LT(bind, set);
    SetGInput(previous);
}

// Bumped by the Lua function `mark`; a counter must be global because lua_register takes a plain
// function pointer, which only a captureless lambda converts to.
int g_terminated = 0;

// FireEvent does nothing without a Lua state. Destroying the engine calls the script's OnTerminate
// once and clears the global Lua state and engine pointers.
TEST(ClientEngineLife, ShutdownRunsOnTerminateAndFireEventNeedsLua)
{
    FireEvent("NOTHING");  // no Lua state: nothing happens
    g_terminated = 0;
    {
        ClientEngine engine;
        engine.InitLua();
        lua_register(engine.lua, "mark", [](lua_State*) {
            ++g_terminated;
            return 0;
        });
        ASSERT_EQ(luaL_dostring(engine.lua, "function OnTerminate() mark() end"), 0);
        // While the engine is alive, the global Lua state is this engine's.
        EXPECT_EQ(GetClientLuaState(), engine.lua);
    }
    EXPECT_EQ(g_terminated, 1);
    EXPECT_EQ(GetClientLuaState(), nullptr);
    EXPECT_EQ(GetClientEngine(), nullptr);
}

}  // namespace
