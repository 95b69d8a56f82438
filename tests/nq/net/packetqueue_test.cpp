/*
 * Tests the reliable packet queue against a fake connection owner that records each datagram and
 * can answer with any send result, while a frozen engine clock is stepped by hand. Each test
 * enqueues messages and calls Service, which transmits and reports the room left and the next
 * wake-up delay. It then advances the clock, acknowledges sequence numbers and checks counters,
 * round-trip estimates, back-off waits, numbering and failure reports. Round-trip values are
 * scaled integers: srtt8 is eight times the smoothed time, rttvar4 is four times the deviation,
 * and rto is srtt8 / 8 + rttvar4 in whole milliseconds, with a floor of 3.
 */
#include "nq/net/packetqueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "nq/net/udpdatagram.h"
#include "transport_test_util.h"

namespace {

// Stands in for the connection: records every datagram the queue sends and
// answers with a chosen result.
class FakeOwner : public PacketQueueOwner {
public:
    // One record per SendDatagram call; at is the engine time when the call was made.
    struct Sent {
        int type;
        int length;
        int seq;
        int tries;
        uint32_t at;
    };

    // Records the call, then returns the result hook's answer, or 1 when no hook is set.
    int SendDatagram(int type, const void*, int len, int seq, int tries) override
    {
        sent.push_back(Sent{type, len, seq, tries, GetEngineTimeMs()});
        return result ? result(type, len, seq, tries) : 1;
    }
    void OnMtuFailure(const char* text) override { failures.push_back(text); }
    bool GetPeerIPv4(uint8_t out[4]) const override
    {
        out[0] = 127, out[1] = 0, out[2] = 0, out[3] = 1;
        return true;
    }

    std::vector<Sent> sent;
    std::vector<std::string> failures;
    // Empty by default; tests assign a lambda to change what sends return and set it back to
    // nullptr to restore plain success.
    std::function<int(int, int, int, int)> result;
};

class PacketQueueTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so clock and owner exist before queue takes the
    // owner's address.
    PacketQueueTest() : queue(&owner) {}

    // Runs one service pass, keeps the wake-up delay in lastDelay and returns the room value.
    int Service()
    {
        int delay = -1;
        const int room = queue.Service(&delay);
        lastDelay = delay;
        return room;
    }
    // Sends one message and acknowledges it after r ms.
    void Sample(int r)
    {
        // The message goes out exactly once, so the ack r ms later feeds the estimator a clean
        // sample of r.
        const int seq = queue.Enqueue(1, "x", 1);
        Service();
        clock.Advance(r);
        queue.Ack(seq, 1);
    }

    FrozenClock clock;
    FakeOwner owner;
    PacketQueue queue;
    int lastDelay = 0;
};

TEST_F(PacketQueueTest, FifthMessageIsRefusedWithThreeLines)
{
    // Numbers start at 0 and rise by one per message.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue.Enqueue(1, "a", 1), i);
    Service();  // three go out: at most three are in flight
    EXPECT_EQ(queue.GetPacketsInFlight(), 3);
    // A fourth message is accepted but waits in the queue, since three are already in flight.
    EXPECT_EQ(queue.Enqueue(1, "a", 1), 3);
    // The refusal prints the queue counts before the drop notice; capturing stdout pins the exact
    // text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(queue.Enqueue(9, "abc", 3), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "packets queued: 1\npackets pipelined: 3\ndropping packet type 9 len 3, sorry\n");
    // InFlight counts both the queued and the pipelined messages.
    EXPECT_EQ(queue.InFlight(), 4);
}

