// A client connection against a raw socket that plays the server byte by
// byte: what goes on the wire, and how received datagrams are taken.
#include "nq/net/udpxcvr.h"

#include <netdb.h>

#include <gtest/gtest.h>

#include "nq/net/socket.h"
#include "nq/net/udpdatagram.h"
#include "transport_test_util.h"

namespace {

// The responder nonce the raw peer puts in every 254 it sends.
const uint32_t kServerNonce = 0x11223344;

class ClientWire : public ::testing::Test {
protected:
    // Adopt takes the raw new without adding a reference, so the fixture's conn is the only
    // holder.
    ClientWire() : conn(UDPXcvrRef::Adopt(new UDPXcvr(&loop, &app))) {}

    void Pump() { loop.Poll(0); }
    Bytes Next()
    {
        Bytes d;
        EXPECT_TRUE(peer.Receive(&d, nullptr, 2000)) << "expected a datagram";
        return d;
    }
    // True when the raw peer has no datagram to read, used to prove nothing more was sent.
    bool Quiet()
    {
        Bytes d;
        return !peer.Receive(&d);
    }
    void Reply(const Bytes& d)
    {
        // Replies to whatever address the peer last received from, which is the client's socket.
        peer.Reply(d);
        WaitReadable(conn->GetFD());
    }
    // Reads one datagram directly, bypassing the loop (so no write pass runs).
    void ReadOne()
    {
        WaitReadable(conn->GetFD());
        conn->OnReadable();
    }

    // Runs the handshake and MTU discovery against the raw peer; rtt ms pass
    // before each answer. Leaves the peer's next sequence number at 1.
    void Establish(int rtt = 0)
    {
        // Each Next below must see exactly one datagram: the 11-byte request, then the 9-byte 255
        // (five header bytes and the responder nonce), then the 1457-byte probe.
        ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
        Pump();
        const Bytes request = Next();
        ASSERT_EQ(request.size(), 11u);
        clock.Advance(rtt);
        Reply(Cat({{0x11, 254, 0, 0}, U32(conn->GetOwnNonce()), U32(kServerNonce)}));
        Pump();
        ASSERT_EQ(Next().size(), 9u);     // 255
        ASSERT_EQ(Next().size(), 1457u);  // probe of 1468
        clock.Advance(rtt);
        // Acknowledges seq 1 (the 255) and seq 2 (the probe) in one datagram, which ends discovery
        // at 1468.
        Reply({0x02, 251, 1, 2});
        Pump();
        ASSERT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED);
        ASSERT_TRUE(Quiet());
    }

    FrozenClock clock;
    EventLoop loop;
    RawPeer peer;
    RecordingReceiver app;
    UDPXcvrRef conn;
};

TEST_F(ClientWire, HandshakeAndDiscoveryBitForBit)
{
    ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_REQUEST_SENT);
    // Before discovery an IPv4 connection starts with a limit of 128 and a lower bound of 64.
    EXPECT_EQ(conn->GetDatagramLimit(), 128);
    EXPECT_EQ(conn->GetLowerBound(), 64);
    Pump();
    const uint32_t nonce = conn->GetOwnNonce();
    // sequenced, type 253, seq 0, [nonce, size hint 0]
    EXPECT_EQ(Next(), Cat({{0x10, 253, 0}, U32(nonce), U32(0)}));
    EXPECT_TRUE(Quiet());

    // 254 acknowledging 0, echoing the nonce. The 12-byte datagram becomes the
    // largest received (size byte 12 / 8 = 1) for the next five first tries.
    Reply(Cat({{0x11, 254, 0, 0}, U32(nonce), U32(kServerNonce)}));
    Pump();
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_DISCOVERY);
    EXPECT_EQ(conn->GetPeerNonce(), kServerNonce);
    EXPECT_EQ(conn->GetLargestReceived(), 12);
    // 255: seq 1, ack 0, size byte; then the first probe: 1468 - 15 zero bytes.
    EXPECT_EQ(Next(), Cat({{0x31, 255, 1, 0, 1}, U32(kServerNonce)}));
    const Bytes probe = Next();
    ASSERT_EQ(probe.size(), 4u + 1453u);
    // The probe has no acknowledgements, so its header is 4 bytes: flags, type 250, seq 2 and the
    // size byte. 1468 - 15 = 1453 zero bytes follow.
    EXPECT_EQ(Bytes(probe.begin(), probe.begin() + 4), (Bytes{0x30, 250, 2, 1}));
    EXPECT_EQ(Bytes(probe.begin() + 4, probe.end()), Bytes(1453, 0));
    EXPECT_EQ(conn->GetDatagramLimit(), 1468);
    // The outstanding probe is recorded by its sequence number, 2.
    EXPECT_EQ(conn->GetOutstandingProbe(), 2);

    // The probe's acknowledgement ends discovery: lower = 1468, gap 0.
    Reply({0x02, 251, 1, 2});
    Pump();
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED);
    EXPECT_EQ(app.connected, 1);
    EXPECT_EQ(conn->GetDatagramLimit(), 1468);
    EXPECT_EQ(conn->GetLowerBound(), 1468);
    EXPECT_EQ(app.lastRoom, 681 - 15);
    EXPECT_TRUE(Quiet());
}

