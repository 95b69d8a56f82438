// A session with the stand-in server recorded by the scripts'
// Game.StartRecording and played back: the scripts see the same call-outs,
// with the same numbers and buffer lengths, in the same order, as they saw
// live. The client engine talks to the server over 127.0.0.1 on a frozen
// game clock that the test moves forward.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <optional>
#include <string>

#include "gameserver/gameserver.h"
#include "nq/encode/huffman_tables.h"
#include "nq/kernel/clock.h"
#include "nq/net/eventloop.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/demo.h"

namespace {

// Each item call-out appends "Name numbers... bits" to `calls`.
constexpr const char* kRecorder = R"(
calls = {}
local function record(name)
  return function(...)
    local parts = {name}
    for i = 1, select('#', ...) do
      local v = select(i, ...)
      if type(v) == 'userdata' then v = 'bits=' .. v:GetBitLength() end
      parts[#parts + 1] = tostring(v)
    end
    calls[#calls + 1] = table.concat(parts, ' ')
  end
end
for _, name in ipairs({'ObjectAdd', 'UnknownObjectAdd', 'ObjectRemove', 'UnknownObjectRemove',
    'UnknownObjectUpdate', 'GameEvent'}) do
  _G[name] = record(name)
end
)";

// Fills `bits` booleans from a pattern that repeats every 7 bits, with seed shifting it; for seed
// 1, bit 0 is (0*5+1)%7 = 1 < 3, true, and bit 1 is 6, false.
std::unique_ptr<EventBuf> Payload(int bits, uint8_t seed)
{
    std::unique_ptr<EventBuf> b(new EventBuf());
    for (int i = 0; i < bits; ++i)
        b->PutBool(((i * 5 + seed) % 7) < 3);
    b->EndWrite();
    return b;
}

// A 2-bit field holding 2, then the text as an ASCII string.
std::unique_ptr<EventBuf> ChatEvent(const char* text)
{
    std::unique_ptr<EventBuf> b(new EventBuf());
    b->PutUInt8(2, 2);
    b->PutString(text, EncodeContext::ASCII);
    b->EndWrite();
    return b;
}

class DemoSessionTest : public testing::Test {
protected:
    // The clock is frozen at 1000000 before the server or client exists, so every timer the test
    // sees moves only through Pump; the recorder functions are installed before the client is
    // created, so the first call-outs reach them.
    void SetUp() override
    {
        SetClockOverrideMode(-1);
        SetClockOverrideTime(1000000);
        InstallHuffmanContextTables();
        server_.emplace(&serverLoop_, GameServerOptions());
        ASSERT_TRUE(server_->IsOpen());
        server_->AddAccount("alice", "secret");
        // The server picks its own port, and the client is pointed at it; TearDown restores the
        // default.
        SetGameServerPort(server_->GetPort());
        engine_.emplace();
        engine_->InitLua();
        L = engine_->lua;
        ASSERT_EQ(luaL_dostring(L, kRecorder), 0);
        engine_->network = CreateWGAFClient(&engine_->eventLoop, &*engine_, false);
    }
    // Playback and recording are ended before the engine is destroyed, and the default port and
    // clock mode are restored so later tests start from the normal state.
    void TearDown() override
    {
        if (IsDemoPlaying())
            EndDemo(true);
        StopRecording();
        engine_.reset();
        server_.reset();
        SetGameServerPort(kGameServerPort);
        SetClockOverrideMode(0);
    }
    // Polls the server, then the client, without blocking, then moves frozen time by `ms`; one
    // call lets a datagram sent by one side be read by the other on the next call.
    void Pump(int ms = 10)
    {
        serverLoop_.Poll(0);
        engine_->eventLoop.Poll(0);
        AdvanceFrozenTime(ms);
    }
    template <typename Done>
    bool PumpUntil(Done done)
    {
        // At most 3000 pumps of 10 ms, 30 s of frozen time, before giving up.
        for (int i = 0; i < 3000; ++i) {
            if (done())
                return true;
            Pump();
        }
        return done();
    }
    int Calls()
    {
        // Reads the length of the global `calls` table through the Lua 5.1 API (LUA_GLOBALSINDEX,
        // lua_objlen).
        lua_getfield(L, LUA_GLOBALSINDEX, "calls");
        int n = static_cast<int>(lua_objlen(L, -1));
        lua_pop(L, 1);
        return n;
    }
    std::string TakeCalls()
    {
        // Joins the recorded lines with newlines and empties the table in one chunk, leaving the
        // joined string on the stack.
        luaL_dostring(L, "local t = table.concat(calls, '\\n') calls = {} return t");
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    ScopedWorkDir dir_;
    EventLoop serverLoop_;
    std::optional<GameServer> server_;
    std::optional<ClientEngine> engine_;
    lua_State* L = nullptr;
};

TEST_F(DemoSessionTest, PlaybackRepeatsTheRecordedCallOuts)
{
    engine_->network->Connect("127.0.0.1", "alice", "secret", 7);
    ASSERT_TRUE(PumpUntil([&] { return engine_->network->IsConnected(); }));
    const int id = server_->FindClient("alice");
    ASSERT_GT(id, 0);
    // The scripts take the node the server gave them.
    engine_->objectEngine.own_node = static_cast<uint16_t>(server_->GetNode(id));
    for (int i = 0; i < 20; ++i)
        Pump();
    // Call-outs from logging in are dropped, so `live` holds only what happens while recording.
    TakeCalls();

    ASSERT_EQ(luaL_dostring(L, "Game.StartRecording('session.rec')"), 0);
    ASSERT_TRUE(IsRecording());
    auto state = Payload(45, 1);
    auto update = Payload(70, 2);
    auto chat = ChatEvent("hello from the server");
    ASSERT_TRUE(server_->SendObjectAdd(id, 12, 345, 678, *state));
    for (int i = 0; i < 5; ++i)
        Pump();
    ASSERT_TRUE(server_->SendObjectUpdate(id, 12, 345, *update));
    ASSERT_TRUE(server_->SendGameEvent(id, 33, *chat));
    for (int i = 0; i < 5; ++i)
        Pump();
    ASSERT_TRUE(server_->SendObjectRemove(id, 12, 345));
    ASSERT_TRUE(server_->SendObjectUpdate(id, 13, 346, *state));
    // Waits for at least five call-outs, enough for the items sent since recording began.
    ASSERT_TRUE(PumpUntil([&] { return Calls() >= 5; }));
    ASSERT_EQ(luaL_dostring(L, "Game.StopRecording()"), 0);
    const std::string live = TakeCalls();
    ASSERT_NE(live.find("UnknownObjectAdd 12 345 678 bits=45"), std::string::npos) << live;
    ASSERT_NE(live.find("GameEvent bits="), std::string::npos) << live;

    // Playback runs on the game clock: the frozen test clock would keep it
    // from reading.
    SetClockOverrideMode(0);
    ASSERT_TRUE(StartDemo("session.rec", 0, true, 0, 0));
    uint32_t now = static_cast<uint32_t>(GetCurrentGameClock()->GetTime());
    int frames = 0;
    // Steps 10 ms per frame from the current game time, capped at 1000 frames (10 s), so a demo
    // that never ends fails the check below instead of hanging.
    while (IsDemoPlaying() && frames < 1000) {
        now += 10;
        StepDemoFrame(now);
        ++frames;
    }
    EXPECT_FALSE(IsDemoPlaying());
    // Playback must give the same lines, byte for byte, as the live session, order and buffer
    // lengths included.
    EXPECT_EQ(TakeCalls(), live);
}

}  // namespace