TEST_F(PacketQueueTest, RoomFollowsTheByteWindow)
{
    const struct {
        int length;  // payload of the one message in flight, -1 for none
        int room;
    } cases[] = {
        {-1, 681},    // 2045 free: a third of the window
        {1457, 549},  // counts 1496: 549 left
        {1501, 0},    // counts 1544: 501 left, under a quarter of the window
    };
    // Each case uses a fresh queue, so only its one message counts against the window.
    for (const auto& c : cases) {
        PacketQueue q(&owner);
        int delay;
        if (c.length >= 0) {
            static const uint8_t zeros[MAX_PACKETSIZE] = {};
            q.Enqueue(1, zeros, c.length);
        }
        // Room is a third of the 2045-byte window when that is smaller than the free bytes,
        // otherwise the free bytes. It drops to 0 once the free bytes fall under a quarter: 2045 /
        // 3 = 681, 549 stays 549, and 501 < 511 gives 0.
        EXPECT_EQ(q.Service(&delay), c.room) << "message of " << c.length;
    }
    // The expected sizes fit (length + 39) rounded up to a multiple of 8: 0 gives 39 and then 40,
    // 5 gives 44 and then 48, and 1457 gives exactly 1496.
    EXPECT_EQ(PacketQueue::CountedSize(0), 40);
    EXPECT_EQ(PacketQueue::CountedSize(1457), 1496);
    EXPECT_EQ(PacketQueue::CountedSize(5), 48);
}

TEST_F(PacketQueueTest, FirstRoundTripSampleSetsRtoToTwiceTheSample)
{
    const struct {
        int r;
        uint32_t rto;
    } cases[] = {{0, 3}, {1, 3}, {2, 4}, {50, 100}, {2000, 4000}};
    // A first sample r sets srtt8 = 8r and rttvar4 = r, so rto = r + r; the 0 and 1 ms rows show
    // the 3 ms floor.
    for (const auto& c : cases) {
        PacketQueue q(&owner);
        int delay;
        const int seq = q.Enqueue(1, "x", 1);
        q.Service(&delay);
        clock.Advance(c.r);
        q.Ack(seq, 1);
        EXPECT_EQ(q.GetRto(), c.rto) << "sample " << c.r;
        EXPECT_EQ(q.GetSrtt8(), uint64_t(8 * c.r));
        EXPECT_EQ(q.GetRttvar4(), uint64_t(c.r));
    }
}

TEST_F(PacketQueueTest, LaterSamplesSmoothTheEstimate)
{
    // Each later sample computes err = r - srtt8 / 8, then srtt8 += err and rttvar4 += |err| -
    // rttvar4 / 4, all in integer milliseconds.
    Sample(100);  // srtt 100, deviation 25, rto 200
    Sample(60);   // err -40: srtt8 760, rttvar4 115, rto 95 + 115
    EXPECT_EQ(queue.GetRto(), 210u);
    Sample(140);  // err 45: srtt8 805, rttvar4 132, rto 100 + 132
    EXPECT_EQ(queue.GetSrtt8(), 805u);
    EXPECT_EQ(queue.GetRttvar4(), 132u);
    EXPECT_EQ(queue.GetRto(), 232u);
    PacketQueueStats s;
    queue.GetStats(&s);
    // The stats undo the scaling: 805 / 8 = 100.625 and 132 / 4 = 33.
    EXPECT_DOUBLE_EQ(s.rtt, 100.625);
    EXPECT_DOUBLE_EQ(s.rttDeviation, 33.0);
}

TEST_F(PacketQueueTest, RetransmittedMessageGivesNoSampleAndDoublesRtoBeforeTheFirst)
{
    // An ack for a message sent twice cannot be tied to one transmission, so no sample is taken.
    // With no sample yet, rto doubles from 300 to 600.
    const int seq = queue.Enqueue(1, "x", 1);
    Service();
    clock.Advance(300);
    Service();  // second transmission
    ASSERT_EQ(queue.GetTries(seq), 2);
    queue.Ack(seq, 1);
    EXPECT_EQ(queue.GetSrtt8(), 0u);
    EXPECT_EQ(queue.GetRto(), 600u);

    Sample(10);  // a clean sample replaces the doubled value
    EXPECT_EQ(queue.GetRto(), 20u);
    const int again = queue.Enqueue(1, "x", 1);
    Service();
    clock.Advance(20);
    Service();
    queue.Ack(again, 1);
    EXPECT_EQ(queue.GetRto(), 20u);  // with a sample, retransmissions change nothing
}

TEST_F(PacketQueueTest, ClockSteppedBackGivesASampleOfZero)
{
    const int seq = queue.Enqueue(1, "x", 1);
    Service();
    // Moving the override time back 5000 ms puts the ack before the send; the negative elapsed
    // time counts as 0, which gives the 3 ms floor.
    SetClockOverrideTime(GetClockOverrideTime() - 5000);
    queue.Ack(seq, 1);
    EXPECT_EQ(queue.GetRto(), 3u);
}

