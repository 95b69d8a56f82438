// Logging in to the stand-in server over loopback, with and without the
// client's network worker: success, wrong password, refusal, deferral,
// protocol-version mismatch, the short challenge, time-out and closes.
#include "e2e_util.h"

namespace {

// Each test runs twice, once with the client's network worker and once without, and the boolean
// test parameter chooses which. Everything else comes from GameServerE2E: the frozen clock, the
// log, both event loops and the recorded client events.
class LoginE2E : public GameServerE2E, public testing::WithParamInterface<bool> {
protected:
    void Start(const GameServerOptions& options = GameServerOptions()) { GameServerE2E::Start(options, GetParam()); }
    // The login ended one way or the other.
    bool Settled() { return client->IsConnected() || events.Has("ServerNotify", 1); }
    bool LogHas(const std::string& part) const { return log.Contains(part); }
};

TEST_P(LoginE2E, RightPasswordLogsIn)
{
    // The clock is read before the server starts. The server's reported time counts from its own
    // start, so it can never exceed the game time that passes after this point.
    const uint32_t serverStart = clock.Now();
    Start();
    client->Connect("127.0.0.1", "alice", "secret", 7);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    ASSERT_TRUE(client->IsConnected());
    // This lets the greeting and the clock datagrams that follow a successful login arrive before
    // the checks.
    PumpFor(300);

    // Notification 0 without data, then 35 with the server's text.
    ASSERT_TRUE(events.Has("ServerNotify", 0));
    // A bit length of -1 is how RecordingEvents marks a call made with a null buffer.
    EXPECT_EQ(events.Of("ServerNotify", 0)[0].bits, -1);
    ASSERT_TRUE(events.Has("ServerNotify", 35));
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 35)[0]), "Welcome to the stand-in server, alice.");
    const int id = server->FindClient("alice");
    ASSERT_GT(id, 0);
    EXPECT_EQ(server->GetLoginCount(), 1);
    // The server greets the new user and sends its clock with every datagram.
    ASSERT_TRUE(events.Has("UserAdd"));
    const ClientEvent greeting = events.Of("UserAdd")[0];
    // The greeting carries the user's node as its first number and the server's client number as
    // its second.
    EXPECT_EQ(greeting.a, uint32_t(server->GetNode(id)));
    EXPECT_EQ(greeting.b, uint32_t(id));
    EXPECT_EQ(TextOf(greeting), "alice");
    EXPECT_GT(events.syncs, 0);
    // Game time moves only when Pump advances the frozen clock. So the latest server time seen
    // must be at most the game time elapsed since serverStart.
    EXPECT_LE(events.lastServerTime, clock.Now() - serverStart) << "ms since the server started";
    // Secrets never reach the log.
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_P(LoginE2E, WrongPasswordIsRefused)
{
    Start();
    client->Connect("127.0.0.1", "alice", "not-the-password", 7);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 1)[0]), "Invalid login name or password.");
    // Notification 0 appears only on a successful login, as in RightPasswordLogsIn.
    EXPECT_FALSE(events.Has("ServerNotify", 0));
    EXPECT_EQ(server->GetLoginCount(), 0);
    EXPECT_EQ(server->GetRefusedCount(), 1);
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("not-the-password"), std::string::npos) << line;
}

TEST_P(LoginE2E, UnknownNameIsRefused)
{
    Start();
    client->Connect("127.0.0.1", "mallory", "secret", 7);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 1)[0]), "Invalid login name or password.");
}

TEST_P(LoginE2E, ServerRefusalPassesItsText)
{
    GameServerOptions options;
    options.refuseLogins = true;
    Start(options);
    client->Connect("127.0.0.1", "bob", "hunter2", 7);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 1)[0]), "The server does not accept logins at the moment.");
    EXPECT_TRUE(LogHas("The server does not accept logins at the moment."));
}