TEST_F(ClientWire, NoncesComeFromTheSystemRandomSource)
{
    EventLoop other;
    RecordingReceiver otherApp;
    // The second connection runs on its own loop, so only its Connect calls matter here.
    UDPXcvrRef second = UDPXcvrRef::Adopt(new UDPXcvr(&other, &otherApp));
    ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
    ASSERT_EQ(second->Connect("127.0.0.1", peer.port), 1);
    const uint32_t a = conn->GetOwnNonce();
    const uint32_t b = second->GetOwnNonce();
    // Connecting again draws a fresh nonce, giving the third value compared below.
    ASSERT_EQ(second->Connect("127.0.0.1", peer.port), 1);
    // Three draws of 32 random bits agree with negligible probability.
    EXPECT_FALSE(a == b && b == second->GetOwnNonce());
    // Reseeding rand() with the same seed would repeat any rand()-based draw, so two different
    // results show the nonce does not come from rand().
    srand(1);
    const uint32_t c = DrawConnectionNonce();
    srand(1);
    EXPECT_NE(c, DrawConnectionNonce());  // not tied to rand()'s seed
}

TEST_F(ClientWire, ApplicationMessagesCarrySizeValueAndAcknowledgements)
{
    Establish();
    const int acknowledgedBefore = app.allAcknowledged;  // the probe's acknowledgement was one
    // Size reports left: 5 - 255 - probe = 3.
    EXPECT_EQ(conn->Send(7, "hello", 5), 3);
    conn->RequestSend();
    Pump();
    // seq 3 follows the 255 (seq 1) and the probe (seq 2); the final 1 is the size byte for the
    // 12-byte largest datagram.
    EXPECT_EQ(Next(), Cat({{0x30, 7, 3, 1}, Bytes{'h', 'e', 'l', 'l', 'o'}}));

    // The peer's message (seq 1) acknowledges 3; the client acknowledges 1 in a
    // pure acknowledgement that still carries the size byte.
    Reply({0x11, 9, 1, 3, 'x', 'y'});
    Pump();
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_EQ(app.received[0].type, 9);
    EXPECT_EQ(app.received[0].data, (Bytes{'x', 'y'}));
    EXPECT_EQ(app.allAcknowledged, acknowledgedBefore + 1);
    EXPECT_EQ(Next(), (Bytes{0x21, 251, 1, 1}));

    // The 4-byte value: low 32 bits of what the application hands over.
    conn->Control(UDPXcvr::OPTION_SEND_VALUE, 1);
    app.valueToSend = 0x1122334455667788ull;
    conn->Send(8, nullptr, 0);
    conn->RequestSend();
    Pump();
    // The four value bytes come before the size byte; the message has seq 4 and no data.
    EXPECT_EQ(Next(), Cat({{0x38, 8, 4}, U32(0x55667788), Bytes{1}}));
    EXPECT_TRUE(Quiet());
}

