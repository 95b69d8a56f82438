// nqnet end to end: a script in a temporary data directory logs in to the
// stand-in game server over 127.0.0.1, sends a chat line, a game event and
// a server request, and disconnects.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "luatest.h"
#include "nq/net/socket.h"
#include "quorvath2/commonlua/luanqnet.h"
#include "quorvath2/wgafnet/chat.h"
#include "tools/gameserver/e2e_util.h"

namespace {

// The client engine's part: game events go to the server through the link.
struct Sender : EventBaseClient {
    // Every event is forwarded to the link with a first argument of 0 and the event's target. The
    // flag is dropped.
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int) override { net->SendGameEvent(0, event, target); }
    void LocalGameEvent(int, EncodeBuffer*) override {}
    NetworkIF* net = nullptr;
};

// The module reaches the network and the sender only through the two source functions given to
// SetNqnetSources, and those return these globals.
WGAFClientIF* g_network = nullptr;
EventBaseClient* g_sender = nullptr;
WGAFClientIF* TestNetwork() { return g_network; }
EventBaseClient* TestSender() { return g_sender; }

class NqnetE2E : public GameServerE2E {
protected:
    void SetUp() override
    {
        InstallHuffmanContextTables();
        Start(GameServerOptions(), false);
        sender.net = client;
        // dynamic_cast yields null if the client is not a WGAFClientIF.
        g_network = dynamic_cast<WGAFClientIF*>(client);
        g_sender = &sender;
        // The sources are installed first. Then the state is built, the LuaLoadFile buffer type
        // used as EventBuffer by the scripts is registered, and the nqnet module is registered.
        SetNqnetSources(TestNetwork, TestSender);
        L = NewLuaHostState();
        Luna<LuaEncodeBuffer>::Register(L);
        RegisterNqnetModule(L);
        lua_settop(L, 0);
        char pattern[] = "/tmp/nqnet_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override
    {
        lua_close(L);
        SetNqnetSources(nullptr, nullptr);
        g_network = nullptr;
        std::system(("rm -rf " + directory).c_str());
        // The login script sets the lookup timeout to 5. Setting it to 30 here keeps that change
        // from carrying into later tests.
        SetLookupTimeoutSeconds(30);
        GameServerE2E::TearDown();
    }
    // Writes the script into the data directory and runs it from there.
    void RunScript(const char* name, const std::string& text)
    {
        const std::string path = directory + "/" + name;
        std::ofstream(path) << text;
        // DoLuaFile leaves a chunk's results on the stack, so the stack is cleared after each
        // script.
        ASSERT_EQ(DoLuaFile(L, path.c_str()), 0);
        lua_settop(L, 0);
    }
    const ServerItem* Got(int type, uint32_t a)
    {
        // Returns the first item the server received with this type and value in a, or null.
        for (const ServerItem& item : server->Received())
            if (item.type == type && item.a == a)
                return &item;
        return nullptr;
    }

    Sender sender;
    lua_State* L = nullptr;
    std::string directory;
};

TEST_F(NqnetE2E, AScriptLogsInChatsSendsAndDisconnects)
{
    RunScript("login.lua",
              "assert(not nqnet.IsConnected())\n"
              "nqnet.SetgetaddrinfoTimeout(5)\n"
              "nqnet.Connect('127.0.0.1', 'alice', 'secret', 7)\n");
    EXPECT_EQ(GetLookupTimeoutSeconds(), 5);
    // PumpUntil keeps polling the Lua side until the connection is reported as up.
    ASSERT_TRUE(PumpUntil([&] { return RunLua(L, "return nqnet.IsConnected()") == "true"; }));
    EXPECT_GT(server->FindClient("alice"), 0);

    RunScript("talk.lua",
              "ok = nqnet.VerifyPassword('secret') and not nqnet.VerifyPassword('secreT')\n"
              "nqnet.ResetChatTimes()\n"
              "nqnet.SendChat('hello from a script', 0, 1)\n"
              "local b = EventBuffer() b:BeginWrite() b:PutUInt8(99, 0) b:EndWrite()\n"
              "nqnet.SendGameEvent(b)\n"
              "nqnet.SendServerRequest(55)\n"
              "nqnet.SendServerRequest(56, b)\n"
              "stats = {nqnet.GetStats()}\n");
    // GetStats returns nine values, and VerifyPassword is case-sensitive.
    EXPECT_EQ(RunLua(L, "return ok, #stats"), "true, 9");
    // 0x80000000 is the target used when SendGameEvent is called without one, matching "to
    // 80000000" in NqnetNumbers.
    ASSERT_TRUE(PumpUntil([&] { return Got(ServerItem::ServerRequest, 56) && Got(ServerItem::GameEvent, 0x80000000u); }));
    // SendChat's second argument is the target, so the chat arrives as a game event with target 0.
    const ServerItem* chat = Got(ServerItem::GameEvent, 0);
    ASSERT_NE(chat, nullptr);
    // The fields are read back in the order they were written: event type, chat scope, then the
    // text.
    BytesReader in(chat->data);
    EXPECT_EQ(in.GetUInt8(EncodeContext::GETYPE), kChatEventCode);
    EXPECT_EQ(in.GetUInt8(EncodeContext::CHATSCOPE), 1u);
    char text[64];
    in.GetString(text, sizeof text, EncodeContext::ASCII);
    EXPECT_STREQ(text, "hello from a script");
    EXPECT_NE(Got(ServerItem::ServerRequest, 55), nullptr);
    EXPECT_EQ(RunLua(L, "for i = 1, 9 do assert(type(stats[i]) == 'number' and stats[i] >= 0) end return true"),
              "true");

    RunScript("bye.lua", "nqnet.Disconnect(3)\n");
    // Disconnect takes effect on the client at once. The server then sees a Close item carrying
    // the code 3.
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(PumpUntil([&] { return Got(ServerItem::Close, 3) != nullptr; }));
}

TEST_F(NqnetE2E, ArgumentChecksAndAMissingClient)
{
    // Each case checks that a wrong argument type raises an error naming its position.
    // VerifyPassword returns false, rather than raising, when the argument is missing or wrong.
    const LuaCase cases[] = {
        {"return nqnet.SendGameEvent('x')", "error: test:1: bad argument #1 to 'SendGameEvent' (EventBuffer expected, got string)"},
        {"return nqnet.SendServerRequest('k')", "error: test:1: bad argument #1 to 'SendServerRequest' (number expected, got string)"},
        {"return nqnet.SendServerRequest(1, 5)", "error: test:1: bad argument #2 to 'SendServerRequest' (EventBuffer expected, got number)"},
        {"return nqnet.SendChat('t', 0)", "error: test:1: bad argument #3 to 'SendChat' (number expected, got no value)"},
        {"return nqnet.SetMSS('a')", "error: test:1: bad argument #1 to 'SetMSS' (number expected, got string)"},
        {"return nqnet.VerifyPassword(), nqnet.VerifyPassword('x')", "false, false"},
    };
    for (const LuaCase& c : cases)
        EXPECT_EQ(RunLua(L, c.code), c.expected) << c.code;
    // With both sources null, Connect and SendChat do nothing, and GetStats returns no values at
    // all.
    SetNqnetSources(nullptr, nullptr);
    EXPECT_EQ(RunLua(L, "nqnet.Connect('127.0.0.1', 'alice', 'secret') nqnet.SendChat('t', 0, 1) "
                        "return nqnet.IsConnected(), select('#', nqnet.GetStats())"),
              "false, 0");
}

// Records what the scripts hand to the client engine, one line per send:
// the target and flag, and for a chat event its type and the tail the type
// carries (a name, or the channel or mission number).
struct RecordingSender : EventBaseClient {
    // Builds one text line per send: the target in hex and the flag first. For a chat event it
    // adds the type, then a name for type 1 or a 32-bit number for types 4 and 10.
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int flag) override
    {
        char line[160];
        int used = snprintf(line, sizeof line, "to %x flag %d", target, flag);
        event->BeginRead();
        if (event->GetUInt8(EncodeContext::GETYPE) == kChatEventCode) {
            const int type = event->GetUInt8(EncodeContext::CHATSCOPE);
            char text[64];
            event->GetString(text, sizeof text, EncodeContext::ASCII);
            used += snprintf(line + used, sizeof line - used, " chat %d", type);
            // The name is read only if unread bits remain, so a type-1 chat sent without a name is
            // not read past its end.
            if (type == 1 && event->GetBitLength() > event->GetReadPosition()) {
                event->GetString(text, sizeof text, EncodeContext::ASCII);
                snprintf(line + used, sizeof line - used, " name %s", text);
            } else if (type == 4 || type == 10) {
                snprintf(line + used, sizeof line - used, " v %u", event->GetUInt32(EncodeContext::NONE));
            }
        }
        sends.emplace_back(line);
    }
    void LocalGameEvent(int, EncodeBuffer*) override {}
    std::vector<std::string> sends;
};

