// nqnet end to end: a script in a temporary data directory logs in to the
// stand-in game server over 127.0.0.1, sends a chat line, a game event and
// a server request, and disconnects.
#include <unistd.h>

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
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int) override { net->SendGameEvent(0, event, target); }
    void LocalGameEvent(int, EncodeBuffer*) override {}
    NetworkIF* net = nullptr;
};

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
        g_network = dynamic_cast<WGAFClientIF*>(client);
        g_sender = &sender;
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
        SetLookupTimeoutSeconds(30);
        GameServerE2E::TearDown();
    }
    // Writes the script into the data directory and runs it from there.
    void RunScript(const char* name, const std::string& text)
    {
        const std::string path = directory + "/" + name;
        std::ofstream(path) << text;
        ASSERT_EQ(DoLuaFile(L, path.c_str()), 0);
        lua_settop(L, 0);
    }
    const ServerItem* Got(int type, uint32_t a)
    {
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
    EXPECT_EQ(RunLua(L, "return ok, #stats"), "true, 9");
    ASSERT_TRUE(PumpUntil([&] { return Got(ServerItem::ServerRequest, 56) && Got(ServerItem::GameEvent, 0x80000000u); }));
    const ServerItem* chat = Got(ServerItem::GameEvent, 0);
    ASSERT_NE(chat, nullptr);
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
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(PumpUntil([&] { return Got(ServerItem::Close, 3) != nullptr; }));
}

TEST_F(NqnetE2E, ArgumentChecksAndAMissingClient)
{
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
    SetNqnetSources(nullptr, nullptr);
    EXPECT_EQ(RunLua(L, "nqnet.Connect('127.0.0.1', 'alice', 'secret') nqnet.SendChat('t', 0, 1) "
                        "return nqnet.IsConnected(), select('#', nqnet.GetStats())"),
              "false, 0");
}

}  // namespace
