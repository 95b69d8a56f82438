// Receiving: every server item kind reaches the EventIF with its fields,
// bad items are logged and skipped, closes and control values.
#include <unistd.h>

#include "wgafnet_test_util.h"

namespace {

class ReceiveTest : public ClientFixture {
protected:
    ScriptedClient client{&loop, &events};
};

// One server item of each kind, with the call it must produce.
struct ItemCase {
    const char* name;
    // Writes one item of the kind into the packet buffer, using the shared payload when the kind
    // has one.
    std::function<void(EncodeBuffer&, const EncodeBuffer&)> write;
    // Name of the recording call expected; a server message is reported as ServerNotify.
    const char* call;
    // Expected numeric fields of the call; fields the kind does not have stay 0.
    uint32_t a, b, c;
    bool payload;
};

TEST_F(ReceiveTest, EveryItemKindReachesTheReceiverWithItsFields)
{
    const ItemCase cases[] = {
        {"GameEvent", [](EncodeBuffer& o, const EncodeBuffer& p) { WriteServerGameEventItem(o, 513, &p); },
         "GameEvent", 513, 0, 0, true},
        {"ObjectAdd", [](EncodeBuffer& o, const EncodeBuffer& p) { WriteServerObjectAddItem(o, 3, 40000, 77, &p); },
         "ObjectAdd", 3, 40000, 77, true},
        {"ObjectRemove", [](EncodeBuffer& o, const EncodeBuffer&) { WriteServerObjectRemoveItem(o, 65535, 9); },
         "ObjectRemove", 65535, 9, 0, false},
        {"ObjectUpdate", [](EncodeBuffer& o, const EncodeBuffer& p) { WriteServerObjectUpdateItem(o, 4, 5, &p); },
         "ObjectUpdate", 4, 5, 0, true},
        {"UserAdd", [](EncodeBuffer& o, const EncodeBuffer& p) { WriteUserAddItem(o, 12, 0xDEADBEEF, &p); },
         "UserAdd", 12, 0xDEADBEEF, 0, true},
        {"UserRemove", [](EncodeBuffer& o, const EncodeBuffer&) { WriteUserRemoveItem(o, 12); }, "UserRemove", 12, 0,
         0, false},
        {"UserUpdate", [](EncodeBuffer& o, const EncodeBuffer& p) { WriteUserUpdateItem(o, 300, &p); }, "UserUpdate",
         300, 0, 0, true},
        {"ServerMessage", [](EncodeBuffer& o, const EncodeBuffer& p) { WriteServerMessageItem(o, 42, &p); },
         "ServerNotify", 42, 0, 0, true},
    };
    // 37 bits is not a whole number of bytes, so the check also covers a payload that ends
    // mid-byte.
    EventBuf payload;
    FillBits(payload, 37);
    for (const ItemCase& k : cases) {
        SCOPED_TRACE(k.name);
        events.calls.clear();
        client.ReceivePacket(ServerPacket([&](EncodeBuffer& b) { k.write(b, payload); }));
        ASSERT_EQ(events.calls.size(), 1u);
        const RecordingEvents::Call& got = events.calls[0];
        EXPECT_EQ(got.what, k.call);
        EXPECT_EQ(got.a, k.a);
        EXPECT_EQ(got.b, k.b);
        EXPECT_EQ(got.c, k.c);
        if (k.payload) {
            EXPECT_EQ(got.bits, 37);
            EXPECT_EQ(got.bitString, BitString(payload));
        } else {
            // Items without a payload report -1 bits, which keeps them apart from an empty payload
            // of 0 bits.
            EXPECT_EQ(got.bits, -1);
        }
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ReceiveTest, ItemsFollowEachOtherUntilEndOfPacket)
{
    EventBuf empty;
    empty.EndWrite();
    client.ReceivePacket(ServerPacket([&](EncodeBuffer& b) {
        WriteServerObjectRemoveItem(b, 1, 2);
        WriteServerGameEventItem(b, 7, &empty);  // empty payload: the next field follows directly
        WriteUserRemoveItem(b, 3);
        WriteEndOfPacketItem(b);
        WriteUserRemoveItem(b, 4);  // after EndOfPacket: never read
    }));
    // Only the three items before EndOfPacket are delivered.
    ASSERT_EQ(events.calls.size(), 3u);
    EXPECT_EQ(events.calls[1].what, "GameEvent");
    EXPECT_EQ(events.calls[1].bits, 0);
    EXPECT_EQ(events.calls[2].what, "UserRemove");
    EXPECT_EQ(events.calls[2].a, 3u);

    events.calls.clear();
    // A packet opening with EndOfPacket delivers nothing, so the item behind it is dropped.
    client.ReceivePacket(ServerPacket([&](EncodeBuffer& b) {
        WriteEndOfPacketItem(b);
        WriteUserRemoveItem(b, 4);
    }, false));
    EXPECT_TRUE(events.calls.empty());
}

TEST_F(ReceiveTest, ReceivedDataRefreshesTheKeepAliveClock)
{
    // Activity time follows the engine clock even for a packet with no items.
    clock.Advance(1500);
    client.ReceivePacket(ServerPacket([](EncodeBuffer&) {}));
    EXPECT_EQ(client.GetLastActivity(), GetEngineTimeMs());
}

TEST_F(ReceiveTest, UnknownItemTypeIsLoggedAsSignedAndReadingGoesOn)
{
    client.ReceivePacket(ServerPacket([](EncodeBuffer& b) {
        // 200 does not fit a signed byte, so the log shows 200 - 256 = -56; the following item is
        // still read and delivered.
        b.PutUInt8(200, EncodeContext::EVENT);
        WriteUserRemoveItem(b, 5);
    }));
    EXPECT_TRUE(log.Contains("weird: unknown type(-56) inside packet\n"));
    ASSERT_EQ(events.calls.size(), 1u);
    EXPECT_EQ(events.calls[0].what, "UserRemove");
}

// Items cut off inside their payload: logged, not delivered, rest skipped.
TEST_F(ReceiveTest, TruncatedPayloadsAreLoggedAndNotDelivered)
{
    struct Cut {
        std::function<void(EncodeBuffer&, const EncodeBuffer&)> write;
        const char* line;
    };
    const Cut cuts[] = {
        {[](EncodeBuffer& o, const EncodeBuffer& p) { WriteServerGameEventItem(o, 1, &p); }, "weird: truncated game event\n"},
        {[](EncodeBuffer& o, const EncodeBuffer& p) { WriteServerObjectAddItem(o, 1, 2, 3, &p); }, "weird: truncated ObjectAdd\n"},
        {[](EncodeBuffer& o, const EncodeBuffer& p) { WriteServerObjectUpdateItem(o, 1, 2, &p); }, "weird: truncated ObjectUpdate\n"},
        {[](EncodeBuffer& o, const EncodeBuffer& p) { WriteUserAddItem(o, 1, 2, &p); }, "weird: truncated UserAdd\n"},
        {[](EncodeBuffer& o, const EncodeBuffer& p) { WriteUserUpdateItem(o, 1, &p); }, "weird: truncated UserUpdate\n"},
        {[](EncodeBuffer& o, const EncodeBuffer& p) { WriteServerMessageItem(o, 8, &p); }, "weird: truncated server message\n"},
    };
    // 400 bits make the 50-byte payload named in the encbuf message; cutting 30 bytes off the
    // packet leaves it short.
    EventBuf payload;
    FillBits(payload, 400);
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.line);
        events.calls.clear();
        log.lines.clear();
        Bytes packet = ServerPacket([&](EncodeBuffer& b) { cut.write(b, payload); });
        packet.resize(packet.size() - 30);
        // The encoding buffer reports the short read on standard output, so that output is
        // captured and checked.
        testing::internal::CaptureStdout();
        client.ReceivePacket(packet);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("encbuf: tried to get a 50-byte packet"), std::string::npos) << out;
        EXPECT_TRUE(events.calls.empty());
        EXPECT_TRUE(log.Contains(cut.line));
    }
}