TEST_F(ClientWire, ValueIsTakenOnlyFromUnsequencedOrNextInOrderDatagrams)
{
    Establish();
    conn->Control(UDPXcvr::OPTION_ACCEPT_VALUE, 1);
    // Each Reply waits for readability, so all three datagrams are read in the single Pump below.
    Reply(Cat({{0x18, 9, 1}, U32(111)}));  // last received 0, this is 1: taken
    Reply(Cat({{0x18, 9, 5}, U32(222)}));  // 5 after 1: not taken
    Reply(Cat({{0x08, 251}, U32(333)}));   // unsequenced: taken
    Pump();
    EXPECT_EQ(app.valuesReceived, (std::vector<uint64_t>{111, 333}));
    // Two of the three datagrams reach the application, while only two values were taken.
    EXPECT_EQ(app.received.size(), 2u);
}

TEST_F(ClientWire, EightPendingAcknowledgementsGoOutAsSevenThenOne)
{
    Establish();
    // The eight datagrams are sequence numbers 1 to 8, each with type 9 and no data.
    for (uint8_t seq = 1; seq <= 8; ++seq)
        Reply({0x10, 9, seq});
    for (int i = 0; i < 8; ++i)
        ReadOne();  // take all eight before any write pass
    EXPECT_EQ(app.received.size(), 8u);
    EXPECT_EQ(conn->GetPendingAckCount(), 8);
    conn->Send(5, "m", 1);
    Pump();
    const Bytes first = Next();
    // A header holds at most seven acknowledgements, so 1 to 7 ride on the message with seq 3. The
    // eighth goes out in a separate pure acknowledgement.
    EXPECT_EQ(first, (Bytes{0x37, 5, 3, 1, 2, 3, 4, 5, 6, 7, 1, 'm'}));
    EXPECT_EQ(Next(), (Bytes{0x21, 251, 8, 1}));
}

TEST_F(ClientWire, SendAcksOptionFlushesPendingAcknowledgements)
{
    Establish();
    for (uint8_t seq = 1; seq <= 9; ++seq)
        Reply({0x10, 9, seq});
    for (int i = 0; i < 9; ++i)
        ReadOne();
    // The flush runs at once, without a Pump, and returns 1. Nine pending acknowledgements split
    // as seven and then two, each datagram still ending with the size byte.
    EXPECT_EQ(conn->Control(UDPXcvr::OPTION_SEND_ACKS, 0), 1);
    EXPECT_EQ(conn->GetPendingAckCount(), 0);
    EXPECT_EQ(Next(), (Bytes{0x27, 251, 1, 2, 3, 4, 5, 6, 7, 1}));
    EXPECT_EQ(Next(), (Bytes{0x22, 251, 8, 9, 1}));
    EXPECT_TRUE(Quiet());
}

TEST(AcknowledgementQueue, KeepsTheLast128AndDumpsThem)
{
    AcknowledgementQueue q;
    char* text = nullptr;
    size_t size = 0;
    // open_memstream collects everything Dump writes into text so it can be compared as one
    // string.
    FILE* f = open_memstream(&text, &size);
    // An empty queue writes only the heading line.
    q.Dump(f);
    for (int i = 0; i < 130; ++i)
        q.Add(uint8_t(i));
    EXPECT_EQ(q.GetCount(), 128);
    EXPECT_FALSE(q.Contains(0));  // overwritten by 128
    EXPECT_FALSE(q.Contains(1));
    EXPECT_TRUE(q.Contains(2));
    EXPECT_TRUE(q.Contains(129));
    AcknowledgementQueue small;
    small.Add(7);
    small.Add(200);
    small.Dump(f);
    fclose(f);
    // The small queue's dump shows ipoint 2 (the next slot to write) and its two entries by index.
    EXPECT_STREQ(text, "Acknowledgement queue dump:\nAcknowledgement queue dump:\nipoint 2 qsize 2\n0: 7 1: 200 \n");
    free(text);
}

TEST_F(ClientWire, LargestReceived2047IsReportedAs255)
{
    Establish();
    Bytes big = {0x10, 9, 1};
    // 3 header bytes plus 2044 data bytes make a 2047-byte datagram.
    big.resize(2047, 0xab);
    Reply(big);
    Pump();
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_EQ(app.received[0].data.size(), 2044u);
    // 2047 / 8 = 255, the largest size byte, and the stored largest received becomes 255 * 8 =
    // 2040.
    EXPECT_EQ(Next(), (Bytes{0x21, 251, 1, 255}));
    EXPECT_EQ(conn->GetLargestReceived(), 2040);
}