RecordingSender* g_recorder = nullptr;
EventBaseClient* Recorder() { return g_recorder; }

// Only the sender source is set and the network source is null, yet every case still records a
// send. The sends therefore reach the sender without a network client.
class NqnetNumbers : public LuaTypesTest {
protected:
    void SetUp() override
    {
        LuaTypesTest::SetUp();
        g_recorder = &recorder;
        SetNqnetSources(nullptr, Recorder);
        RegisterNqnetModule(L);
        lua_settop(L, 0);
        // One single-byte EventBuffer is shared by every case.
        ASSERT_EQ(Run("b = EventBuffer() b:BeginWrite() b:PutUInt8(99, 0) b:EndWrite()"), "");
    }
    void TearDown() override
    {
        SetNqnetSources(nullptr, nullptr);
        g_recorder = nullptr;
        LuaTypesTest::TearDown();
    }
    RecordingSender recorder;
};

// Every number becomes the low 32 bits of its integer part; NaN and the
// infinities become 0 instead of whatever the processor makes of them.
TEST_F(NqnetNumbers, TargetsFlagsAndChatNumbersAreTheLow32BitsOrZero)
{
    // Traced values: -1 becomes ffffffff. 4294967297.9 truncates to 4294967297, whose low 32 bits
    // are 1. 2^53 + 6 leaves 6. 1e20 modulo 2^32 is 1661992960, and -1e20 wraps to 4294967296 -
    // 1661992960 = 2632974336.
    const LuaCase cases[] = {
        {"nqnet.SendGameEvent(b)", "to 80000000 flag 0"},
        {"nqnet.SendGameEvent(b, 0/0, 0/0)", "to 0 flag 0"},
        {"nqnet.SendGameEvent(b, math.huge, -math.huge)", "to 0 flag 0"},
        {"nqnet.SendGameEvent(b, -1, 4294967297.9)", "to ffffffff flag 1"},
        {"nqnet.SendGameEvent(b, 2^53 + 6, -2^31)", "to 6 flag -2147483648"},
        {"nqnet.SendChat('hi', 0/0, 4294967297, 'bob')", "to 0 flag 0 chat 1 name bob"},
        {"nqnet.SendChannelChat('hi', 0, 4294967300, 7)", "to 0 flag 0 chat 4 v 7"},
        {"nqnet.SendChannelChat('hi', 0, 4, 0/0)", "to 0 flag 0 chat 4 v 0"},
        {"nqnet.SendMissionChat('hi', 3, 1e20)", "to 3 flag 0 chat 10 v 1661992960"},
        {"nqnet.SendMissionChat('hi', 3, -1e20)", "to 3 flag 0 chat 10 v 2632974336"},
    };
    for (const LuaCase& c : cases) {
        // The record is cleared per case, so each case is checked against exactly the one send it
        // makes.
        recorder.sends.clear();
        EXPECT_EQ(Run(std::string("nqnet.ResetChatTimes() ") + c.code), "") << c.code;
        // This stops the case before sends[0] is read if nothing was sent.
        ASSERT_EQ(recorder.sends.size(), 1u) << c.code;
        EXPECT_EQ(recorder.sends[0], c.expected) << c.code;
    }
}

}  // namespace
