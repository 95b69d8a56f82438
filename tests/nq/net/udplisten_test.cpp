// The listener against raw sockets that play clients byte by byte.
#include "nq/net/udplisten.h"

#include <gtest/gtest.h>

#include <memory>

#include "nq/net/udpdatagram.h"
#include "nq/net/udpxcvr.h"
#include "transport_test_util.h"

namespace {

// Hands every new peer a recording receiver of its own, or refuses it.
class Acceptor : public ConnectionUDPReceiver {
public:
    // Records every peer text it is asked about before deciding, so a refused peer still shows up
    // in peers. A refusal returns nullptr and creates no receiver; otherwise receivers[i] belongs
    // to the i-th accepted peer, and the unique_ptr keeps it alive for as long as the fixture
    // lives.
    UDPReceiver* OnNewConnection(const char* peer) override
    {
        peers.push_back(peer);
        if (refuse)
            return nullptr;
        receivers.push_back(std::make_unique<RecordingReceiver>());
        return receivers.back().get();
    }
    std::vector<std::string> peers;
    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
    bool refuse = false;
};

class ListenerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port. The listener is built in the initializer list
    // because it needs the addresses of loop and acceptor, which are declared before it and so
    // already exist. to can only be set in the body, once GetPort is known.
    ListenerTest() : listener(std::make_unique<UDPListen>(&loop, &acceptor, 0))
    {
        to = RawPeer::Loopback(listener->GetPort());
    }

    void Pump() { loop.Poll(0); }
    // Waits up to 2000 ms on the raw socket. On a timeout it records a test failure and returns an
    // empty Bytes, so callers comparing contents fail instead of hanging.
    Bytes Next(RawPeer& from)
    {
        Bytes d;
        EXPECT_TRUE(from.Receive(&d, nullptr, 2000)) << "expected a datagram";
        return d;
    }
    // Sends to the listener and waits until it can read.
    void SendFrom(RawPeer& p, const Bytes& d)
    {
        p.SendTo(to, d);
        // Waiting until the listener's descriptor is readable makes the following Pump, which
        // polls with a zero timeout, find the datagram instead of racing the loopback delivery.
        WaitReadable(listener->GetFD());
    }
    // Looks the peer up by its address in the listener's table. nullptr means the listener holds
    // no connection for that address.
    UDPXcvr* ConnectionOf(const RawPeer& p) { return listener->Find(p.Address()); }
    std::string TextOf(const RawPeer& p) { return "127.0.0.1:" + std::to_string(p.port); }

    // Sends the connect request and returns the responder's nonce from its 254.
    uint32_t Request(RawPeer& p, uint8_t seq, uint32_t nonce, uint32_t hint = 0)
    {
        // The request is 11 bytes: the three-byte sequenced header, then the requester's nonce,
        // then the size hint.
        SendFrom(p, Cat({{0x10, 253, seq}, U32(nonce), U32(hint)}));
        Pump();
        const Bytes accept = Next(p);
        EXPECT_EQ(accept.size(), 13u);
        // The 13-byte accept is a five-byte header, the echoed requester nonce at offset 5 and the
        // responder's nonce at offset 9. A wrong size yields 0, so later nonce checks fail rather
        // than read out of range.
        return accept.size() == 13 ? ReadLE32(accept, 9) : 0;
    }

    // Declared first, so it is constructed before the loop and the listener and destroyed after
    // them.
    FrozenClock clock;
    EventLoop loop;
    Acceptor acceptor;
    RawPeer client;
    std::unique_ptr<UDPListen> listener;
    sockaddr_in to;
};

TEST_F(ListenerTest, BindsAPortTheSystemChose)
{
    // The listener opened with port 0 must report the port the system actually bound.
    EXPECT_TRUE(listener->IsOpen());
    EXPECT_GT(listener->GetPort(), 0);
}