// Resend times of one unacknowledged message: each try k is followed by
// min(rto << min(k - 1, 10), 5000) ms.
void ExpectBackOff(FakeOwner& owner, PacketQueue& queue, FrozenClock& clock, uint32_t rto, int tries)
{
    // The first Service sends try 1 and reports rto as the delay.
    const int seq = queue.Enqueue(2, "m", 1);
    int delay = 0;
    queue.Service(&delay);
    EXPECT_EQ(uint32_t(delay), rto);
    uint32_t wait = rto;
    for (int k = 2; k <= tries; ++k) {
        const size_t before = owner.sent.size();
        // One millisecond before the due time nothing is sent and the delay left is 1.
        clock.Advance(int(wait) - 1);
        queue.Service(&delay);
        EXPECT_EQ(owner.sent.size(), before) << "try " << k << " early";
        EXPECT_EQ(uint32_t(delay), 1u);
        clock.Advance(1);
        queue.Service(&delay);
        ASSERT_EQ(owner.sent.size(), before + 1) << "try " << k;
        EXPECT_EQ(owner.sent.back().seq, seq);
        EXPECT_EQ(owner.sent.back().tries, k);
        // Example with rto 300: after try 2 the wait is 600, and after try 6 it is 300 << 5 =
        // 9600, capped to 5000.
        const int shift = k - 1 < 10 ? k - 1 : 10;
        wait = std::min<uint32_t>(rto << shift, 5000);
        EXPECT_EQ(uint32_t(delay), wait) << "after try " << k;
    }
}

TEST_F(PacketQueueTest, BackOffDoublesUpToFiveSeconds)
{
    ExpectBackOff(owner, queue, clock, 300, 9);  // 300, 600, 1200, 2400, 4800, 5000, ...
}

TEST_F(PacketQueueTest, BackOffShiftStopsAtTheEleventhTry)
{
    Sample(0);  // rto 3
    ASSERT_EQ(queue.GetRto(), 3u);
    // 3 << 10 = 3072 stays under the 5000 cap, so from the eleventh try on the wait stops growing
    // at 3072.
    ExpectBackOff(owner, queue, clock, 3, 14);  // ..., 1536, 3072, 3072, 3072
}

TEST_F(PacketQueueTest, AckOfUnknownOrUnsentNumberChangesNothing)
{
    // Each Service here sends what is queued, so a and b both end up in flight while c waits.
    const int a = queue.Enqueue(1, "x", 1);
    Service();
    const int b = queue.Enqueue(1, "y", 1);  // queued, not sent
    Service();
    const int c = queue.Enqueue(1, "z", 1);
    ASSERT_EQ(queue.GetPacketsInFlight(), 2);
    ASSERT_EQ(queue.GetPacketsQueued(), 1);
    // Ack returns the number still in flight; a queued or unknown number leaves it at 2, and c
    // keeps 0 tries.
    EXPECT_EQ(queue.Ack(c, 1), 2);    // not sent yet
    EXPECT_EQ(queue.Ack(200, 1), 2);  // never used
    EXPECT_EQ(queue.GetPacketsQueued(), 1);
    EXPECT_EQ(queue.GetTries(c), 0);
    // Acking a drops the count to 1, and a second ack of the same number finds nothing to remove.
    EXPECT_EQ(queue.Ack(a, 1), 1);
    EXPECT_EQ(queue.Ack(a, 1), 1);  // twice is once
    EXPECT_EQ(queue.Ack(b, 1), 0);
}

TEST_F(PacketQueueTest, SequenceNumbersSkip255)
{
    std::vector<int> seen;
    // Each message is acknowledged before the next one, so no older message ever holds numbering
    // back.
    for (int i = 0; i < 300; ++i) {
        const int seq = queue.Enqueue(1, "x", 1);
        seen.push_back(seq);
        Service();
        queue.Ack(seq, 1);
    }
    // The number after 254 is 0: numbers run from 0 to 254 and wrap, and 255 is never used.
    EXPECT_EQ(seen[254], 254);
    EXPECT_EQ(seen[255], 0);
    for (int s : seen)
        EXPECT_LT(s, 255);
}