TEST_P(LoginE2E, DeferredLoginWaitsThenSucceeds)
{
    GameServerOptions options;
    options.deferMs = 3000;
    options.deferPosition = 5;
    Start(options);
    client->Connect("127.0.0.1", "alice", "secret", 7);
    // A deferred login neither connects nor sends notification 1, so Settled would not end the
    // wait; only notification 60 does.
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 60); }));
    EXPECT_FALSE(client->IsConnected());
    // Notification 60: the text, a and b (i32, NONE), the extra text.
    const ClientEvent deferred = events.Of("ServerNotify", 60)[0];
    // The fields are read in the order they were written: the text, the queue position 5 (matching
    // deferPosition), 3 for the 3000 ms of deferMs, and a trailing text.
    BytesReader in(deferred.data);
    char text[128];
    in.GetString(text, sizeof text, EncodeContext::ASCII);
    EXPECT_STREQ(text, "The server is full; you are in the login queue.");
    EXPECT_EQ(in.GetInt32(EncodeContext::NONE), 5);
    EXPECT_EQ(in.GetInt32(EncodeContext::NONE), 3);
    in.GetString(text, sizeof text, EncodeContext::ASCII);
    EXPECT_STREQ(text, "queue");
    EXPECT_FALSE(events.Has("ServerNotify", 1));

    const uint32_t deferredAt = clock.Now();
    // The limit of 10000 ms of game time leaves room for the 3000 ms deferral. The 2900 ms bound
    // allows for the time already pumped between the server deferring the login and deferredAt
    // being read.
    ASSERT_TRUE(PumpUntil([&] { return client->IsConnected(); }, 10000));
    EXPECT_GE(clock.Now() - deferredAt, 2900u);
    EXPECT_TRUE(events.Has("ServerNotify", 0));
    EXPECT_TRUE(events.Has("ServerNotify", 35));
}

TEST_P(LoginE2E, ProtocolVersionMismatchTellsTheUser)
{
    GameServerOptions options;
    // The client passes 7 as its version in every Connect here, so a server byte of 9 must produce
    // the mismatch texts and one refused login.
    options.versionByte = 9;
    Start(options);
    client->Connect("127.0.0.1", "alice", "secret", 7);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 1)[0]),
              "Your Quorvath Online installation is out of date.\nPlease quit the game, rerun to update and try "
              "again.");
    EXPECT_TRUE(LogHas("Protocol version does not match server.\n"));
    EXPECT_TRUE(LogHas("Please use the update utility to update your Quorvath installation.\n"));
    EXPECT_EQ(server->GetRefusedCount(), 1);
}

TEST_P(LoginE2E, MatchingProtocolVersionIsAccepted)
{
    GameServerOptions options;
    // This byte equals the 7 the client sends, so the login proceeds as usual.
    options.versionByte = 7;
    Start(options);
    LogIn();
    EXPECT_TRUE(client->IsConnected());
}

TEST_P(LoginE2E, ShortChallengeWithoutBcryptSetting)
{
    GameServerOptions options;
    // The server sends its short challenge instead, and the login with bob's account must still
    // succeed.
    options.legacyChallenge = true;
    Start(options);
    LogIn("bob", "hunter2");
    EXPECT_TRUE(client->IsConnected());
}

TEST_P(LoginE2E, LocalhostPrefixReachesTheStandIn)
{
    Start();
    client->Connect("unused.example", "localhost:alice", "secret", 7);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    EXPECT_TRUE(client->IsConnected());
    EXPECT_GT(server->FindClient("alice"), 0);
    EXPECT_TRUE(LogHas("Using server 127.0.0.1, loginname alice\n"));
}

