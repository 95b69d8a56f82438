// Sending: queueing and merging of object messages, packet building,
// keep-alive, the timer, statistics, options and traffic recording.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "wgafnet_test_util.h"

namespace {

class SendTest : public ClientFixture {
protected:
    // Each test starts from a logged-in client whose login traffic has been drained and whose sent
    // record is empty, so counts and packets checked in a test come only from what that test does.
    SendTest() { LoginTo(client, LoginState::LoggedIn); client.Drain(); client.sent.clear(); }

    // Items of everything sent from now on.
    std::vector<ClientItem> SentItems()
    {
        // The items of every packet Drain returns are appended in packet order, so the order here
        // is the order they went out, however the items were split over packets.
        std::vector<ClientItem> all;
        for (const Bytes& p : client.Drain())
            for (ClientItem& i : ParseClientPacket(p))
                all.push_back(i);
        return all;
    }

    // Base class members are built before this one, so the fixture's loop and events already exist
    // when the client is constructed with their addresses.
    ScriptedClient client{&loop, &events};
};

TEST_F(SendTest, ItemLayoutsReadBackOnTheServerSide)
{
    EventBuf state, event, request;
    FillBits(state, 90, 3);
    FillBits(event, 17, 5);
    FillPayload(request, {1, 2, 3});
    // Node 9 is passed to every object message, but the items compared below carry only the two
    // numeric fields and the payload; for an add these are the id (1000) and the type (65000).
    client.SendObjectAdd(9, 1000, 65000, &state);
    client.SendObjectUpdate(9, 1001, &state);
    client.SendObjectRemove(9, 1002);
    // 0xC0000000 has the top bits set, so reading it back equal through the uint32_t field a shows
    // the full 32 bits survive the round trip.
    client.SendGameEvent(0, &event, 0xC0000000);
    client.SendServerRequest(48, &request);
    // A request with no payload: its item is checked below for an absent or empty payload.
    client.SendServerRequest(200, nullptr);
    EXPECT_EQ(client.requestSends, 6 + 2);  // two during the login

    std::vector<ClientItem> items = SentItems();
    ASSERT_EQ(items.size(), 6u);
    // Expected values per item in send order; b is 0 for every kind but ObjectAdd, and a null
    // payload means none is expected.
    struct Expect {
        int type;
        uint32_t a, b;
        const EncodeBuffer* payload;
    } const expected[] = {
        {PacketItemType::ObjectAdd, 1000, 65000, &state},  {PacketItemType::ObjectUpdate, 1001, 0, &state},
        {PacketItemType::ObjectRemove, 1002, 0, nullptr},  {PacketItemType::GameEvent, 0xC0000000, 0, &event},
        {PacketItemType::ServerMessage, 48, 0, &request}, {PacketItemType::ServerMessage, 200, 0, nullptr},
    };
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].type, expected[i].type);
        EXPECT_EQ(items[i].a, expected[i].a);
        EXPECT_EQ(items[i].b, expected[i].b);
        // With no expected payload, the item may carry no payload at all or an empty one; both
        // pass.
        if (expected[i].payload) {
            EXPECT_EQ(BitString(*items[i].payload), BitString(*expected[i].payload));
        } else if (items[i].payload) {
            EXPECT_EQ(items[i].payload->GetBitLength(), 0);
        }
    }
}

TEST_F(SendTest, ManySmallItemsShareOnePacketEndedByEndOfPacket)
{
    // Twenty removes of ids 1 to 20 are small enough to fit together in one packet at the default
    // room.
    for (int i = 1; i <= 20; ++i)
        client.SendObjectRemove(0, uint32_t(i));
    EXPECT_EQ(client.Offer(), 1);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].type, kDatagramPacket);
    BytesReader in(client.sent[0].data);
    ClientItem item;
    int count = 0;
    // ReadClientItem returns kItemRead for each item it decodes; the loop stops on the first that
    // is not, which leaves item holding the EndOfPacket marker checked below.
    while (ReadClientItem(in, &item) == kItemRead)
        ++count;
    EXPECT_EQ(count, 20);
    EXPECT_EQ(item.type, PacketItemType::EndOfPacket);
    EXPECT_EQ(client.GetQueueLength(), 0);
}