TEST_F(ClientWire, DuplicateIsDeliveredOnceAndAcknowledgedTwice)
{
    Establish();
    Reply({0x10, 9, 1, 'a'});
    Pump();
    EXPECT_EQ(Next(), (Bytes{0x21, 251, 1, 1}));
    // The same seq 1 again: it is not handed to the application twice, but it is acknowledged
    // again.
    Reply({0x10, 9, 1, 'a'});
    Pump();
    EXPECT_EQ(app.received.size(), 1u);
    EXPECT_EQ(Next(), (Bytes{0x21, 251, 1, 1}));  // acknowledged again
}

TEST_F(ClientWire, ResendsFollowTheRtoWithBackOff)
{
    Establish(100);  // every sample is 100 ms
    PacketQueue const& q = conn->GetQueue();
    ASSERT_EQ(q.GetRto(), 157u);  // 200, then 175, then 157
    conn->Send(7, "hi", 2);
    conn->RequestSend();
    Pump();
    const Bytes first = Next();
    EXPECT_EQ(first, (Bytes{0x30, 7, 3, 1, 'h', 'i'}));
    // Waits double from the 157 ms RTO, 157, 314, 628, 1256 and 2512, until capped at 5000 ms.
    const uint32_t waits[] = {157, 314, 628, 1256, 2512, 5000, 5000};
    int tries = 1;
    for (uint32_t wait : waits) {
        // One millisecond before each due time the peer must see nothing; the resend comes exactly
        // at the due time.
        clock.Advance(int(wait) - 1);
        Pump();
        EXPECT_TRUE(Quiet()) << "early resend before " << wait;
        clock.Advance(1);
        Pump();
        ++tries;
        // A resend does not use up a size report; three are still left.
        EXPECT_EQ(Next(), (Bytes{0x30, 7, 3, 1, 'h', 'i'})) << "try " << tries;
    }
    // Acknowledging seq 3 empties the queue, so 10 s more bring no resend.
    Reply({0x01, 251, 3});
    Pump();
    clock.Advance(10000);
    Pump();
    EXPECT_TRUE(Quiet());
}

TEST_F(ClientWire, SilentPeerTimesOutAtTheFirstTimerPassAfterSixtySeconds)
{
    Establish();  // frozen clock: rto 3
    const uint32_t lastReceive = clock.Now();
    conn->Send(7, "x", 1);
    conn->RequestSend();
    // Resends at 3, 9, 21, ... (back-off 3 << min(tries - 1, 10)), then every
    // 3072 ms; the first of them at least 60 001 ms after the last datagram.
    uint32_t due = 0, wait = 3;
    for (int tries = 1; due < 60001; ++tries) {
        due += wait;
        wait = std::min<uint32_t>(3u << std::min(tries, 10), 5000);
    }
    ASSERT_EQ(due, 61437u);
    Pump();
    // Stepping 1 ms at a time proves no timeout is reported before the due resend pass.
    for (uint32_t t = 1; t <= due; ++t) {
        clock.Advance(1);
        Pump();
        peer.ReceiveAll();
        if (t < due) {
            ASSERT_EQ(app.timeouts, 0) << "at " << t;
        }
    }
    EXPECT_EQ(app.timeouts, 1);
    // Reported at the resend pass, not at 60 001 ms.
    EXPECT_EQ(app.timeoutAt, lastReceive + due);
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_CLOSED);
    EXPECT_FALSE(conn->IsOpen());
}

TEST_F(ClientWire, IdleConnectionChecksSilenceOnItsMinuteTimer)
{
    Establish();
    clock.Advance(60000);
    Pump();
    EXPECT_EQ(app.timeouts, 0);  // 60 000 ms is not yet silence
    EXPECT_TRUE(Quiet());        // and an idle connection sends nothing
    // The next minute pass comes at 120 000 ms; at 119 999 ms it has not run yet.
    clock.Advance(59999);
    Pump();
    EXPECT_EQ(app.timeouts, 0);
    clock.Advance(1);
    Pump();
    EXPECT_EQ(app.timeouts, 1);
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_CLOSED);
}