TEST_P(LoginE2E, SilentServerEndsInTimeOut)
{
    GameServerOptions options;
    options.silent = true;
    Start(options);
    client->Connect("127.0.0.1", "alice", "secret", 7);
    // The limit is 70000 ms of game time in 100 ms steps, so the client's silence time-out must
    // fire within 70 s.
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 4); }, 70000, 100));
    EXPECT_FALSE(client->IsConnected());
    const ClientEvent lost = events.Of("ServerNotify", 4)[0];
    EXPECT_EQ(TextOf(lost, 1), "Connection to server timed out\n");
    // The first bit of the data is read directly, and TextOf skips that one bit to reach the text
    // behind it.
    EXPECT_EQ(lost.data.empty() ? 0 : lost.data[0] >> 7, 1) << "a true bit first";
    EXPECT_TRUE(LogHas("Connection to server timed out\n"));
}

TEST_P(LoginE2E, ServerGoingSilentAfterLoginEndsInTimeOut)
{
    Start();
    LogIn();
    // Once silenced, the server has dropped the client at once, but the client learns of it only
    // through its own time-out.
    server->SetSilent(true);
    EXPECT_TRUE(server->GetClients().empty());
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 4); }, 70000, 100));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 4)[0], 1), "Connection to server timed out\n");
}

// Neither side sends anything for longer than the silence time-out: the
// keep-alive packets of both ends hold the link up.
TEST_P(LoginE2E, IdleLinkIsKeptAlive)
{
    Start();
    const int id = LogIn();
    // This span is longer than the 70 s within which a silent server is noticed, so without
    // keep-alives the client would have timed out.
    PumpFor(90000, 100);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_FALSE(events.Has("ServerNotify", 4));
    EXPECT_TRUE(server->IsLoggedIn(id));
    // A game event sent after the idle span shows that the link still carries data, not just that
    // it stays open.
    auto event = PatternBuffer(30, 1);
    ASSERT_TRUE(server->SendGameEvent(id, 5, *event));
    EXPECT_TRUE(PumpUntil([&] { return events.Has("GameEvent"); }));
}

TEST_P(LoginE2E, ServerCloseWithAndWithoutData)
{
    Start();
    const int id = LogIn();
    EventBuf data;
    data.PutString("maintenance", EncodeContext::ASCII);
    data.EndWrite();
    ASSERT_TRUE(server->CloseClient(id, &data));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 4); }));
    EXPECT_FALSE(client->IsConnected());
    // When the server closes with data, the client hands on the server's buffer bytes unchanged.
    EXPECT_EQ(events.Of("ServerNotify", 4)[0].data, BytesOf(data)) << "the server's bytes as they are";
    EXPECT_TRUE(LogHas("Connection closed by server\n"));

    // A second login, closed without data: the client's own text.
    events.events.clear();
    const int second = LogIn();
    ASSERT_TRUE(server->CloseClient(second, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 4); }));
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 4)[0], 1), "Connection closed by server\n");
}

TEST_P(LoginE2E, ClientDisconnectReachesTheServer)
{
    Start();
    const int id = LogIn();
    // The numbered Disconnect is reached through the WGAFClientIF interface. Its 77 must arrive as
    // the close item's a.
    static_cast<WGAFClientIF*>(client)->Disconnect(77);
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(PumpUntil([&] {
        for (const ServerItem& item : server->Received())
            if (item.type == ServerItem::Close)
                return true;
        return false;
    }));
    // The last received item is taken to be the close that the wait above found.
    const ServerItem& close = server->Received().back();
    EXPECT_EQ(close.client, id);
    EXPECT_EQ(close.a, 77u);
    // This gives the server time to drop the closed client from its list.
    PumpFor(50);
    EXPECT_TRUE(server->GetClients().empty());
}

TEST_P(LoginE2E, ReconnectAfterDisconnect)
{
    Start();
    LogIn();
    client->Disconnect();
    PumpFor(3000, 100);  // more than the transport's renewal gap
    LogIn("bob", "hunter2");
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(server->GetLoginCount(), 2);
}

// Both instantiations are named, WithWorker and Inline, so a failure shows which client mode
// broke.
INSTANTIATE_TEST_SUITE_P(Worker, LoginE2E, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithWorker") : std::string("Inline");
                         });

}  // namespace