TEST_F(SendTest, AddThenRemoveBeforeSendingSendsNothing)
{
    EventBuf state;
    FillBits(state, 8);
    // The remove finds the unsent add and update for id 5 and drops them instead of queueing
    // itself, so add, update and remove cancel out and nothing goes out.
    client.SendObjectAdd(1, 5, 2, &state);
    client.SendObjectUpdate(1, 5, &state);
    client.SendObjectRemove(1, 5);
    EXPECT_EQ(client.GetQueueLength(), 0);
    EXPECT_TRUE(SentItems().empty());
}

TEST_F(SendTest, RepeatedUpdatesLeaveOneWithTheLastStateAfterEverythingOlder)
{
    EventBuf s1, s2, s3;
    FillBits(s1, 10, 1);
    FillBits(s2, 20, 2);
    FillBits(s3, 30, 3);
    // Trace: update 7 (s1) is queued, remove 8 follows, update 7 (s2) replaces the first update
    // and goes behind the remove, update 7 (s3) replaces that one; the queue is remove 8, update 7
    // with s3, length 2.
    client.SendObjectUpdate(1, 7, &s1);
    client.SendObjectRemove(1, 8);
    client.SendObjectUpdate(1, 7, &s2);
    client.SendObjectUpdate(1, 7, &s3);
    EXPECT_EQ(client.GetQueueLength(), 2);
    std::vector<ClientItem> items = SentItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, PacketItemType::ObjectRemove);
    EXPECT_EQ(items[1].type, PacketItemType::ObjectUpdate);
    // The surviving update carries only the last state, s3.
    EXPECT_EQ(BitString(*items[1].payload), BitString(s3));
}

TEST_F(SendTest, RemoveDropsQueuedUpdatesAndRefusesDuplicates)
{
    EventBuf state;
    FillBits(state, 8);
    // The queued update for id 7 is dropped when the remove for id 7 arrives.
    client.SendObjectUpdate(1, 7, &state);
    client.SendObjectRemove(1, 7);
    client.SendObjectRemove(2, 7);  // the node is not compared
    // The second remove for id 7 is only logged and not queued, so one remove item goes out.
    EXPECT_TRUE(log.Contains("ack!  not sending duplicate remove for obj 7\n"));
    std::vector<ClientItem> items = SentItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, PacketItemType::ObjectRemove);
}

TEST_F(SendTest, SuspiciousOrdersAreLoggedButQueued)
{
    EventBuf state;
    FillBits(state, 8);
    // Remove, update and add of id 3 are each queued despite the odd order; only log lines mark
    // them.
    client.SendObjectRemove(1, 3);
    client.SendObjectUpdate(1, 3, &state);
    EXPECT_TRUE(log.Contains("ack!  update after remove for id 3?\n"));
    // The add logs two lines because both an update and a remove for id 3 are already queued ahead
    // of it, and the queue ends with all three.
    client.SendObjectAdd(1, 3, 1, &state);
    EXPECT_TRUE(log.Contains("ack!  add after update for same object id 3?\n"));
    EXPECT_TRUE(log.Contains("ack!  add after remove for same object id 3?\n"));
    EXPECT_EQ(client.GetQueueLength(), 3);
}

TEST_F(SendTest, DuplicateAddIsAFaultOfTheCaller)
{
    EventBuf state;
    FillBits(state, 8);
    // The first add is queued normally; only the second, with the same id and type, reaches the
    // failing assertion.
    client.SendObjectAdd(1, 3, 1, &state);
    // The report goes to standard output before the assertion stops the
    // client; death tests read standard error.
    EXPECT_DEATH((dup2(2, 1), client.SendObjectAdd(1, 3, 1, &state)),
                 "ack!  not sending duplicate add id 3 type 1\n\nAssertion failed!\nwgafnet/clientif:326\n"
                 "Expression: 0\n");
}