TEST_F(ListenerTest, BindsOneAddressWhenGivenOne)
{
    InstalledLog log;
    UDPListen local(&loop, &acceptor, "127.0.0.1", 0);
    EXPECT_TRUE(local.IsOpen());
    EXPECT_GT(local.GetPort(), 0);
    // Only numeric IPv4 text is accepted; a host name leaves the listener closed and logs the
    // reason.
    UDPListen bad(&loop, &acceptor, "localhost", 0);
    EXPECT_FALSE(bad.IsOpen());
    EXPECT_TRUE(log.Contains("'localhost' is not a numeric IPv4 address"));
    // A negative port also fails to open, with no crash.
    UDPListen taken(&loop, &acceptor, "127.0.0.1", -5);
    EXPECT_FALSE(taken.IsOpen());
    bad.OnReadable();  // an idle listener reads nothing and does not crash
}

TEST_F(ListenerTest, ResponderHandshakeBitForBit)
{
    const uint32_t nonceR = 0xa1b2c3d4;
    SendFrom(client, Cat({{0x10, 253, 0}, U32(nonceR), U32(0)}));
    Pump();
    ASSERT_EQ(acceptor.peers, std::vector<std::string>{TextOf(client)});
    UDPXcvr* conn = ConnectionOf(client);
    ASSERT_NE(conn, nullptr);
    // An accepted connection sends through the listener's shared socket instead of owning one.
    EXPECT_FALSE(conn->OwnsSocket());
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ACCEPT_SENT);
    EXPECT_EQ(conn->GetPeerNonce(), nonceR);
    // seq 0, ack 0, size byte 11 / 8, [requester's nonce, responder's nonce]
    EXPECT_EQ(Next(client), Cat({{0x31, 254, 0, 0, 1}, U32(nonceR), U32(conn->GetOwnNonce())}));

    // The 255 confirms with the responder's nonce and acknowledges the accept's sequence number 0.
    SendFrom(client, Cat({{0x11, 255, 1, 0}, U32(conn->GetOwnNonce())}));
    Pump();
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_DISCOVERY);
    const Bytes probe = Next(client);
    // The responder's probe carries the size byte, so its header is 5 bytes. 5 + 1453 = 1458, a
    // probe filling the 1468 limit less 15.
    ASSERT_EQ(probe.size(), 5u + 1453u);
    EXPECT_EQ(Bytes(probe.begin(), probe.begin() + 5), (Bytes{0x31, 250, 1, 1, 1}));

    // Acknowledging seq 1, the probe, ends discovery at 1468, and the receiver is told of the
    // connection exactly once.
    SendFrom(client, {0x01, 251, 1});
    Pump();
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED);
    EXPECT_EQ(conn->GetDatagramLimit(), 1468);
    EXPECT_EQ(acceptor.receivers[0]->connected, 1);
    EXPECT_EQ(listener->GetWriteListSize(), 0);
}

TEST_F(ListenerTest, SizeHintFixesTheDatagramSize)
{
    const struct {
        uint32_t hint;
        int limit;
    } cases[] = {{1000, 1000}, {5000, 1468}};
    for (const auto& c : cases) {
        RawPeer p;
        const uint32_t nonceS = Request(p, 0, 77, c.hint);
        SendFrom(p, Cat({{0x11, 255, 1, 0}, U32(nonceS)}));
        Pump();
        UDPXcvr* conn = ConnectionOf(p);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED) << "hint " << c.hint;
        EXPECT_EQ(conn->GetDatagramLimit(), c.limit);
        // No probe: only the acknowledgement of the 255 comes back.
        EXPECT_EQ(Next(p), (Bytes{0x21, 251, 1, 1}));
    }
}

TEST_F(ListenerTest, RefusedPeerIsAskedAgainForEveryDatagram)
{
    acceptor.refuse = true;
    // Each of the three datagrams comes from a peer that has no table entry, so the acceptor is
    // asked three times.
    for (uint8_t seq = 0; seq < 3; ++seq)
        SendFrom(client, Cat({{0x10, 253, seq}, U32(1), U32(0)}));
    Pump();
    EXPECT_EQ(acceptor.peers.size(), 3u);
    EXPECT_EQ(listener->GetPeerTable().CountLive(), 0);
    // A refused peer gets no reply at all.
    EXPECT_TRUE(client.ReceiveAll().empty());
}

