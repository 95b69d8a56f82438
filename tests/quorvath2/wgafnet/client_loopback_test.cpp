// The client on the real reliable-UDP transport against a scripted server
// on 127.0.0.1: the connection is established, the login runs through, the
// server's clock value reaches the receiver, items travel both ways
// (fragments included), and the server's close ends the session.
#include <deque>
#include <memory>

#include "nq/net/udplisten.h"
#include "wgafnet_test_util.h"

namespace {

// Answers the login and echoes what the test queues; one connection.
class ScriptedServer : public ConnectionUDPReceiver, public UDPReceiver {
public:
    // Port 0 lets the system pick a free port; the fixture reads it back to point the client at
    // this server.
    explicit ScriptedServer(EventLoop* loop) : listener(loop, this, "127.0.0.1", 0) {}
    ~ScriptedServer() override
    {
        if (connection)
            connection->Detach();
    }

    // The listener's one connection reports to this same object.
    UDPReceiver* OnNewConnection(const char*) override { return this; }

    int OnReceive(const TransceiverRef& from, int type, const void* data, int length) override
    {
        // The connection is taken from each datagram's sender, so Queue and the test can reach it
        // once the client has sent anything.
        connection = UDPXcvrRef(static_cast<UDPXcvr*>(from.get()));
        // With this option set, ControlValue code 1 supplies clockValue, which the test expects
        // the client to report in SyncTime.
        connection->Control(UDPXcvr::OPTION_SEND_VALUE, 1);
        if (type == kDatagramClose) {
            ++closes;
            return 1;
        }
        BytesReader in(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length));
        ClientItem item;
        int r;
        // Reads items until the packet yields no more; a fragment goes to the table, which returns
        // the whole item only once all its pieces are in, and that item is then taken like any
        // other.
        while ((r = ReadClientItem(in, &item)) == kItemRead) {
            if (item.type == PacketItemType::Fragment) {
                if (PacketHandle whole = fragments.Add(in)) {
                    ClientItem inner;
                    if (ReadClientItem(*whole, &inner) == kItemRead)
                        Take(inner);
                }
                continue;
            }
            Take(item);
        }
        return 1;
    }
    void OnTimeout(const TransceiverRef&) override {}
    void OnConnected(const TransceiverRef&) override {}
    int OnCanSend(const TransceiverRef& to, int room) override
    {
        // Sends nothing when the front packet does not fit the room offered; it stays queued for a
        // later call, and 1 is returned only after a send.
        if (outgoing.empty() || int(outgoing.front().size()) > room)
            return 0;
        static_cast<Transceiver*>(to.get())->Send(kDatagramPacket, outgoing.front().data(), int(outgoing.front().size()));
        outgoing.pop_front();
        return 1;
    }
    int ControlValue(int code, void* value) override
    {
        if (code == 1)
            *static_cast<uint64_t*>(value) = clockValue;
        return 1;
    }

    void Queue(const Bytes& packet)
    {
        outgoing.push_back(packet);
        // Without a connection the packet just waits; login replies are queued from OnReceive,
        // where the connection is already set.
        if (connection)
            connection->RequestSend();
    }

    UDPListen listener;
    UDPXcvrRef connection;
    FragmentTable fragments;
    std::deque<Bytes> outgoing;
    std::vector<ClientItem> items;  // everything but the login messages
    int loginMessages = 0;
    int closes = 0;
    uint64_t clockValue = 123456;

private:
    void Take(const ClientItem& item)
    {
        // Login requests are answered, not stored: the first with a challenge, the second with a
        // successful result, so items holds only the client's other traffic.
        if (item.type != PacketItemType::ServerMessage || item.a != kRequestLogin) {
            items.push_back(item);
            return;
        }
        // Only the first eight bytes are set; the other 24 are zero.
        uint8_t challenge[32] = {9, 8, 7, 6, 5, 4, 3, 2};
        const bool first = loginMessages++ == 0;
        Queue(ServerPacket([&](EncodeBuffer& b) {
            EventBuf data;
            if (first)
                WriteChallenge(data, true, challenge, "$2a$04$abcdefghijklmnopqrstuu");
            else
                WriteLoginResult(data, true, "hello", false, 0, 0, nullptr);
            // EndWrite closes the login data before it is wrapped as an item.
            data.EndWrite();
            WriteLoginDataItem(b, &data);
        }));
    }
};

