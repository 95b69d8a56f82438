// Connecting and logging in: the choice of server, the login messages, the
// proof, every login result, time-outs, closes and the network worker.
#include <crypt.h>
#include <netdb.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "nq/net/socket.h"
#include "nq/utils/sha2.h"
#include "wgafnet_test_util.h"

namespace {

typedef EncodeContext C;

// A 32-byte challenge of the bytes 1 to 32; the client logs only its first eight bytes in hex.
const uint8_t kChallenge[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
// bcrypt setting with variant 2a, cost 04 and a 22-character salt, accepted by
// IsValidBcryptSetting below.
const char kSetting[] = "$2a$04$abcdefghijklmnopqrstuu";

// The payloads of the server requests of kind 20 among the packets.
std::vector<PacketHandle> LoginRequests(const std::vector<Bytes>& packets)
{
    // Keeps only ServerMessage items of kind kRequestLogin, in the order they were sent.
    std::vector<PacketHandle> out;
    for (const Bytes& p : packets)
        for (ClientItem& item : ParseClientPacket(p))
            if (item.type == PacketItemType::ServerMessage && item.a == kRequestLogin)
                out.push_back(item.payload);
    return out;
}

Bytes LoginDataPacket(const std::function<void(EncodeBuffer&)>& write)
{
    // Builds the login data with write, closes it with EndWrite and embeds it as the login data
    // item of one server packet.
    return ServerPacket([&](EncodeBuffer& b) {
        EventBuf data;
        write(data);
        data.EndWrite();
        WriteLoginDataItem(b, &data);
    });
}

// A challenge carrying kChallenge; a null setting gives the short form without a bcrypt setting.
Bytes ChallengePacket(const char* setting, bool accepted = true)
{
    return LoginDataPacket([&](EncodeBuffer& d) { WriteChallenge(d, accepted, kChallenge, setting); });
}

// A login result; with numbers set, the two integers a and b and the extra text are written too.
Bytes ResultPacket(bool success, const char* message, bool numbers = false, int a = 0, int b = 0,
                   const char* extra = nullptr)
{
    return LoginDataPacket([&](EncodeBuffer& d) { WriteLoginResult(d, success, message, numbers, a, b, extra); });
}

class LoginTest : public ClientFixture {
protected:
    // Puts back the port and the switch text, global settings some tests change, so later tests
    // see the defaults.
    ~LoginTest() override
    {
        SetGameServerPort(kGameServerPort);
        SwitchSText = nullptr;
    }
    // The login messages sent since the last call.
    std::vector<PacketHandle> Requests(ScriptedClient& c) { return LoginRequests(c.Drain()); }

    ScriptedClient client{&loop, &events};
};

// ---- choosing the server ----

TEST_F(LoginTest, LoginNamePrefixSelectsTheServer)
{
    const struct {
        const char* name;
        const char* host;
        const char* sentName;
        bool logged;
    } cases[] = {
        {"dev:bob", "dev.quorvath.net", "bob", true},
        {"ec2b:amy", "ec2b.quorvath.net", "amy", true},  // not the "ec2" entry
        {"ec2:amy", "ec2.quorvath.net", "amy", true},
        {"main:a:b", "main.quorvath.net", "a:b", true},  // the first colon splits
        {"localhost:me", "127.0.0.1", "me", true},
        {"foo:bar", "given.example", "foo:bar", true},   // unknown prefix: kept whole
        {"plain", "given.example", "plain", false},      // no colon: never matched
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedClient c(&loop, &events);
        log.lines.clear();
        c.Connect("given.example", k.name, "pw", 1);
        ASSERT_EQ(c.opens.size(), 1u);
        EXPECT_EQ(c.opens[0], k.host);
        EXPECT_STREQ(c.GetServerName(), k.host);
        EXPECT_STREQ(c.GetLoginName(), k.sentName);
        // The "Using server" line appears whenever the name has a colon, even for an unknown
        // prefix, and never for a name without one.
        EXPECT_EQ(log.Contains(std::string("Using server ") + k.host + ", loginname " + k.sentName + "\n"), k.logged);
        // Every case connects on port 21141.
        EXPECT_TRUE(log.Contains(std::string("connecting to ") + k.host + ":21141\n"));
        EXPECT_EQ(c.GetLoginState(), LoginState::Connecting);
    }
}

TEST_F(LoginTest, ServerHostsAreSettings)
{
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // mkdtemp replaces the XXXXXX to make a fresh directory; working inside it makes the
    // config.ini written there the one that is read.
    char dir[] = "/tmp/wgafnet_hostsXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    // The [Servers] entries set the hosts for dev and localhost.
    std::ofstream("config.ini") << "[Servers]\ndev=10.1.2.3\nlocalhost=::1\n";
    char host[65];
    GetServerHost("dev", host, sizeof host);
    EXPECT_STREQ(host, "10.1.2.3");
    GetServerHost("localhost", host, sizeof host);
    EXPECT_STREQ(host, "::1");
    // A name without an entry becomes the name followed by ".quorvath.net".
    GetServerHost("qd", host, sizeof host);
    EXPECT_STREQ(host, "qd.quorvath.net");
    unlink("config.ini");
    // The old directory is restored before the temporary one is removed.
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(dir);
}

TEST_F(LoginTest, PortCanPointAtAStandIn)
{
    // The destructor sets the port back to kGameServerPort.
    SetGameServerPort(40123);
    client.Connect("127.0.0.1", "bob", "pw", 1);
    EXPECT_EQ(client.openPort, 40123);
    EXPECT_TRUE(log.Contains("connecting to 127.0.0.1:40123\n"));
}

TEST_F(LoginTest, LongInputsAreCut)
{
    // 40, 70 and 70 characters: the name is cut to 32, server and password to 64.
    const std::string name(40, 'n'), server(70, 's'), pass(70, 'p');
    client.Connect(server.c_str(), name.c_str(), pass.c_str(), 1);
    EXPECT_EQ(std::string(client.GetLoginName()), name.substr(0, 32));
    EXPECT_EQ(std::string(client.GetServerName()), server.substr(0, 64));
    EXPECT_TRUE(client.VerifyPassword(pass.substr(0, 64).c_str()));
    EXPECT_TRUE(client.VerifyPassword(pass.c_str()));  // compared over 64 characters
}

TEST_F(LoginTest, VerifyPasswordComparesTheStoredPassword)
{
    client.Connect("127.0.0.1", "bob", "secret", 1);
    const struct {
        const char* text;
        bool equal;
    } cases[] = {{"secret", true}, {"secreT", false}, {"secre", false}, {"secrets", false}, {"", false}, {nullptr, false}};
    for (const auto& k : cases)
        EXPECT_EQ(client.VerifyPassword(k.text), k.equal) << (k.text ? k.text : "(null)");
}

TEST_F(LoginTest, ConnectWhileConnectedOnlyTouchesTheActivityTime)
{
    LoginTo(client, LoginState::LoggedIn);
    client.Drain();
    clock.Advance(500);
    // While logged in, Connect keeps the old server, name and version byte 7 though 9 is passed,
    // and opens nothing; it only sets the last activity time to the engine time.
    client.Connect("other", "dev:alice", "pw2", 9);
    EXPECT_EQ(client.GetLoginState(), LoginState::LoggedIn);
    EXPECT_STREQ(client.GetLoginName(), "bob");
    EXPECT_EQ(client.GetVersionByte(), 7);
    EXPECT_EQ(client.opens.size(), 1u);
    EXPECT_EQ(client.GetLastActivity(), GetEngineTimeMs());
}

// ---- messages ----

TEST_F(LoginTest, VersionMessageGoesOutWhenTheConnectionIsEstablished)
{
    // The switch text is carried in the version message.
    SwitchSText = "-s text";
    client.Connect("127.0.0.1", "bob", "pw", 7);
    // Connect alone sends nothing; the version message waits for Established.
    EXPECT_TRUE(Requests(client).empty());
    client.Established();
    EXPECT_EQ(client.GetLoginState(), LoginState::VersionSent);
    EXPECT_TRUE(log.Contains("sending protocol version\n"));
    std::vector<PacketHandle> requests = Requests(client);
    ASSERT_EQ(requests.size(), 1u);
    VersionMessage v;
    ReadVersionMessage(*requests[0], &v);
    EXPECT_EQ(v.magic1, 133);
    EXPECT_EQ(v.versionByte, 7);
    EXPECT_EQ(v.magic2, 12);
    EXPECT_EQ(v.oem, 0);
    EXPECT_STREQ(v.loginName, "bob");
    EXPECT_STREQ(v.switchText, "-s text");
    // Nothing follows the switch text in the message.
    EXPECT_TRUE(requests[0]->IsEOF());
}

TEST_F(LoginTest, ShortChallengeGivesALoginMessageWithAZeroSecondProof)
{
    LoginTo(client, LoginState::VersionSent);
    client.Drain();
    client.ReceivePacket(ChallengePacket(nullptr));
    EXPECT_EQ(client.GetLoginState(), LoginState::LoginSent);
    // Only the first 8 challenge bytes appear in the log, in hex.
    EXPECT_TRUE(log.Contains("received challenge 0102030405060708; sending login info\n"));
    std::vector<PacketHandle> requests = Requests(client);
    ASSERT_EQ(requests.size(), 1u);
    LoginMessage m;
    ReadLoginMessage(*requests[0], &m);
    EXPECT_STREQ(m.loginName, "bob");
    uint8_t proof1[8], proof2[32];
    // The expected first proof comes from the same function with an empty setting; without a
    // bcrypt setting the second proof is all zero.
    ASSERT_TRUE(ComputeLoginProof("secret", kChallenge, "", proof2, proof1));
    EXPECT_EQ(Bytes(m.proof1, m.proof1 + 8), Bytes(proof1, proof1 + 8));
    EXPECT_EQ(Bytes(m.proof2, m.proof2 + 32), Bytes(32, 0));
}

TEST_F(LoginTest, FullChallengeGivesTheBcryptProof)
{
    LoginTo(client, LoginState::VersionSent);
    client.Drain();
    client.ReceivePacket(ChallengePacket(kSetting));
    ASSERT_EQ(client.GetLoginState(), LoginState::LoginSent);
    std::vector<PacketHandle> requests = Requests(client);
    ASSERT_EQ(requests.size(), 1u);
    LoginMessage m;
    ReadLoginMessage(*requests[0], &m);
    uint8_t proof1[8], proof2[32];
    ASSERT_TRUE(ComputeLoginProof("secret", kChallenge, kSetting, proof2, proof1));
    EXPECT_EQ(Bytes(m.proof1, m.proof1 + 8), Bytes(proof1, proof1 + 8));
    EXPECT_EQ(Bytes(m.proof2, m.proof2 + 32), Bytes(proof2, proof2 + 32));
    // No log line may contain the password.
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// ---- the proof ----

TEST(LoginProofTest, FirstProofDependsOnTheFirstEightPasswordBytesOnly)
{
    uint8_t a1[8], a2[32], b1[8], b2[32], c1[8], c2[32];
    // "password1" and "password2" share their first eight bytes and give the same first proof;
    // "passwore1" differs in the eighth byte and gives another.
    ASSERT_TRUE(ComputeLoginProof("password1", kChallenge, nullptr, a2, a1));
    ASSERT_TRUE(ComputeLoginProof("password2", kChallenge, nullptr, b2, b1));
    ASSERT_TRUE(ComputeLoginProof("passwore1", kChallenge, nullptr, c2, c1));
    EXPECT_EQ(Bytes(a1, a1 + 8), Bytes(b1, b1 + 8));
    EXPECT_NE(Bytes(a1, a1 + 8), Bytes(c1, c1 + 8));
    // The first proof is not simply the challenge's first 8 bytes.
    EXPECT_NE(Bytes(a1, a1 + 8), Bytes(kChallenge, kChallenge + 8));
    // A password shorter than 8 bytes is padded with zero bytes.
    uint8_t d1[8], d2[32], e1[8], e2[32];
    const char padded[9] = {'a', 'b', 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ComputeLoginProof("ab", kChallenge, "", d2, d1));
    ASSERT_TRUE(ComputeLoginProof(padded, kChallenge, "", e2, e1));
    EXPECT_EQ(Bytes(d1, d1 + 8), Bytes(e1, e1 + 8));
}

// H xor sha256(sha256(H[0..30]) || challenge) with H the hash part of bcrypt.
TEST(LoginProofTest, SecondProofFollowsTheBcryptHash)
{
    // Both a 2a and a 2y setting are traced.
    for (const char* setting : {kSetting, "$2y$05$ABCDEFGHIJKLMNOPQRSTUu"}) {
        SCOPED_TRACE(setting);
        uint8_t proof1[8], proof2[32];
        ASSERT_TRUE(ComputeLoginProof("secret", kChallenge, setting, proof2, proof1));
        crypt_data data{};
        const char* hash = crypt_r("secret", setting, &data);
        // A bcrypt hash is 60 characters: a 29-character prefix of variant, cost and salt, then 31
        // hash characters.
        ASSERT_EQ(strlen(hash), 60u);
        uint8_t joined[64], digest[32];
        // sha256 of those 31 characters fills the first 32 bytes of joined; the challenge fills
        // the last 32.
        sha256(reinterpret_cast<const uint8_t*>(hash) + 29, 31, joined);
        memcpy(joined + 32, kChallenge, 32);
        sha256(joined, 64, digest);
        for (int i = 0; i < 32; ++i) {
            // H has only 31 bytes, so proof byte 31 is the digest byte xor 0.
            const uint8_t h = i < 31 ? uint8_t(hash[29 + i]) : 0;
            EXPECT_EQ(proof2[i], uint8_t(h ^ digest[i])) << i;
        }
    }
}

TEST(LoginProofTest, BcryptSettingsAreChecked)
{
    const struct {
        const char* setting;
        bool valid;
    } cases[] = {
        {"$2a$04$abcdefghijklmnopqrstuu", true},
        {"$2y$31$./ABCDEFGHIJKLMNOPQRSu", true},
        {"$2b$04$abcdefghijklmnopqrstuu", false},   // other variant
        {"$2a$03$abcdefghijklmnopqrstuu", false},   // cost below 4
        {"$2a$32$abcdefghijklmnopqrstuu", false},   // cost above 31
        {"$2a$4$abcdefghijklmnopqrstuuu", false},   // one-digit cost
        {"$2a$04$abcdefghijklmnopqrstu", false},    // short salt
        {"$2a$04$abcdefghijklmnopqrst!u", false},   // outside the alphabet
        {"$2a$04xabcdefghijklmnopqrstuu", false},   // no separator
        {"$1$abcdefgh$", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(IsValidBcryptSetting(k.setting), k.valid) << (k.setting ? k.setting : "(null)");
    // A cost of 99 fails the check: the call returns false and both proofs are zeroed.
    uint8_t proof1[8], proof2[32];
    InstalledLog log;
    EXPECT_FALSE(ComputeLoginProof("pw", kChallenge, "$2a$99$abcdefghijklmnopqrstuu", proof2, proof1));
    EXPECT_EQ(Bytes(proof1, proof1 + 8), Bytes(8, 0));
    EXPECT_EQ(Bytes(proof2, proof2 + 32), Bytes(32, 0));
}

TEST_F(LoginTest, InvalidSettingFromTheServerFailsTheLogin)
{
    LoginTo(client, LoginState::VersionSent);
    client.Drain();
    client.sent.clear();
    // A 2a setting cut short fails the check and ends the login before any login message.
    client.ReceivePacket(ChallengePacket("$2a$04$short"));
    EXPECT_EQ(client.GetLoginState(), LoginState::Disconnected);
    EXPECT_TRUE(log.Contains("Login proof failed"));
    EXPECT_EQ(events.NotifyTypes(), std::vector<int>{1});
    EXPECT_EQ(NotifyText(events.calls.back(), false), "Login failed: the server's password setting was not accepted.");
    // The connection is closed with a close message; no login message went out.
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].type, kDatagramClose);
    EXPECT_EQ(client.closes, 1);
    EXPECT_TRUE(Requests(client).empty());
}

// ---- login results ----

TEST_F(LoginTest, RefusedProtocolVersion)
{
    LoginTo(client, LoginState::VersionSent);
    // accepted false refuses the protocol version: the login ends with notification type 1 and the
    // update text.
    client.ReceivePacket(ChallengePacket(nullptr, false));
    EXPECT_EQ(client.GetLoginState(), LoginState::Disconnected);
    EXPECT_TRUE(log.Contains("Protocol version does not match server.\n"));
    EXPECT_TRUE(log.Contains("Please use the update utility to update your Quorvath installation.\n"));
    ASSERT_EQ(events.NotifyTypes(), std::vector<int>{1});
    EXPECT_EQ(NotifyText(events.calls[0], false),
              "Your Quorvath Online installation is out of date.\nPlease quit the game, rerun to update and try "
              "again.");
}

TEST_F(LoginTest, SuccessfulLoginNotifiesZeroThenTheMessage)
{
    LoginTo(client, LoginState::LoginSent);
    client.ReceivePacket(ResultPacket(true, "Welcome back"));
    EXPECT_TRUE(client.IsConnected());
    EXPECT_TRUE(log.Contains("Welcome back\n"));
    // Type 0 carries no data (bits -1); type 35 then carries the welcome text.
    ASSERT_EQ(events.NotifyTypes(), (std::vector<int>{0, 35}));
    EXPECT_EQ(events.calls[0].bits, -1);
    EXPECT_EQ(NotifyText(events.calls[1], false), "Welcome back");
    // Further login data changes nothing.
    client.ReceivePacket(ResultPacket(false, "late"));
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(LoginTest, DeferredLoginWaitsForTheNextResult)
{
    LoginTo(client, LoginState::LoginSent);
    // A failed result with numbers keeps the login pending and passes its text, both numbers and
    // the extra text as notification 60.
    client.ReceivePacket(ResultPacket(false, "Server full", true, 3, 42, "queue"));
    EXPECT_EQ(client.GetLoginState(), LoginState::LoginSent);
    ASSERT_EQ(events.NotifyTypes(), std::vector<int>{60});
    BytesReader b(events.calls[0].data);
    char text[128];
    b.GetString(text, sizeof text, C::ASCII);
    EXPECT_STREQ(text, "Server full");
    EXPECT_EQ(b.GetInt32(C::NONE), 3);
    EXPECT_EQ(b.GetInt32(C::NONE), 42);
    b.GetString(text, sizeof text, C::ASCII);
    EXPECT_STREQ(text, "queue");

    client.ReceivePacket(ResultPacket(true, "in"));
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(LoginTest, RefusedLoginPassesTheServersTexts)
{
    const struct {
        bool numbers;
        int a;
        const char* extra;
        const char* extraSent;
    } cases[] = {{false, 0, nullptr, ""}, {true, 0, "why", "why"}, {true, -1, nullptr, ""}};
    for (const auto& k : cases) {
        ScriptedClient c(&loop, &events);
        LoginTo(c, LoginState::LoginSent);
        events.calls.clear();
        c.ReceivePacket(ResultPacket(false, "Bad password", k.numbers, k.a, 7, k.extra));
        EXPECT_EQ(c.GetLoginState(), LoginState::Disconnected);
        ASSERT_EQ(events.NotifyTypes(), std::vector<int>{1});
        BytesReader b(events.calls[0].data);
        char text[128];
        b.GetString(text, sizeof text, C::ASCII);
        EXPECT_STREQ(text, "Bad password");
        b.GetString(text, sizeof text, C::ASCII);
        EXPECT_STREQ(text, k.extraSent);
    }
}

TEST_F(LoginTest, OversizedLoginDataIsRefused)
{
    LoginTo(client, LoginState::VersionSent);
    EventBuf huge;
    // 2100 bytes of login data are too large; the whole packet is dropped, so the user remove
    // after it raises no event either.
    FillBits(huge, 2100 * 8);
    client.ReceivePacket(ServerPacket([&](EncodeBuffer& b) {
        WriteLoginDataItem(b, &huge);
        WriteUserRemoveItem(b, 3);
    }));
    EXPECT_EQ(client.GetLoginState(), LoginState::VersionSent);
    EXPECT_TRUE(log.Contains("weird: login data too large or truncated"));
    EXPECT_TRUE(events.calls.empty());
}

// ---- ending ----

TEST_F(LoginTest, TimeOutOfTheOwnConnectionNotifiesFour)
{
    LoginTo(client, LoginState::LoggedIn);
    events.calls.clear();
    // A timeout from another transceiver is ignored; only the client's own connection ends the
    // login.
    UDPXcvr* other = new UDPXcvr(&loop, &client);
    client.OnTimeout(TransceiverRef(other));
    // Release drops the test's reference to the other transceiver.
    other->Release();
    EXPECT_TRUE(events.calls.empty());
    client.OnTimeout(client.Ref());
    EXPECT_EQ(client.GetLoginState(), LoginState::Disconnected);
    ASSERT_EQ(events.NotifyTypes(), std::vector<int>{4});
    EXPECT_EQ(NotifyText(events.calls[0], true), "Connection to server timed out\n");
    EXPECT_TRUE(log.Contains("Connection to server timed out\n"));
}

TEST_F(LoginTest, DisconnectSendsTheReasonAndKeepsTheQueue)
{
    LoginTo(client, LoginState::LoggedIn);
    client.Drain();
    client.sent.clear();
    client.controls.clear();
    client.SendObjectRemove(0, 5);
    // Disconnect sets OPTION_SEND_ALL_NOW, sends one close datagram whose 32-bit word is the
    // reason, and closes once.
    client.Disconnect(0xA1B2C3D4);
    EXPECT_EQ(client.GetLoginState(), LoginState::Disconnected);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].type, kDatagramClose);
    BytesReader b(client.sent[0].data);
    EXPECT_EQ(b.GetUInt32(C::NONE), 0xA1B2C3D4u);
    EXPECT_EQ(client.controls, std::vector<int>{UDPXcvr::OPTION_SEND_ALL_NOW});
    EXPECT_EQ(client.closes, 1);
    EXPECT_TRUE(events.NotifyTypes().empty() || events.NotifyTypes() == (std::vector<int>{0, 35}));
    // The queued remove stays queued after the disconnect.
    EXPECT_EQ(client.GetQueueLength(), 1);

    client.Disconnect();  // already disconnected: nothing more goes out
    EXPECT_EQ(client.sent.size(), 1u);
    client.Connect("127.0.0.1", "bob", "pw", 1);
    // A new Connect empties the queue.
    EXPECT_EQ(client.GetQueueLength(), 0);
}

// ---- the network worker ----

class WorkerLoginTest : public ClientFixture {
protected:
    // Lets the worker finish its job and the loop take the result up.
    void Settle()
    {
        // Waits for the worker's job batch, then polls the loop once without blocking so the
        // result is handled on the loop.
        ASSERT_TRUE(client.WaitForWorkerBatch());
        loop.Poll(0);
    }
    // The third argument gives the client a network worker.
    ScriptedClient client{&loop, &events, true};
};

TEST_F(WorkerLoginTest, NameLookupAndProofRunOnTheWorker)
{
    ASSERT_TRUE(client.HasWorker());
    client.Connect("localhost", "bob", "secret", 7);
    // Each Connect and each challenge starts one worker job, counted by the job counter.
    EXPECT_EQ(client.GetJobCounter(), 1);
    Settle();
    ASSERT_EQ(client.opens.size(), 1u);
    // localhost resolves through the system lookup to the IPv4 or IPv6 loopback address.
    EXPECT_TRUE(client.opens[0] == "127.0.0.1" || client.opens[0] == "::1") << client.opens[0];
    client.Established();
    client.Drain();
    client.ReceivePacket(ChallengePacket(kSetting));
    EXPECT_EQ(client.GetLoginState(), LoginState::VersionSent);  // until the worker is done
    EXPECT_EQ(client.GetJobCounter(), 2);
    Settle();
    EXPECT_EQ(client.GetLoginState(), LoginState::LoginSent);
    std::vector<PacketHandle> requests = LoginRequests(client.Drain());
    ASSERT_EQ(requests.size(), 1u);
    LoginMessage m;
    ReadLoginMessage(*requests[0], &m);
    uint8_t proof1[8], proof2[32];
    ASSERT_TRUE(ComputeLoginProof("secret", kChallenge, kSetting, proof2, proof1));
    EXPECT_EQ(Bytes(m.proof2, m.proof2 + 32), Bytes(proof2, proof2 + 32));
    client.ReceivePacket(ResultPacket(true, "hi"));
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(WorkerLoginTest, ProofOfAnEarlierAttemptIsIgnored)
{
    // Job 1 resolves the name; the challenge below starts job 2.
    LoginTo(client, LoginState::Connecting);
    Settle();
    client.Established();
    client.Drain();
    client.ReceivePacket(ChallengePacket(kSetting));
    ASSERT_TRUE(client.WaitForWorkerBatch());  // proof of job 2 ready, not taken up
    client.Disconnect();
    client.Connect("127.0.0.1", "bob", "secret", 7);  // job 3
    EXPECT_EQ(client.GetJobCounter(), 3);
    Settle();
    // The finished proof of job 2 is not taken up for attempt 3: the login stays at Connecting and
    // no login message goes out.
    EXPECT_EQ(client.GetLoginState(), LoginState::Connecting);
    EXPECT_EQ(client.opens.size(), 2u);
    EXPECT_TRUE(LoginRequests(client.Drain()).empty());
}

// Lookup function with getaddrinfo's signature that fails every name with EAI_NONAME.
int FailingLookup(const char*, const char*, const addrinfo*, addrinfo**)
{
    return EAI_NONAME;
}

TEST_F(WorkerLoginTest, UnresolvableServerEndsInTimeOutNotification)
{
    SetLookupFunction(FailingLookup);
    client.Connect("no.such.host", "bob", "pw", 1);
    Settle();
    // The lookup is reset right after Settle, before any assertion can end the test early.
    SetLookupFunction(nullptr);
    EXPECT_TRUE(client.opens.empty());
    EXPECT_EQ(client.GetLoginState(), LoginState::Disconnected);
    ASSERT_EQ(events.NotifyTypes(), std::vector<int>{4});
    // A failed lookup opens nothing and ends as a timeout notification of type 4.
    EXPECT_EQ(NotifyText(events.calls[0], true), "Connection to server timed out\n");
}

}  // namespace