TEST_F(PacketQueueTest, MessageWaitsWhileOneSixtyFourOlderIsUnacknowledged)
{
    // stuck stays unacknowledged while 63 others are sent and acked, which carries numbering to
    // 63.
    const int stuck = queue.Enqueue(1, "old", 3);
    Service();
    for (int i = 1; i < 64; ++i) {
        const int seq = queue.Enqueue(1, "x", 1);
        Service();
        ASSERT_EQ(owner.sent.back().seq, seq);  // 63 looks at number 255, which no message has
        queue.Ack(seq, 1);
    }
    const int blocked = queue.Enqueue(1, "new", 3);
    ASSERT_EQ(blocked, 64);
    // Number 64 is 64 after stuck (0), so it waits: Service sends nothing and returns 0 room.
    EXPECT_EQ(Service(), 0);
    EXPECT_EQ(owner.sent.back().seq, 63);
    EXPECT_EQ(queue.GetPacketsQueued(), 1);
    // Acking stuck clears the way, and the next Service sends 64.
    queue.Ack(stuck, 3);
    Service();
    EXPECT_EQ(owner.sent.back().seq, 64);
}

TEST_F(PacketQueueTest, FullSocketKeepsAFirstTransmissionQueued)
{
    // From here on, every send reports a full socket.
    owner.result = [](int, int, int, int) { return int(PQ_SOCKET_FULL); };
    const int seq = queue.Enqueue(1, "x", 1);
    // The failed first send leaves the message queued with no try and no bytes counted, and
    // Service passes PQ_SOCKET_FULL back.
    EXPECT_EQ(Service(), PQ_SOCKET_FULL);
    EXPECT_EQ(queue.GetPacketsQueued(), 1);
    EXPECT_EQ(queue.GetPacketsInFlight(), 0);
    EXPECT_EQ(queue.GetTries(seq), 0);
    EXPECT_EQ(queue.GetBytesInFlight(), 0);
    owner.result = nullptr;
    // Once sends succeed the same message goes out, and the room is the usual 681 for one small
    // message.
    EXPECT_EQ(Service(), 681);
    EXPECT_EQ(queue.GetTries(seq), 1);
    EXPECT_EQ(queue.GetPacketsInFlight(), 1);
}

TEST_F(PacketQueueTest, FullSocketOnResendStillSchedulesTheNextTry)
{
    const int seq = queue.Enqueue(1, "x", 1);
    Service();
    // A resend that hits a full socket still counts as a try and doubles the wait to 600 ms, so it
    // is not retried sooner.
    owner.result = [](int, int, int, int) { return int(PQ_SOCKET_FULL); };
    clock.Advance(300);
    EXPECT_EQ(Service(), PQ_SOCKET_FULL);
    EXPECT_EQ(lastDelay, 600);
    EXPECT_EQ(queue.GetTries(seq), 2);
    owner.result = nullptr;
    clock.Advance(599);
    Service();
    EXPECT_EQ(queue.GetTries(seq), 2);
    clock.Advance(1);
    Service();
    EXPECT_EQ(queue.GetTries(seq), 3);
}

TEST_F(PacketQueueTest, SendAllNowIgnoresTheWindowAndSpacesResends)
{
    // Each 1200-byte message counts for more than a third of the window, so Service alone would
    // not send all three together.
    static const uint8_t big[1200] = {};
    for (int i = 0; i < 3; ++i)
        queue.Enqueue(1, big, sizeof big);  // three would never fit the window together
    queue.SendAllNow();
    ASSERT_EQ(owner.sent.size(), 3u);
    EXPECT_EQ(queue.GetPacketsInFlight(), 3);
    const int steps[] = {100, 50, 50};  // resends due 100, 150 and 200 ms later
    for (int i = 0; i < 3; ++i) {
        // Resend i is due 100 + 50 * i ms after the burst; one millisecond earlier nothing goes
        // out.
        clock.Advance(steps[i] - 1);
        Service();
        ASSERT_EQ(owner.sent.size(), size_t(3 + i));
        clock.Advance(1);
        Service();
        ASSERT_EQ(owner.sent.size(), size_t(4 + i));
        EXPECT_EQ(owner.sent.back().seq, i);
    }
}

