// A client connection and a listener, each in its own event loop, talking
// over 127.0.0.1 through a relay that drops, duplicates, reorders or
// swallows datagrams. Game time is frozen and moved by the test.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "nq/net/udpdatagram.h"
#include "nq/net/udplisten.h"
#include "nq/net/udpxcvr.h"
#include "transport_test_util.h"

namespace {

// Forwards datagrams between the client (whoever is not the server) and the
// server, with faults drawn from a seeded generator. A reordered datagram is
// held back until after the next pump's new datagrams.
class Relay {
public:
    struct Faults {
        double drop = 0;
        double duplicate = 0;
        double reorder = 0;
        int maxSize = 1 << 16;
        bool blackhole = false;
    };

    Relay(int serverPort, uint32_t seed) : server(RawPeer::Loopback(serverPort)), rng(seed) {}

    int Port() const { return socket.port; }

    // Returns how many datagrams reached the client.
    int Pump()
    {
        std::vector<Held> late;
        late.swap(held);
        int toClient = 0;
        Bytes d;
        sockaddr_in from;
        while (socket.Receive(&d, &from)) {
            const bool fromServer = from.sin_port == server.sin_port;
            if (!fromServer) {
                client = from;
                haveClient = true;
            }
            if (!haveClient)
                continue;
            const sockaddr_in to = fromServer ? client : server;
            if (faults.blackhole || int(d.size()) > faults.maxSize) {
                ++tooBigOrSwallowed;
                continue;
            }
            const double r = Uniform();
            if (r < faults.drop) {
                ++dropped;
                continue;
            }
            if (r < faults.drop + faults.reorder) {
                ++reordered;
                held.push_back(Held{to, d});
                continue;
            }
            socket.SendTo(to, d);
            toClient += fromServer;
            if (Uniform() < faults.duplicate) {
                ++duplicated;
                held.push_back(Held{to, d});  // the copy arrives late
            }
        }
        for (const Held& h : late) {
            socket.SendTo(h.to, h.data);
            toClient += h.to.sin_port == client.sin_port;
        }
        return toClient;
    }

    Faults faults;
    int dropped = 0, duplicated = 0, reordered = 0, tooBigOrSwallowed = 0;

private:
    struct Held {
        sockaddr_in to;
        Bytes data;
    };
    double Uniform() { return std::uniform_real_distribution<double>(0, 1)(rng); }

    RawPeer socket;
    sockaddr_in server;
    sockaddr_in client{};
    bool haveClient = false;
    std::mt19937 rng;
    std::vector<Held> held;
};

// Sends total numbered messages as room allows and checks every message it
// receives: 4-byte number, type = number % 250, then a pattern of the number.
class Endpoint : public UDPReceiver {
public:
    explicit Endpoint(int total_) : total(total_), counts(size_t(total_), 0) {}

    int OnReceive(const TransceiverRef&, int type, const void* data, int length) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        if (length < 4) {
            ++corrupt;
            return 0;
        }
        const uint32_t id = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        bool good = id < uint32_t(total) && type == int(id % 250);
        for (int i = 4; good && i < length; ++i)
            good = p[i] == uint8_t(id * 7 + uint32_t(i));
        if (!good) {
            ++corrupt;
            return 0;
        }
        if (counts[id]++ == 0)
            ++distinct;
        return 1;
    }
    int OnCanSend(const TransceiverRef& connection, int room) override
    {
        if (next >= total || room < 4)
            return 0;
        const int span = std::min(room, 600) - 4;
        const int length = 4 + (span > 0 ? (next * 37) % (span + 1) : 0);
        uint8_t buf[700];
        for (int i = 0; i < 4; ++i)
            buf[i] = uint8_t(uint32_t(next) >> (8 * i));
        for (int i = 4; i < length; ++i)
            buf[i] = uint8_t(uint32_t(next) * 7 + uint32_t(i));
        if (connection->Send(next % 250, buf, length) < 0)
            return 0;
        ++next;
        return 1;
    }
    void OnTimeout(const TransceiverRef&) override
    {
        ++timeouts;
        timeoutAt = GetEngineTimeMs();
    }
    void OnConnected(const TransceiverRef&) override { ++connected; }

    bool AllOnce() const
    {
        for (int c : counts)
            if (c != 1)
                return false;
        return true;
    }

    int total;
    int next = 0;
    int distinct = 0;
    int corrupt = 0;
    std::vector<int> counts;
    int timeouts = 0;
    uint32_t timeoutAt = 0;
    int connected = 0;
};