TEST_F(SendTest, NothingIsQueuedWhileDisconnected)
{
    // After Disconnect every send kind returns without queueing anything.
    client.Disconnect();
    EventBuf state;
    FillBits(state, 8);
    client.SendObjectAdd(1, 3, 1, &state);
    client.SendObjectUpdate(1, 3, &state);
    client.SendObjectRemove(1, 4);
    client.SendGameEvent(0, &state, 1);
    client.SendServerRequest(3, nullptr);
    EXPECT_EQ(client.GetQueueLength(), 0);
}

TEST_F(SendTest, KeepAliveAfterMoreThanTwoSecondsOfSilence)
{
    client.sent.clear();
    // Exactly 2000 ms of silence sends nothing; the keep-alive needs more than 2000, so it goes
    // out at 2001.
    clock.Advance(2000);
    EXPECT_EQ(client.Offer(), 0);
    EXPECT_TRUE(client.sent.empty());
    clock.Advance(1);
    EXPECT_EQ(client.Offer(), 1);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].type, kDatagramPacket);
    // The keep-alive is an empty datagram.
    EXPECT_TRUE(client.sent[0].data.empty());
    EXPECT_EQ(client.Offer(), 0);  // the keep-alive itself is traffic

    // The arrival of a packet resets the silence too: 1900 ms after the keep-alive a packet
    // arrives, and 1900 ms after that the silence counted from the arrival is still below the
    // limit, though 3800 ms passed since the keep-alive.
    clock.Advance(1900);
    client.ReceivePacket(ServerPacket([](EncodeBuffer&) {}));  // so is received data
    clock.Advance(1900);
    EXPECT_EQ(client.Offer(), 0);
}

TEST_F(SendTest, TooLittleRoomBuildsNothing)
{
    client.SendObjectRemove(1, 1);
    // 5000 ms of silence would call for a keep-alive, yet without room no packet is built at all.
    clock.Advance(5000);
    // Callers of FillPacket set 8 bytes of room aside (see room - 8 in the fragment tests), so 8
    // bytes leave no budget; a negative room is refused the same way.
    EXPECT_EQ(client.Offer(8), 0);
    EXPECT_EQ(client.Offer(-3), 0);
    EXPECT_TRUE(client.sent.empty());
    EXPECT_EQ(client.GetQueueLength(), 1);
}

TEST_F(SendTest, AnItemThatDoesNotFitAndFindsLittleRoomWaits)
{
    EventBuf big;
    // 160 bits of payload make the item larger than the 15-byte budget of the next offer.
    FillBits(big, 20 * 8);
    client.SendObjectUpdate(0, 1, &big);
    // 23 bytes of room leave 15 of budget: 120 bits, below the 128 a piece needs.
    EXPECT_EQ(client.Offer(23), 0);
    EXPECT_TRUE(client.sent.empty());
    EXPECT_EQ(client.GetQueueLength(), 1);
    // The item is not cut into pieces either: the fragment sender stays idle and the item waits
    // whole in the queue.
    EXPECT_FALSE(client.GetFragmentSender().InProgress());
    // At the default room the same item goes out whole and uncut.
    std::vector<ClientItem> items = SentItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(BitString(*items[0].payload), BitString(big));
}

TEST_F(SendTest, TimerAsksTheConnectionForRoomOnlyWhileItIsOpen)
{
    const struct {
        int state;
        bool asks;
    } cases[] = {{UDPXcvr::STATE_NEW, false},       {UDPXcvr::STATE_REQUEST_SENT, true},
                 {UDPXcvr::STATE_DISCOVERY, true},  {UDPXcvr::STATE_ESTABLISHED, true},
                 {UDPXcvr::STATE_CLOSED, false}};
    // Before the connection opens (NEW) and after it closes (CLOSED) the timer asks for no room;
    // every other state asks once, and every case reschedules the timer.
    for (const auto& k : cases) {
        // state is set directly on the scripted client to drive OnTimer through each connection
        // state.
        client.state = k.state;
        client.requestSends = 0;
        client.OnTimer(0);
        EXPECT_EQ(client.requestSends, k.asks ? 1 : 0) << k.state;
        EXPECT_TRUE(client.IsScheduled());
    }
}