TEST_F(PacketQueueTest, ProbeDroppedDuringSendAllNowReportsMtuFailureOnce)
{
    static const uint8_t zeros[100] = {};
    // The connection drops a probe it cannot send (as on EMSGSIZE).
    owner.result = [this](int type, int, int seq, int) {
        if (type == UDPTYPE_MTU_PROBE)
            queue.Ack(seq, 0);
        return type == UDPTYPE_MTU_PROBE ? 0 : 1;
    };
    const uint32_t t0 = clock.Now();
    queue.Enqueue(UDPTYPE_MTU_PROBE, zeros, sizeof zeros);
    queue.SendAllNow();
    clock.Advance(100);
    Service();
    ASSERT_EQ(owner.failures.size(), 1u);
    char expected[400];
    // The report carries the current time and the probe's send and enqueue times, which are both
    // t0 here.
    snprintf(expected, sizeof expected,
             "Warning: Network MTU discovery failed. Using compatibility mode. (i=0, len=100, type=250, sent=1, "
             "seq=0, curtime=%u, timesent=%u, timeadded=%u, resendctr=1)",
             t0 + 100, t0, t0);
    EXPECT_EQ(owner.failures[0], expected);

    queue.Enqueue(UDPTYPE_MTU_PROBE, zeros, sizeof zeros);
    queue.SendAllNow();
    clock.Advance(100);
    Service();
    EXPECT_EQ(owner.failures.size(), 1u);  // reported once per queue
}

TEST_F(PacketQueueTest, ResetKeepsNumberingAndRto)
{
    // rto becomes 80 from the 40 ms sample.
    Sample(40);
    queue.Enqueue(1, "x", 1);
    queue.Enqueue(1, "y", 1);
    Service();
    const int next = queue.GetNextSequence();
    // Reset clears the queued and in-flight messages and the smoothed time, but keeps rto and the
    // next sequence number.
    queue.Reset();
    EXPECT_EQ(queue.InFlight(), 0);
    EXPECT_EQ(queue.GetBytesInFlight(), 0);
    EXPECT_EQ(queue.GetSrtt8(), 0u);
    EXPECT_EQ(queue.GetRto(), 80u);
    EXPECT_EQ(queue.GetNextSequence(), next);
    const size_t sent = owner.sent.size();
    // Ten seconds is past the 5000 ms back-off cap, so any surviving message would have been
    // resent.
    clock.Advance(10000);
    Service();
    EXPECT_EQ(owner.sent.size(), sent);  // nothing left to resend
}

TEST_F(PacketQueueTest, LossEstimateComesFromDecayingCounters)
{
    // Four messages, each sent three times and acknowledged once.
    for (int m = 0; m < 4; ++m) {
        const int rto = int(queue.GetRto());  // doubles after each: no clean sample yet
        const int seq = queue.Enqueue(1, "x", 1);
        Service();
        // Try 2 goes out after rto, and try 3 after twice rto more, following the back-off rule.
        clock.Advance(rto);
        Service();
        clock.Advance(2 * rto);
        Service();
        ASSERT_EQ(queue.GetTries(seq), 3);
        queue.Ack(seq, 1);
    }
    // Recomputes the expected counters. Each event does c = c - c / 256 + 256, a count kept in
    // 1/256 units that lets old events decay, for 12 sends and 4 acks.
    int64_t sends = 0, acks = 0;
    for (int i = 0; i < 12; ++i)
        sends = sends - (sends >> 8) + 256;
    for (int i = 0; i < 4; ++i)
        acks = acks - (acks >> 8) + 256;
    // Loss is the difference of the two counters in whole units, and per mille divides it by the
    // whole sends.
    const int64_t lost = (sends >> 8) - (acks >> 8);
    PacketQueueStats s;
    queue.GetStats(&s);
    EXPECT_EQ(s.lostPackets, double(lost));
    EXPECT_EQ(s.lossPerMille, double(lost * 1000 / (sends >> 8)));
    // Eight of the twelve sends went unacknowledged, so the decayed estimate still stays above 5.
    EXPECT_GT(s.lostPackets, 5.0);
}

} // namespace