TEST_F(ClientWire, AnyDatagramFromThePeerRestartsTheSilenceTimeOut)
{
    Establish();  // at L; the minute timer is due at L + 60 000
    clock.Advance(59000);
    Reply({});  // empty: dropped, but it is from the peer; the timer moves to L + 119 000
    Pump();
    clock.Advance(60000);
    Pump();
    clock.Advance(1000);
    Pump();
    EXPECT_EQ(app.timeouts, 0);  // an idle connection without it times out at L + 120 000
    // At L + 179 000 the timer due at L + 119 000 + 60 000 runs, and 120 000 ms have passed since
    // the empty datagram.
    clock.Advance(59000);
    Pump();
    EXPECT_EQ(app.timeouts, 1);
}

TEST_F(ClientWire, MalformedDatagramsAreDroppedWithALogLine)
{
    Establish();
    InstalledLog log;
    SetLogVerbosity(1);
    const struct {
        Bytes datagram;
        const char* reason;
    } cases[] = {
        {{}, "shorter than 2 bytes"},
        {{0x10}, "shorter than 2 bytes"},
        {{0x40, 9, 'x'}, "reserved flag bits set"},
        {{0x90, 9, 1, 'x'}, "reserved flag bits set"},
        {{0x07, 9, 1, 2}, "header longer than the datagram"},  // seven acknowledgements claimed
        {{0x13, 9, 1, 3}, "header longer than the datagram"},
        {{0x38, 9, 1, 0, 0}, "header longer than the datagram"},
    };
    for (const auto& c : cases) {
        // Clearing the lines before each case keeps a reason logged for an earlier case from
        // satisfying a later one.
        log.lines.clear();
        Reply(c.datagram);
        Pump();
        EXPECT_TRUE(log.Contains(c.reason)) << c.reason;
        // Every drop also logs the datagram's size, for example "0 bytes" for the empty case.
        EXPECT_TRUE(log.Contains("UDPXcvr: dropped datagram of " + std::to_string(c.datagram.size()) + " bytes"));
    }
    EXPECT_TRUE(app.received.empty());
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED);
    // None of the malformed datagrams acknowledged anything or caused anything to be sent.
    EXPECT_EQ(conn->GetQueue().InFlight(), 0);
    EXPECT_TRUE(Quiet());
}

TEST_F(ClientWire, DatagramsFromAThirdPartyAreDroppedAndDoNotKeepTheConnectionAlive)
{
    Establish();
    InstalledLog log;
    SetLogVerbosity(1);
    RawPeer stranger;
    // The address the raw peer last received from is the client's own socket, which the stranger
    // targets.
    const sockaddr_in target = peer.lastFrom;  // the client's own address
    clock.Advance(30000);
    stranger.SendTo(target, {0x10, 9, 1, 'x'});
    // Even a well-formed 254 echoing the right nonce is dropped, because its source is not the
    // connected peer.
    stranger.SendTo(target, Cat({{0x11, 254, 7, 0}, U32(conn->GetOwnNonce()), U32(1)}));
    stranger.SendTo(target, Bytes(1000, 0));
    WaitReadable(conn->GetFD());
    Pump();
    EXPECT_TRUE(app.received.empty());
    EXPECT_EQ(conn->GetLargestReceived(), 12);  // no size reports on a stranger's behalf
    EXPECT_TRUE(log.Contains("not the connected peer"));
    EXPECT_TRUE(stranger.ReceiveAll().empty());
    // 30 000 + 30 001 = 60 001 ms since the last datagram from the real peer, so the minute timer
    // sees silence.
    clock.Advance(30001);
    Pump();
    EXPECT_EQ(app.timeouts, 1);  // the stranger's datagrams did not count as the peer's
}

TEST_F(ClientWire, AcknowledgementByte255EndsTheDatagram)
{
    Establish();
    conn->Send(7, "a", 1);
    conn->Send(7, "b", 1);
    conn->RequestSend();
    Pump();
    peer.ReceiveAll();
    // Acks 3, then 255, then 4: 3 is taken, the rest of the datagram is not.
    Reply({0x13, 9, 1, 3, 255, 4, 'z'});
    Pump();
    EXPECT_TRUE(app.received.empty());
    EXPECT_EQ(conn->GetQueue().GetPacketsInFlight(), 1);
    EXPECT_EQ(conn->GetPendingAckCount(), 0);
}