TEST_F(ReceiveTest, ItemsWithoutPayloadCutBeforeTheirFieldsAreNotDelivered)
{
    // Kinds with fixed fields and no payload.
    for (int type : {int(PacketItemType::ObjectRemove), int(PacketItemType::UserRemove)}) {
        events.calls.clear();
        EventBuf b;
        b.PutUInt8(uint32_t(type), EncodeContext::EVENT);
        b.EndWrite();
        // A rebuilt packet has an exact bit length: the type is its last field.
        PacketHandle exact = NewPacketHandle(b.GetLength() + 1);
        exact->Copy(b);
        // ProcessPacket is called directly, skipping the datagram path that ReceivePacket takes.
        client.ProcessPacket(exact.Get());
        EXPECT_TRUE(events.calls.empty()) << type;
    }
    EXPECT_TRUE(log.Contains("weird: truncated ObjectRemove\n"));
    EXPECT_TRUE(log.Contains("weird: truncated UserRemove\n"));
}

TEST_F(ReceiveTest, ServerCloseWithoutDataNotifiesConnectionClosed)
{
    LoginTo(client, LoginState::LoggedIn);
    events.calls.clear();
    client.Receive(kDatagramClose, Bytes());
    // A server close moves a logged-in client straight to Disconnected, notifies type 4 with the
    // text, counts one close and logs the same line.
    EXPECT_EQ(client.GetLoginState(), LoginState::Disconnected);
    ASSERT_EQ(events.NotifyTypes(), std::vector<int>{4});
    EXPECT_EQ(NotifyText(events.calls[0], true), "Connection closed by server\n");
    EXPECT_EQ(client.closes, 1);
    EXPECT_TRUE(log.Contains("Connection closed by server\n"));
}