TEST_F(SendTest, TimerFiresEveryQuarterSecondFromTheLoop)
{
    client.state = UDPXcvr::STATE_ESTABLISHED;
    client.requestSends = 0;
    // Each step moves the clock one timer period and runs the due timers, so four periods give
    // four requests for room.
    for (int i = 0; i < 4; ++i) {
        clock.Advance(WGAFClientInst::kTimerMs);
        loop.RunTimers();
    }
    EXPECT_EQ(client.requestSends, 4);
}

TEST_F(SendTest, KeepAliveGoesOutAfterTheGameClockWraps)
{
    client.state = UDPXcvr::STATE_ESTABLISHED;
    // Walk the game clock to 1 s before it wraps to 0, with the loop seeing
    // it on the way as the per-frame poll does; each step ends with a
    // keep-alive, the last one just before the wrap.
    const uint32_t nearWrap = uint32_t(-1000);
    while (clock.Now() != nearWrap) {
        // Each jump is capped at 2^30 ms and the last one lands exactly on nearWrap, since the
        // jump is the smaller of the remaining distance and the cap.
        clock.Advance(int(std::min(nearWrap - clock.Now(), uint32_t(1) << 30)));
        loop.RunTimers();
        client.sent.clear();
        ASSERT_EQ(client.Offer(), 1);
    }
    client.sent.clear();
    client.requestSends = 0;
    // Every timer asks the connection for room, which it offers at once.
    for (int i = 0; i < 12; ++i) {
        clock.Advance(WGAFClientInst::kTimerMs);
        // Offer is called only when this timer asked for room, as the connection would do.
        const int asked = client.requestSends;
        loop.RunTimers();
        if (client.requestSends > asked)
            client.Offer();
    }
    EXPECT_LT(clock.Now(), nearWrap);  // wrapped
    EXPECT_EQ(client.requestSends, 12);
    // One keep-alive, on the first offer more than 2 s after the last traffic.
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].type, kDatagramPacket);
    EXPECT_TRUE(client.sent[0].data.empty());
}

TEST_F(SendTest, StatisticsComeFromTheConnection)
{
    client.stats.rtt = 12.345f;
    client.stats.rttDeviation = 1.27f;
    client.stats.sendRate = 6000;
    client.stats.receiveRate = 1200;
    client.stats.bytesSent = 0x100000005ull;
    client.stats.bytesReceived = 44;
    client.stats.lossPercent = 0.5f;
    client.stats.datagramLimit = 1468;
    client.stats.largestReceived = 900;
    client.stats.lostPackets = 6;
    for (int i = 0; i < 3; ++i)
        client.SendObjectRemove(0, uint32_t(i + 1));
    // Worked values: kind 4 gives 5, the low 32 bits of 0x100000005; kinds 6 and 7 are rtt 12.345
    // and deviation 1.27 times ten, cut to 123 and 12; kind 8 is loss 0.5 times a thousand, 500;
    // kind 11 is 3, the removes queued above; kinds 13 and 0 give 0.
    const int expected[][2] = {{2, 6000}, {3, 1200}, {4, 5},    {5, 44},  {6, 123}, {7, 12},
                               {8, 500},  {9, 1468}, {10, 900}, {11, 3},  {12, 6},  {13, 0}, {0, 0}};
    for (const auto& e : expected)
        EXPECT_EQ(client.GetStats(e[0]), e[1]) << e[0];
    // Kind 1 returns 0; the summary lines checked next show rtt to two places (12.35) and the
    // rates 6000 and 1200 as 100 and 20.
    EXPECT_EQ(client.GetStats(1), 0);
    EXPECT_TRUE(log.Contains("ping: 12.35 +/- 1.27 ms\n"));
    EXPECT_TRUE(log.Contains("bps out/in: 100/20\n"));
}