TEST_F(ListenerTest, TwoPeersGetConnectionsOfTheirOwn)
{
    RawPeer other;
    const uint32_t a = Request(client, 0, 1);
    const uint32_t b = Request(other, 0, 2);
    // Each address gets its own connection, and each accept carries the nonce of that connection.
    ASSERT_NE(ConnectionOf(client), ConnectionOf(other));
    EXPECT_EQ(a, ConnectionOf(client)->GetOwnNonce());
    EXPECT_EQ(b, ConnectionOf(other)->GetOwnNonce());
    EXPECT_EQ(ConnectionOf(other)->GetPeerNonce(), 2u);
    EXPECT_EQ(listener->GetPeerTable().CountLive(), 2);
}

TEST_F(ListenerTest, RenewedRequestAfterTwoQuietSecondsStartsANewConnection)
{
    Request(client, 0, 100);
    UDPXcvrRef old(ConnectionOf(client));
    // Exactly 2000 ms of quiet is not enough; the second request at 2000 ms is treated as
    // belonging to the old connection.
    clock.Advance(2000);
    SendFrom(client, Cat({{0x10, 253, 1}, U32(101), U32(0)}));
    Pump();
    EXPECT_EQ(ConnectionOf(client), old.get());  // within 2000 ms: ignored
    EXPECT_EQ(acceptor.peers.size(), 1u);
    client.ReceiveAll();

    // 4001 ms after the first request, the renewed request times out the old connection through
    // its receiver and starts a new one.
    clock.Advance(2001);
    SendFrom(client, Cat({{0x10, 253, 2}, U32(102), U32(0)}));
    Pump();
    EXPECT_EQ(acceptor.receivers[0]->timeouts, 1);
    EXPECT_EQ(old->GetState(), UDPXcvr::STATE_CLOSED);
    ASSERT_EQ(acceptor.peers.size(), 2u);
    UDPXcvr* renewed = ConnectionOf(client);
    ASSERT_NE(renewed, old.get());
    EXPECT_EQ(renewed->GetPeerNonce(), 102u);
    // The old connection's last resend may come first; the new accept is last.
    const std::vector<Bytes> replies = client.ReceiveAll();
    ASSERT_FALSE(replies.empty());
    const Bytes& accept = replies.back();
    ASSERT_EQ(accept.size(), 13u);
    EXPECT_EQ(ReadLE32(accept, 5), 102u);
    // A count of 1 is the test's own UDPXcvrRef, so the table and the listener no longer hold the
    // old connection.
    EXPECT_EQ(old->GetRefCount(), 1);  // the table let go of it
}

TEST_F(ListenerTest, TimedOutConnectionMakesWayForTheNextRequest)
{
    const uint32_t nonceS = Request(client, 0, 5);
    SendFrom(client, Cat({{0x11, 255, 1, 0}, U32(nonceS)}));
    Pump();
    client.ReceiveAll();
    UDPXcvrRef old(ConnectionOf(client));
    // At most 130 simulated seconds, and it stops at the first timeout so the loop cannot run
    // forever if none comes. Draining the client keeps resends from piling up.
    for (int i = 0; i < 130 && acceptor.receivers[0]->timeouts == 0; ++i) {
        clock.Advance(1000);
        Pump();
        client.ReceiveAll();
    }
    ASSERT_EQ(acceptor.receivers[0]->timeouts, 1);
    EXPECT_EQ(old->GetState(), UDPXcvr::STATE_CLOSED);
    EXPECT_FALSE(old->IsOpen());
    EXPECT_TRUE(listener->IsOpen());  // the shared socket stays open

    // With the closed connection out of the way, a new request from the same address gets a fresh
    // connection in STATE_ACCEPT_SENT.
    SendFrom(client, Cat({{0x10, 253, 9}, U32(6), U32(0)}));
    Pump();
    ASSERT_NE(ConnectionOf(client), old.get());
    EXPECT_EQ(ConnectionOf(client)->GetState(), UDPXcvr::STATE_ACCEPT_SENT);
    EXPECT_EQ(Next(client).size(), 13u);
}