class LoopbackTest : public ClientFixture {
protected:
    LoopbackTest()
    {
        // Points the client at the port picked for the listener; the destructor puts the default
        // back for later tests.
        SetGameServerPort(server.listener.GetPort());
        client = std::make_unique<WGAFClientInst>(&loop, &events, false);
    }
    ~LoopbackTest() override
    {
        // The client goes before the port is restored and before the server it talks to.
        client.reset();
        SetGameServerPort(kGameServerPort);
    }
    // Runs the loop in 10 ms steps of game time until done() or the bound.
    bool RunUntil(const std::function<bool()>& done, int steps = 3000)
    {
        // done() is checked before each step, so a condition already met costs no polling; the
        // default 3000 steps bound the wait at 30 s of game time.
        for (int i = 0; i < steps; ++i) {
            if (done())
                return true;
            loop.Poll(0);
            clock.Advance(10);
        }
        return done();
    }

    ScriptedServer server{&loop};
    std::unique_ptr<WGAFClientInst> client;
};

TEST_F(LoopbackTest, LogsInExchangesItemsAndEndsOnTheServersClose)
{
    ASSERT_TRUE(server.listener.IsOpen());
    client->Connect("localhost", "localhost:bob", "secret", 7);
    ASSERT_TRUE(RunUntil([&] { return client->IsConnected(); }));
    // One login request answered with the challenge, one with the result.
    EXPECT_EQ(server.loginMessages, 2);
    EXPECT_EQ(events.NotifyTypes(), (std::vector<int>{0, 35}));
    ASSERT_FALSE(events.Named("SyncTime").empty());
    EXPECT_EQ(events.Named("SyncTime").back().a, 123456u);

    // Client to server, one item large enough to be cut into fragments.
    EventBuf big, small;
    // 9000 bits is 1125 bytes; the server only sees it after the fragment table rebuilds it, and
    // comparing bit strings shows every bit came through.
    FillBits(big, 9000);
    FillBits(small, 40);
    client->SendGameEvent(0, &big, 77);
    client->SendObjectUpdate(1, 5, &small);
    ASSERT_TRUE(RunUntil([&] { return server.items.size() == 2; }));
    EXPECT_EQ(server.items[0].type, PacketItemType::GameEvent);
    EXPECT_EQ(server.items[0].a, 77u);
    EXPECT_EQ(BitString(*server.items[0].payload), BitString(big));
    EXPECT_EQ(server.items[1].type, PacketItemType::ObjectUpdate);

    // Server to client.
    server.Queue(ServerPacket([&](EncodeBuffer& b) { WriteServerObjectAddItem(b, 2, 3, 4, &small); }));
    ASSERT_TRUE(RunUntil([&] { return !events.Named("ObjectAdd").empty(); }));
    EXPECT_EQ(events.Named("ObjectAdd")[0].bitString, BitString(small));

    // Keep-alives hold the link open through 70 s without items.
    RunUntil([&] { return false; }, 7000);
    // 7000 steps of 10 ms; the last notify type still being 35 shows nothing was reported in that
    // time.
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(events.NotifyTypes().back(), 35);

    // The server closes.
    server.connection->Send(kDatagramClose, nullptr, 0);
    server.connection->RequestSend();
    ASSERT_TRUE(RunUntil([&] { return !client->IsConnected(); }));
    EXPECT_EQ(events.NotifyTypes().back(), 4);
}

TEST_F(LoopbackTest, DisconnectReachesTheServer)
{
    client->Connect("127.0.0.1", "bob", "secret", 7);
    ASSERT_TRUE(RunUntil([&] { return client->IsConnected(); }));
    // The close this sends is counted by the server in OnReceive.
    client->Disconnect(5);
    ASSERT_TRUE(RunUntil([&] { return server.closes == 1; }));
    EXPECT_FALSE(client->IsConnected());
}

}  // namespace
