// The game-event frame and the process-wide sender.
#include <string>
#include <vector>

#include "nq/encode/huffman_tables.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/wgafnet/networkif.h"

namespace {

// Keeps a copy of every event it is handed, as the client engine does.
class RecordingSender : public EventBaseClient {
public:
    // One record per call: the frame bytes, the number of bits used in the last byte, the target
    // and the flag passed with the event.
    struct Sent {
        std::vector<uint8_t> bytes;
        int lastBits;
        uint32_t target;
        int senderNode;
    };
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int flag) override
    {
        Sent s;
        // The bytes are copied out during the call so they can be decoded after the GameEvent that
        // built them has gone.
        s.bytes.assign(event->GetData(), event->GetData() + event->GetLength());
        s.lastBits = event->GetLastBits();
        s.target = target;
        s.senderNode = flag;
        sent.push_back(s);
    }
    void LocalGameEvent(int, EncodeBuffer*) override {}
    std::vector<Sent> sent;
};

class GameEventTest : public ::testing::Test {
protected:
    // Fields are written and read in numbered contexts, so the tables are installed before each
    // test.
    void SetUp() override { InstallHuffmanContextTables(); }
    // The sender is process-wide; clearing it keeps it from pointing at this fixture's member once
    // the test ends.
    void TearDown() override { SetEventBaseClient(nullptr); }
    RecordingSender sender;
};

TEST_F(GameEventTest, WithoutSenderNothingIsBuiltOrSent)
{
    SetEventBaseClient(nullptr);
    GameEvent ev(kGameEventObjectDestroyed);
    // With no sender a GameEvent opens nothing: there is no buffer, puts are dropped, and Send
    // reports 0.
    EXPECT_FALSE(ev.IsOpen());
    EXPECT_EQ(ev.Buffer(), nullptr);
    ev.PutNode(3);
    ev.PutPosition({1, 2, 3});
    EXPECT_EQ(ev.Send(kEventTargetServer, 0), 0);
}

TEST_F(GameEventTest, FieldsReadBackInTheirContexts)
{
    SetEventBaseClient(&sender);
    {
        GameEvent ev(kGameEventObjectDestroyed);
        ASSERT_TRUE(ev.IsOpen());
        ev.PutNode(0x1234);
        ev.PutObjectId(0x8005);
        ev.PutTypeId(77);
        ev.PutTime(123456789u);
        ev.PutPosition({1.5f, -2.0f, 3.25f});
        ev.PutOrientation({0.0f, 0.0f, 0.6f, 0.8f});
        ev.PutVelocity({7, 8, 9});
        ev.PutAngVelocity({0.5f, 0, 0});
        ev.PutNumber(0xdeadbeef);
        // The first Send answers 1 and hands the frame over; a second Send on the same event
        // answers 0 and records nothing.
        EXPECT_EQ(ev.Send(kEventTargetServerAndLocal, 4), 1);
        EXPECT_EQ(ev.Send(kEventTargetServerAndLocal, 4), 0);  // once only
    }
    ASSERT_EQ(sender.sent.size(), 1u);
    const RecordingSender::Sent& s = sender.sent[0];
    EXPECT_EQ(s.target, kEventTargetServerAndLocal);
    EXPECT_EQ(s.senderNode, 4);

    std::vector<uint8_t> bytes = s.bytes;
    // The frame opens with the event kind in context 2, followed by every field in the order it
    // was put, each read back in its own context.
    EncodeBuffer in;
    in.SetData(bytes.data(), static_cast<int>(bytes.size()));
    in.BeginRead();
    EXPECT_EQ(in.GetUInt8(2), 17);
    EXPECT_EQ(in.GetUInt16(7), 0x1234);
    EXPECT_EQ(in.GetUInt16(8), 0x8005);
    EXPECT_EQ(in.GetUInt16(10), 77);
    EXPECT_EQ(in.GetUInt32(16), 123456789u);
    float x, y, z, w;
    in.GetVector3f(&x, &y, &z, 22);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(z, 3.25f);
    in.GetUnitQuat4f(&x, &y, &z, &w, 19);
    EXPECT_NEAR(z, 0.6f, 1e-6f);
    EXPECT_NEAR(w, 0.8f, 1e-6f);
    in.GetVector3f(&x, &y, &z, 24);
    EXPECT_EQ(y, 8.0f);
    in.GetVector3f(&x, &y, &z, 26);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(in.GetUInt32(0), 0xdeadbeefu);
}

TEST_F(GameEventTest, QuantisedOrientationAndVelocityUseTheirContexts)
{
    SetEventBaseClient(&sender);
    GameEvent ev(kGameEventWeaponFired);
    ev.PutOrientationQ({0.0f, 0.0f, 0.0f, 1.0f}, 7);
    ev.PutVelocityQ({0.0f, 300.0f, 0.0f}, 16, 8);
    ASSERT_EQ(ev.Send(kEventTargetServer, 0), 1);

    std::vector<uint8_t> bytes = sender.sent[0].bytes;
    EncodeBuffer in;
    in.SetData(bytes.data(), static_cast<int>(bytes.size()));
    in.BeginRead();
    EXPECT_EQ(in.GetUInt8(2), 4);
    float x, y, z, w;
    // The quantised reads take the same bit counts as the puts; the tolerances allow for the lost
    // precision, with x allowed to be off by 2% of the 300 magnitude.
    in.GetUnitQuatQ4f(19, 7, &x, &y, &z, &w);
    EXPECT_NEAR(w, 1.0f, 0.02f);
    in.GetVectorQ3f(24, 18, 16, 8, &x, &y, &z);
    EXPECT_NEAR(y, 300.0f, 1.0f);
    EXPECT_NEAR(x, 0.0f, 0.02f * 300.0f);
}

}  // namespace