TEST_F(ClientWire, ApplicationMessageBeforeEstablishmentIsNeitherDeliveredNorAcknowledged)
{
    ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
    Pump();
    Next();
    Reply(Cat({{0x11, 254, 0, 0}, U32(conn->GetOwnNonce()), U32(kServerNonce)}));
    Pump();
    peer.ReceiveAll();
    ASSERT_EQ(conn->GetState(), UDPXcvr::STATE_DISCOVERY);
    // A message arriving in discovery is dropped without a pending acknowledgement, so the peer
    // will have to send it again.
    Reply({0x10, 9, 1, 'e'});
    Pump();
    EXPECT_TRUE(app.received.empty());
    EXPECT_EQ(conn->GetPendingAckCount(), 0);
    Reply({0x02, 251, 1, 2});
    Pump();
    ASSERT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED);
    peer.ReceiveAll();
    Reply({0x10, 9, 1, 'e'});  // sent again once established
    Pump();
    ASSERT_EQ(app.received.size(), 1u);
    // After delivery the same seq 1 is a duplicate and is not delivered a second time.
    Reply({0x10, 9, 1, 'e'});
    Pump();
    EXPECT_EQ(app.received.size(), 1u);
}

TEST_F(ClientWire, AcceptWithTheWrongNonceIsIgnored)
{
    ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
    Pump();
    Next();
    // The echoed nonce is off by one, so the 254 does not move the connection on.
    Reply(Cat({{0x11, 254, 0, 0}, U32(conn->GetOwnNonce() + 1), U32(kServerNonce)}));
    Pump();
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_REQUEST_SENT);
    // Its acknowledgement of seq 0 still takes the request off the queue, so nothing is resent for
    // 30 s and the connection stays waiting.
    EXPECT_EQ(conn->GetQueue().InFlight(), 0);  // the request was acknowledged
    EXPECT_EQ(Next(), (Bytes{0x21, 251, 0, 1}));  // the 254 itself is acknowledged
    clock.Advance(30000);
    Pump();
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_REQUEST_SENT);
}

TEST_F(ClientWire, ProbeLostThreeTimesHalvesTheSearch)
{
    ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
    Pump();
    Next();
    Reply(Cat({{0x11, 254, 0, 0}, U32(conn->GetOwnNonce()), U32(kServerNonce)}));
    Pump();
    Next();
    EXPECT_EQ(Next().size(), 1457u);
    // Acknowledges only seq 1, the 255, leaving the probe with seq 2 unanswered.
    Reply({0x01, 251, 1});  // the 255 arrives, the probe does not
    Pump();
    clock.Advance(3);  // rto 3: second try
    Pump();
    EXPECT_EQ(Next().size(), 1457u);
    // At 3 + 6 = 9 ms the probe would be due a third time; instead the upper bound drops to 1468 -
    // 15 = 1453.
    clock.Advance(6);  // the third try is not sent: upper = 1453
    Pump();
    EXPECT_EQ(conn->GetUpperBound(), 1453);
    const Bytes probe = Next();
    EXPECT_EQ(probe[1], 250);
    // The next probe aims at the midpoint (64 + 1453) / 2 = 758, so its data is 758 - 15 = 743
    // bytes after the header.
    EXPECT_EQ(int(probe.size()) - UDPHeaderLength(probe[0]), (64 + 1453) / 2 - 15);
    EXPECT_EQ(conn->GetDatagramLimit(), (64 + 1453) / 2);
}