class OneAcceptor : public ConnectionUDPReceiver {
public:
    explicit OneAcceptor(UDPReceiver* r) : receiver(r) {}
    UDPReceiver* OnNewConnection(const char*) override
    {
        ++asked;
        return receiver;
    }
    UDPReceiver* receiver;
    int asked = 0;
};

class Loopback : public ::testing::Test {
protected:
    void Start(int messages, uint32_t seed, const Relay::Faults& faults)
    {
        clientApp = std::make_unique<Endpoint>(messages);
        serverApp = std::make_unique<Endpoint>(messages);
        acceptor = std::make_unique<OneAcceptor>(serverApp.get());
        listener = std::make_unique<UDPListen>(&serverLoop, acceptor.get(), 0);
        relay = std::make_unique<Relay>(listener->GetPort(), seed);
        relay->faults = faults;
        client = UDPXcvrRef::Adopt(new UDPXcvr(&clientLoop, clientApp.get()));
        ASSERT_EQ(client->Connect("127.0.0.1", relay->Port()), 1);
    }
    ~Loopback() override
    {
        client.Reset();
        listener.reset();
    }

    // One round: both loops, the relay after each, then ms of game time.
    void Step(int ms)
    {
        clientLoop.Poll(0);
        relay->Pump();
        serverLoop.Poll(0);
        relay->Pump();
        clock.Advance(ms);
    }
    UDPXcvr* ServerSide() { return listener->Find(RawPeer::Loopback(relay->Port())); }
    bool Established()
    {
        return client->GetState() == UDPXcvr::STATE_ESTABLISHED && ServerSide() &&
               ServerSide()->GetState() == UDPXcvr::STATE_ESTABLISHED;
    }
    bool Quiescent()
    {
        return Established() && client->GetQueue().InFlight() == 0 && ServerSide()->GetQueue().InFlight() == 0 &&
               client->GetPendingAckCount() == 0 && ServerSide()->GetPendingAckCount() == 0;
    }
    // Steps until done() or the step budget runs out; true when done.
    template <class Done>
    bool RunUntil(Done done, int maxSteps, int ms = 2)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done())
                return true;
            Step(ms);
        }
        return done();
    }

    FrozenClock clock;
    EventLoop clientLoop;
    EventLoop serverLoop;
    std::unique_ptr<Endpoint> clientApp, serverApp;
    std::unique_ptr<OneAcceptor> acceptor;
    std::unique_ptr<UDPListen> listener;
    std::unique_ptr<Relay> relay;
    UDPXcvrRef client;
};

struct FaultCase {
    const char* name;
    double drop, duplicate, reorder;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class LossyLoopback : public Loopback, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LossyLoopback, EveryMessageArrivesExactlyOnceInBothDirections)
{
    const FaultCase& c = GetParam();
    const int kMessages = 3000;
    Relay::Faults faults;
    faults.drop = c.drop;
    faults.duplicate = c.duplicate;
    faults.reorder = c.reorder;
    Start(kMessages, 12345, faults);
    const uint32_t startTime = clock.Now();
    ASSERT_TRUE(RunUntil(
        [&] {
            return clientApp->distinct == kMessages && serverApp->distinct == kMessages && Quiescent();
        },
        400000))
        << "client got " << clientApp->distinct << ", server got " << serverApp->distinct;
    // Late copies still in the relay have their chance to be delivered twice.
    for (int i = 0; i < 200; ++i)
        Step(2);
    EXPECT_TRUE(clientApp->AllOnce());
    EXPECT_TRUE(serverApp->AllOnce());
    EXPECT_EQ(clientApp->corrupt + serverApp->corrupt, 0);
    EXPECT_EQ(clientApp->timeouts + serverApp->timeouts, 0);
    EXPECT_EQ(clientApp->connected, 1);
    EXPECT_EQ(serverApp->connected, 1);
    EXPECT_EQ(acceptor->asked, 1);
    EXPECT_EQ(relay->dropped > 100, c.drop > 0);
    EXPECT_EQ(relay->duplicated > 100, c.duplicate > 0);
    EXPECT_EQ(relay->reordered > 100, c.reorder > 0);
    printf("%s: %u ms of game time, %d dropped, %d duplicated, %d reordered\n", c.name, clock.Now() - startTime,
           relay->dropped, relay->duplicated, relay->reordered);
}