TEST_F(SendTest, OptionsGoToTheConnection)
{
    client.controls.clear();
    // Each SetOption returns 1 and records its option number in the connection's control list in
    // call order; the values are not part of that record.
    EXPECT_EQ(client.SetOption(8, 576), 1);
    EXPECT_EQ(client.SetOption(9, 0), 1);
    EXPECT_EQ(client.controls, (std::vector<int>{8, 9}));
}

// ---- recording ----

class RecordingTest : public SendTest {
protected:
    // tmpfile gives an anonymous file that is removed when closed, which the destructor does.
    RecordingTest() { client.recordFile = tmpfile(); }
    ~RecordingTest() override { fclose(client.recordFile); }

    // Flushes pending writes, then rereads the whole file from the start, so every call returns
    // everything recorded so far.
    std::vector<uint8_t> Recorded()
    {
        fflush(client.recordFile);
        rewind(client.recordFile);
        std::vector<uint8_t> all;
        int c;
        while ((c = fgetc(client.recordFile)) != EOF)
            all.push_back(uint8_t(c));
        return all;
    }
    // Each word is written as four bytes, low byte first: 1 becomes 01 00 00 00, the layout the
    // recording is compared in.
    static Bytes Words(std::initializer_list<uint32_t> words)
    {
        Bytes out;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(w >> (8 * i)));
        return out;
    }
};

TEST_F(RecordingTest, SentObjectMessagesAreRecordedEvenWhenDisconnected)
{
    // Entries are stamped with the game clock's time, read once before any send.
    const uint32_t now = uint32_t(GetCurrentGameClock()->GetTime());
    // Disconnected, the sends queue nothing, yet every object message is still written to the
    // recording.
    client.Disconnect();
    EventBuf state;
    FillPayload(state, {0, 0, 0});  // three one-bit code words: 3 bits, one byte
    client.SendObjectAdd(5, 6, 7, &state);
    client.SendObjectRemove(5, 6);
    client.SendObjectUpdate(5, 6, &state);
    client.SendGameEvent(0, &state, 1);  // sent game events are not recorded
    ASSERT_EQ(BufferBytes(state), Bytes{0});
    // A sent entry is word 2, the time, the kind (1 add, 2 remove, 3 update), node 5 and id 6; the
    // add adds type 7; add and update end with the payload length 3 in bits and then its one byte.
    Bytes expected = Cat({Words({2, now, 1, 5, 6, 7, 3}), Bytes{0}, Words({2, now, 2, 5, 6}),
                          Words({2, now, 3, 5, 6, 3}), Bytes{0}});
    EXPECT_EQ(Recorded(), expected);
}

TEST_F(RecordingTest, ReceivedItemsAreRecordedWithTheirPayloads)
{
    const uint32_t now = uint32_t(GetCurrentGameClock()->GetTime());
    EventBuf state;
    FillBits(state, 16, 9);  // whole bytes: a received payload's last byte carries no stray bits
    client.ReceivePacket(ServerPacket([&](EncodeBuffer& b) {
        WriteServerObjectUpdateItem(b, 2, 3, &state);
        WriteServerGameEventItem(b, 4, &state);
        WriteServerObjectAddItem(b, 2, 3, 8, &state);
        WriteServerObjectRemoveItem(b, 2, 3);
        WriteUserRemoveItem(b, 2);  // user items are not recorded
    }));
    const Bytes s = BufferBytes(state);
    // A received entry starts with word 1; kinds here are 3 update, 0 game event, 1 add and 2
    // remove, and each payload length 16 (bits) is followed by the two bytes of s.
    Bytes expected = Cat({Words({1, now, 3, 2, 3, 16}), s, Words({1, now, 0, 4, 16}), s,
                          Words({1, now, 1, 2, 3, 8, 16}), s, Words({1, now, 2, 2, 3})});
    EXPECT_EQ(Recorded(), expected);
}

}  // namespace