TEST_F(ClientWire, ReconnectAfterCloseDuringDiscoveryProbesAgain)
{
    ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
    Pump();
    Next();
    Reply(Cat({{0x11, 254, 0, 0}, U32(conn->GetOwnNonce()), U32(kServerNonce)}));
    Pump();
    Next();
    ASSERT_EQ(Next().size(), 1457u);
    ASSERT_EQ(conn->GetOutstandingProbe(), 2);
    // Closing drops the queue, which held the probe.
    conn->Close();  // the probe goes with the queue

    ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
    EXPECT_EQ(conn->GetOutstandingProbe(), -1);
    Pump();
    // The new request takes seq 3 and carries a size byte. Its hint is the 12 that was kept from
    // the earlier 254 as the largest received.
    EXPECT_EQ(Next(), Cat({{0x30, 253, 3, 1}, U32(conn->GetOwnNonce()), U32(12)}));
    Reply(Cat({{0x11, 254, 0, 3}, U32(conn->GetOwnNonce()), U32(kServerNonce)}));
    Pump();
    EXPECT_EQ(Next()[1], 255);
    const Bytes probe = Next();
    ASSERT_EQ(probe.size(), 4u + 1453u);
    // The 255 took seq 4, so the probe is seq 5 and becomes the outstanding probe.
    EXPECT_EQ(probe[2], 5);
    EXPECT_EQ(conn->GetOutstandingProbe(), 5);
    Reply({0x02, 251, 4, 5});
    Pump();
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED);
    // connected reaches only 1: the first attempt never finished.
    EXPECT_EQ(app.connected, 1);
}

TEST_F(ClientWire, FixedSizeOptionEndsDiscovery)
{
    ASSERT_EQ(conn->Connect("127.0.0.1", peer.port), 1);
    Pump();
    Next();
    Reply(Cat({{0x11, 254, 0, 0}, U32(conn->GetOwnNonce()), U32(kServerNonce)}));
    Pump();
    ASSERT_EQ(conn->GetOutstandingProbe(), 2);
    // Fixing the size at 700 ends discovery at once, without waiting for the probe to be
    // acknowledged.
    conn->Control(UDPXcvr::OPTION_FIXED_SIZE, 700);
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED);
    EXPECT_EQ(conn->GetDatagramLimit(), 700);
    EXPECT_EQ(conn->GetOutstandingProbe(), -1);
    EXPECT_EQ(app.connected, 1);

    // A fixed size of 0 goes back to the initial IPv4 limits and clears the upper bound.
    conn->Control(UDPXcvr::OPTION_FIXED_SIZE, 0);
    EXPECT_EQ(conn->GetDatagramLimit(), 128);
    EXPECT_EQ(conn->GetLowerBound(), 64);
    EXPECT_EQ(conn->GetUpperBound(), 0);
    // An unknown option number returns 0, as does OPTION_GET_STATS with an argument of 0.
    EXPECT_EQ(conn->Control(7, 0), 0);
    EXPECT_EQ(conn->Control(UDPXcvr::OPTION_GET_STATS, 0), 0);
}

TEST_F(ClientWire, RenewedRequestAfterTwoQuietSecondsClosesTheConnection)
{
    Establish();
    clock.Advance(2000);
    Reply(Cat({{0x10, 253, 1}, U32(5), U32(0)}));
    Pump();
    EXPECT_EQ(app.timeouts, 0);  // 2000 ms: still the same connection
    clock.Advance(2001);
    // 4001 ms after establishment a renewed 253 from the peer closes the connection through the
    // timeout callback.
    Reply(Cat({{0x10, 253, 2}, U32(6), U32(0)}));
    Pump();
    EXPECT_EQ(app.timeouts, 1);
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_CLOSED);
}

TEST_F(ClientWire, CloseFromThePeer)
{
    Establish();
    // A 252 from the peer closes the connection without a timeout callback and leaves the state as
    // it was.
    Reply({0x10, 252, 1});
    Pump();
    EXPECT_FALSE(conn->IsOpen());
    EXPECT_EQ(app.timeouts, 0);  // the application is not told
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_ESTABLISHED);
    // Send still queues and reports 3, but nothing ever reaches the wire.
    EXPECT_EQ(conn->Send(7, "x", 1), 3);  // queued, never sent
    Pump();
    EXPECT_TRUE(Quiet());
}

// Stands in for the name lookup and fails every name with EAI_NONAME.
int FailingLookup(const char*, const char*, const addrinfo*, addrinfo**)
{
    return EAI_NONAME;
}