INSTANTIATE_TEST_SUITE_P(Faults, LossyLoopback,
                         ::testing::Values(FaultCase{"clean", 0, 0, 0}, FaultCase{"drops", 0.15, 0, 0},
                                           FaultCase{"duplicates", 0, 0.2, 0}, FaultCase{"reorders", 0, 0, 0.3},
                                           FaultCase{"all", 0.1, 0.1, 0.2}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(Loopback, DiscoveryEndsAtTheFirstProbeOnACleanPath)
{
    Start(0, 1, Relay::Faults());
    ASSERT_TRUE(RunUntil([&] { return Quiescent(); }, 1000));
    // The first probe (nominal 1468) is a 1457-byte datagram. Either its
    // acknowledgement ends the search at 1468, or the peer's report of it
    // (size byte 1457 / 8) comes first and leaves a gap of 12: done at 1456.
    for (UDPXcvr* side : {client.get(), ServerSide()}) {
        const int limit = side->GetDatagramLimit();
        EXPECT_TRUE(limit == 1456 || limit == 1468) << limit;
    }
}

TEST_F(Loopback, DiscoveryFindsAPathLimitBetweenProbes)
{
    Relay::Faults faults;
    faults.maxSize = 1000;  // datagrams above 1000 bytes vanish
    Start(200, 2, faults);
    ASSERT_TRUE(RunUntil([&] { return serverApp->distinct == 200 && clientApp->distinct == 200 && Quiescent(); },
                         100000));
    for (UDPXcvr* side : {client.get(), ServerSide()}) {
        // A probe's datagram is up to 11 bytes under its nominal size, so the
        // last size that got through may sit a little above 1000.
        EXPECT_LE(side->GetDatagramLimit(), 1011);
        EXPECT_GE(side->GetDatagramLimit(), 1000 - 24);
        EXPECT_EQ(side->GetDatagramLimit(), side->GetLowerBound());
        EXPECT_LE(side->GetUpperBound() - side->GetLowerBound(), 23);
    }
    EXPECT_GT(relay->tooBigOrSwallowed, 0);
    EXPECT_TRUE(clientApp->AllOnce());
    EXPECT_TRUE(serverApp->AllOnce());
}

TEST_F(Loopback, SilentPeerTimesOutAtTheFirstTimerPassAfterSixtySeconds)
{
    Start(0, 3, Relay::Faults());
    ASSERT_TRUE(RunUntil([&] { return Quiescent(); }, 1000));
    relay->faults.blackhole = true;
    const uint32_t last = client->GetLastReceiveTime();
    const uint32_t serverLast = ServerSide()->GetLastReceiveTime();
    const uint32_t rto = client->GetQueue().GetRto();
    const uint32_t sentAt = clock.Now();
    ASSERT_GE(client->Send(7, "ping", 4), 0);
    client->RequestSend();
    // The message is resent after rto, then with back-off; the silence check
    // runs at each of those timer passes.
    uint32_t due = sentAt + rto;
    for (int tries = 2; int32_t(due - last) < 60001; ++tries)
        due += std::min<uint32_t>(rto << std::min(tries - 1, 10), 5000);
    ASSERT_TRUE(RunUntil([&] { return clientApp->timeouts > 0; }, 70000, 1));
    EXPECT_EQ(clientApp->timeoutAt, due);
    EXPECT_EQ(client->GetState(), UDPXcvr::STATE_CLOSED);

    // The idle accepted connection checks on its minute timer.
    ASSERT_TRUE(RunUntil([&] { return serverApp->timeouts > 0; }, 1300, 100));
    EXPECT_GE(int32_t(serverApp->timeoutAt - serverLast), 60001);
    EXPECT_LE(int32_t(serverApp->timeoutAt - serverLast), 120100);
}

TEST_F(Loopback, ClientClosesTheServerSide)
{
    Start(0, 4, Relay::Faults());
    ASSERT_TRUE(RunUntil([&] { return Quiescent(); }, 1000));
    UDPXcvrRef server(ServerSide());
    ASSERT_GE(client->Send(UDPTYPE_CLOSE, nullptr, 0), 0);
    client->Control(UDPXcvr::OPTION_SEND_ALL_NOW, 0);
    client->Close();
    EXPECT_FALSE(client->IsOpen());
    ASSERT_TRUE(RunUntil([&] { return !server->IsOpen(); }, 100));
    EXPECT_TRUE(listener->IsOpen());
    EXPECT_EQ(serverApp->timeouts, 0);
}

TEST_F(Loopback, ServerClosesTheClientSide)
{
    Start(0, 5, Relay::Faults());
    ASSERT_TRUE(RunUntil([&] { return Quiescent(); }, 1000));
    UDPXcvrRef server(ServerSide());
    ASSERT_GE(server->Send(UDPTYPE_CLOSE, nullptr, 0), 0);
    server->RequestSend();
    ASSERT_TRUE(RunUntil([&] { return !client->IsOpen(); }, 100));
    EXPECT_EQ(clientApp->timeouts, 0);  // the application is not told
}

} // namespace