TEST_F(ListenerTest, CloseFromThePeer)
{
    const uint32_t nonceS = Request(client, 0, 5);
    SendFrom(client, Cat({{0x11, 255, 1, 0}, U32(nonceS)}));
    // The 252 arrives right after the 255, and both are handled in one Pump.
    SendFrom(client, {0x10, 252, 2});
    Pump();
    UDPXcvr* conn = ConnectionOf(client);
    ASSERT_NE(conn, nullptr);
    // The connection is closed but still in the table, its receiver is not told of a timeout, and
    // nothing is left waiting to be written.
    EXPECT_FALSE(conn->IsOpen());
    EXPECT_EQ(acceptor.receivers[0]->timeouts, 0);
    EXPECT_EQ(listener->GetWriteListSize(), 0);
    EXPECT_TRUE(listener->IsOpen());
}

TEST_F(ListenerTest, ConnectionWithoutReceiverIgnoresItsDatagrams)
{
    Request(client, 0, 5);
    UDPXcvr* conn = ConnectionOf(client);
    // Without a receiver the connection neither advances past STATE_ACCEPT_SENT nor replies. The
    // listener also does not ask the acceptor again for this address.
    conn->Detach();
    SendFrom(client, Cat({{0x11, 255, 1, 0}, U32(conn->GetOwnNonce())}));
    Pump();
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ACCEPT_SENT);
    EXPECT_TRUE(client.ReceiveAll().empty());
    EXPECT_EQ(acceptor.peers.size(), 1u);
}

TEST_F(ListenerTest, ForgetDropsTheConnectionFromTheTable)
{
    Request(client, 0, 5);
    UDPXcvrRef conn(ConnectionOf(client));
    // Forget removes the table entry and drops the receiver; the test's reference is the only one
    // left.
    listener->Forget(conn.get());
    EXPECT_EQ(ConnectionOf(client), nullptr);
    EXPECT_EQ(conn->GetRefCount(), 1);
    EXPECT_EQ(conn->GetReceiver(), nullptr);
    SendFrom(client, Cat({{0x10, 253, 1}, U32(6), U32(0)}));
    Pump();
    EXPECT_EQ(acceptor.peers.size(), 2u);  // a stranger again
}

TEST_F(ListenerTest, HeldConnectionOutlivesItsListener)
{
    const uint32_t nonceS = Request(client, 0, 5);
    SendFrom(client, Cat({{0x11, 255, 1, 0}, U32(nonceS)}));
    Pump();
    UDPXcvrRef conn(ConnectionOf(client));
    // A message is queued and a send requested just before the listener goes away.
    conn->Send(7, "x", 1);
    conn->RequestSend();
    // Destroying the listener detaches and closes the held connection. The calls that follow,
    // including a 70 s timer pass, have no expectations: they only have to return without fault.
    listener.reset();
    EXPECT_EQ(conn->GetListener(), nullptr);
    EXPECT_FALSE(conn->IsOpen());
    EXPECT_EQ(conn->GetRefCount(), 1);
    clock.Advance(70000);
    Pump();
    conn->RequestSend();
    conn->Send(7, "y", 1);
    Pump();
}

TEST_F(ListenerTest, MalformedFirstDatagramStillAsksButIsDropped)
{
    InstalledLog log;
    SetLogVerbosity(1);
    // A one-byte datagram still makes the listener ask the acceptor. The connection created for it
    // stays in STATE_NEW, because the datagram is dropped as shorter than 2 bytes.
    SendFrom(client, {0xff});
    Pump();
    ASSERT_EQ(acceptor.peers.size(), 1u);
    EXPECT_TRUE(log.Contains("shorter than 2 bytes"));
    EXPECT_EQ(ConnectionOf(client)->GetState(), UDPXcvr::STATE_NEW);
    EXPECT_TRUE(client.ReceiveAll().empty());
}

} // namespace