TEST_F(ClientWire, UnresolvableNameTimesOutAtTheFirstTimerPassOneMillisecondLater)
{
    // Capturing stdout keeps the failed lookup's printed message out of the test output.
    testing::internal::CaptureStdout();
    SetLookupFunction(FailingLookup);
    EXPECT_EQ(conn->Connect("nowhere.invalid", 21141), 0);
    // Restoring the default lookup right away keeps the failing function from affecting other
    // tests.
    SetLookupFunction(nullptr);
    testing::internal::GetCapturedStdout();
    Pump();
    EXPECT_EQ(app.timeouts, 0);
    // The failed Connect is reported as a timeout at the first timer pass, 1 ms later, not inside
    // Connect itself.
    clock.Advance(1);
    Pump();
    EXPECT_EQ(app.timeouts, 1);
    EXPECT_EQ(conn->GetState(), UDPXcvr::STATE_CLOSED);
}

TEST_F(ClientWire, OversizedOrNegativeMessagesAreRefused)
{
    InstalledLog log;
    static const uint8_t big[MAX_PACKETSIZE] = {};
    // 2033 bytes is one over the largest message accepted. A negative length and type 256, which
    // does not fit in a byte, are refused too, but only the oversized case's log line is checked.
    EXPECT_EQ(conn->Send(7, big, 2033), -1);
    EXPECT_EQ(conn->Send(7, big, -1), -1);
    EXPECT_EQ(conn->Send(256, big, 1), -1);
    EXPECT_TRUE(log.Contains("refused message type 7 of 2033 bytes"));
    // 2032 bytes is accepted; on a connection that was never connected Send returns 0.
    EXPECT_EQ(conn->Send(7, big, 2032), 0);
}

TEST_F(ClientWire, StatisticsCountDatagramsPlus32)
{
    Establish();
    UDPStats s;
    ASSERT_EQ(conn->GetStats(&s), 1);
    // Sent 11 + 9 + 1457, received 12 + 4.
    EXPECT_EQ(s.bytesSent, uint64_t(11 + 9 + 1457 + 3 * 32));
    EXPECT_EQ(s.bytesReceived, uint64_t(12 + 4 + 2 * 32));
    EXPECT_EQ(s.datagramLimit, 1468);
    EXPECT_EQ(s.largestReceived, 12);
    EXPECT_EQ(s.packetsInFlight, 0u);
    EXPECT_EQ(s.sendRate, 0u);
    // After a window of 60 001 ms the rates are bytes per 8000 ms: bits per second.
    clock.Advance(59000);
    // Two 2-byte unsequenced datagrams arrive 1001 ms apart. The second one lands 60 001 ms after
    // establishment, which ends the rate window.
    Reply({0x00, 251});
    Pump();
    clock.Advance(1001);
    Reply({0x00, 251});
    Pump();
    conn->GetStats(&s);
    // 60 001 / 8000 = 7 in integer division, so each rate is the window's bytes divided by 7.
    EXPECT_EQ(s.receiveRate, uint64_t(12 + 4 + 2 + 2 + 4 * 32) / 7);
    EXPECT_EQ(s.sendRate, uint64_t(11 + 9 + 1457 + 3 * 32) / 7);
}

TEST(ClientWireIPv6, InitialLimitsFollowTheAddressFamily)
{
    // A bound IPv6 loopback socket plays the server; without one the test is skipped.
    const int s6 = socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    if (s6 < 0 || bind(s6, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (s6 >= 0)
            close(s6);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t len = sizeof a;
    getsockname(s6, reinterpret_cast<sockaddr*>(&a), &len);
    FrozenClock clock;
    EventLoop loop;
    RecordingReceiver app;
    UDPXcvrRef conn = UDPXcvrRef::Adopt(new UDPXcvr(&loop, &app));
    // Lets Connect resolve "::1" to an IPv6 address.
    ASSERT_EQ(conn->Control(UDPXcvr::OPTION_LOOKUP_ANY_FAMILY, 1), 1);
    ASSERT_EQ(conn->Connect("::1", ntohs(a.sin6_port)), 1);
    // An IPv6 connection starts at a limit of 2400 and a lower bound of 1200, against 128 and 64
    // for IPv4.
    EXPECT_EQ(conn->GetDatagramLimit(), 2400);
    EXPECT_EQ(conn->GetLowerBound(), 1200);
    loop.Poll(0);
    uint8_t buf[64];
    WaitReadable(s6);
    // The raw socket receives the 11-byte connect request.
    EXPECT_EQ(recv(s6, buf, sizeof buf, MSG_DONTWAIT), 11);
    close(s6);
}

} // namespace