TEST_F(ReceiveTest, ServerCloseWithDataPassesTheBytesAsTheyAre)
{
    LoginTo(client, LoginState::LoggedIn);
    events.calls.clear();
    const Bytes data{0x12, 0x34, 0x56};
    client.Receive(kDatagramClose, data);
    ASSERT_EQ(events.NotifyTypes(), std::vector<int>{4});
    // Close data is passed on unchanged with its length in bits: 3 bytes make 24.
    EXPECT_EQ(events.calls[0].data, data);
    EXPECT_EQ(events.calls[0].bits, 24);
}

TEST_F(ReceiveTest, OtherDatagramTypesAreIgnored)
{
    // Type 7 is neither close nor packet, and an empty packet datagram holds no items; neither
    // produces a call or a log line.
    client.Receive(7, Bytes{1, 2, 3});
    client.Receive(kDatagramPacket, Bytes());
    EXPECT_TRUE(events.calls.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ReceiveTest, ControlValuesReachTheReceiver)
{
    client.stats.rtt = 41.9f;
    uint64_t serverTime = 0x1234567890ull;
    // Code 2 takes a 64-bit server time: SyncTime gets its low 32 bits, 0x34567890, and the
    // round-trip time cut to an integer, 41.9 to 41.
    EXPECT_EQ(client.ControlValue(2, &serverTime), 1);
    char text[] = "MTU discovery gave up";
    // Code 3 hands the text to the receiver as it is and returns 0.
    EXPECT_EQ(client.ControlValue(3, text), 0);
    uint64_t toSend = 99;
    // Code 1 is not answered by the client: it returns 0 and leaves the value untouched.
    EXPECT_EQ(client.ControlValue(1, &toSend), 0);
    EXPECT_EQ(toSend, 99u);
    ASSERT_EQ(events.calls.size(), 2u);
    EXPECT_EQ(events.calls[0].what, "SyncTime");
    EXPECT_EQ(events.calls[0].a, 0x34567890u);
    EXPECT_EQ(events.calls[0].b, 41u);
    EXPECT_EQ(events.calls[1].text, text);
}

TEST_F(ReceiveTest, SmallQueriesAndPassThroughs)
{
    EXPECT_EQ(client.LocalWrite("abc", 3), 77);
    // A bad packet is logged with its length and error code and returns 0; neither this nor
    // OnAllAcknowledged makes the client connected.
    EXPECT_EQ(client.OnBadPacket(client.Ref(), 12, 3), 0);
    EXPECT_TRUE(log.Contains("bad packet: len 12, err 3\n"));
    EXPECT_EQ(client.OnAllAcknowledged(client.Ref()), 1);
    EXPECT_FALSE(client.IsConnected());
}

TEST(ClientDeathTest, UnsupportedSendStops)
{
    EventLoop loop;
    RecordingEvents events;
    // The death-test statement runs in a child process, so the dup2 there redirects only the
    // child's standard output.
    WGAFClientInst client(&loop, &events, false);
    // The assertion report goes to standard output; death tests read
    // standard error.
    EXPECT_DEATH((dup2(2, 1), client.SendUnsupported()), "\nAssertion failed!\nwgafnet/clientif:432\nExpression: 0\n");
}

}  // namespace
