// Items between a logged-in client and the stand-in server: every kind in
// both directions, large items in fragments, the traffic recording, chat.
#include <cstdio>

#include "e2e_util.h"
#include "quorvath2/wgafnet/chat.h"

namespace {

// The bool parameter goes to Start and names the instances WithWorker and Inline; SetUp logs in,
// then clears the client's events and the server's received items so each test sees only its own
// traffic.
class ItemsE2E : public GameServerE2E, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        Start(GameServerOptions(), GetParam());
        id = LogIn();
        events.events.clear();
        server->ClearReceived();
    }
    // Returns the first received item of that type, or null; the pointer is into the server's
    // vector and is only read before more traffic is pumped.
    const ServerItem* ServerGot(int type) const
    {
        for (const ServerItem& item : server->Received())
            if (item.type == type)
                return &item;
        return nullptr;
    }
    int id = 0;
};

// Each server-to-client kind reaches its EventIF call with its fields.
TEST_P(ItemsE2E, EveryServerItemKindReachesTheClient)
{
    auto state = PatternBuffer(45, 1);
    auto event = PatternBuffer(130, 2);
    auto user = PatternBuffer(9, 3);
    auto notice = PatternBuffer(17, 4);
    ASSERT_TRUE(server->SendObjectAdd(id, 12, 345, 678, *state));
    ASSERT_TRUE(server->SendObjectUpdate(id, 12, 345, *state));
    ASSERT_TRUE(server->SendObjectRemove(id, 12, 345));
    ASSERT_TRUE(server->SendGameEvent(id, 33, *event));
    ASSERT_TRUE(server->SendUserAdd(id, 44, 0xdeadbeef, *user));
    ASSERT_TRUE(server->SendUserUpdate(id, 44, *user));
    ASSERT_TRUE(server->SendUserRemove(id, 44));
    // Notice 120 carries a payload; 121 is sent with null to check what the client gets for an
    // absent payload.
    ASSERT_TRUE(server->SendServerMessage(id, 120, notice.get()));
    ASSERT_TRUE(server->SendServerMessage(id, 121, nullptr));
    // Waiting for the last item sent; the indexed checks below rely on the client seeing items in
    // the order they were sent.
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 121); }));

    struct Expect {
        const char* kind;
        uint32_t a, b, c;
        const EventBuf* payload;
    };
    const Expect expected[] = {
        {"ObjectAdd", 12, 345, 678, state.get()}, {"ObjectUpdate", 12, 345, 0, state.get()},
        {"ObjectRemove", 12, 345, 0, nullptr},   {"GameEvent", 33, 0, 0, event.get()},
        {"UserAdd", 44, 0xdeadbeef, 0, user.get()}, {"UserUpdate", 44, 0, 0, user.get()},
        {"UserRemove", 44, 0, 0, nullptr},       {"ServerNotify", 120, 0, 0, notice.get()},
    };
    // Eight checked events plus the notice 121 that follows them.
    ASSERT_GE(events.events.size(), std::size(expected) + 1);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expect& x = expected[i];
        const ClientEvent& e = events.events[i];
        SCOPED_TRACE(x.kind);
        EXPECT_EQ(e.kind, x.kind);
        EXPECT_EQ(e.a, x.a);
        EXPECT_EQ(e.b, x.b);
        EXPECT_EQ(e.c, x.c);
        if (x.payload) {
            EXPECT_EQ(e.bits, x.payload->GetBitLength());
            // The client's bytes go through Masked with the bit count before comparing; the server
            // side below compares its bytes directly.
            EXPECT_EQ(Masked(e.data, e.bits), BytesOf(*x.payload));
        } else {
            // Items that have no payload field report -1 bits.
            EXPECT_EQ(e.bits, -1);
        }
    }
    // Unlike the -1 of items without a payload field, a notice sent with null arrives as a packet
    // of 0 bits.
    const ClientEvent empty = events.Of("ServerNotify", 121)[0];
    EXPECT_EQ(empty.bits, 0) << "an empty packet, not null";
}

TEST_P(ItemsE2E, EveryClientItemKindReachesTheServer)
{
    auto state = PatternBuffer(77, 5);
    auto event = PatternBuffer(20, 6);
    auto request = PatternBuffer(33, 7);
    client->SendObjectAdd(1, 501, 9, state.get());
    client->SendObjectUpdate(1, 502, state.get());
    client->SendObjectRemove(1, 503);
    client->SendGameEvent(0, event.get(), 0x1234);
    client->SendServerRequest(48, request.get());
    client->SendServerRequest(49, nullptr);
    // All six items sent above must be received before the checks.
    ASSERT_TRUE(PumpUntil([&] { return server->Received().size() >= 6; }));

    struct Expect {
        int type;
        uint32_t a, b;
        const EventBuf* payload;
    };
    const Expect expected[] = {
        {ServerItem::ObjectAdd, 501, 9, state.get()},  {ServerItem::ObjectUpdate, 502, 0, state.get()},
        {ServerItem::ObjectRemove, 503, 0, nullptr},   {ServerItem::GameEvent, 0x1234, 0, event.get()},
        {ServerItem::ServerRequest, 48, 0, request.get()}, {ServerItem::ServerRequest, 49, 0, nullptr},
    };
    const std::vector<ServerItem>& got = server->Received();
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        EXPECT_EQ(got[i].client, id);
        EXPECT_EQ(got[i].type, expected[i].type);
        EXPECT_EQ(got[i].a, expected[i].a);
        EXPECT_EQ(got[i].b, expected[i].b);
        if (expected[i].payload) {
            EXPECT_EQ(got[i].bits, expected[i].payload->GetBitLength());
            EXPECT_EQ(got[i].data, BytesOf(*expected[i].payload));
        } else {
            // On the server side, items without a payload, including the request sent with null,
            // record 0 bits.
            EXPECT_EQ(got[i].bits, 0);
        }
    }
}

// 12000 bits do not fit one datagram: out in fragments, rebuilt by the
// server, echoed back in fragments and rebuilt by the client.
TEST_P(ItemsE2E, LargeGameEventGoesOutInFragmentsAndComesBackWhole)
{
    // 12000 bits are 1500 bytes.
    auto big = PatternBuffer(12000, 8);
    client->SendGameEvent(0, big.get(), 9);
    ASSERT_TRUE(PumpUntil([&] { return events.Has("GameEvent"); }));
    const ServerItem* got = ServerGot(ServerItem::GameEvent);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->bits, 12000);
    EXPECT_EQ(got->data, BytesOf(*big));
    const ClientEvent echo = events.Of("GameEvent")[0];
    // The echo's first field is the node the server gave the sender.
    EXPECT_EQ(echo.a, uint32_t(server->GetNode(id)));
    EXPECT_EQ(echo.bits, 12000);
    EXPECT_EQ(Masked(echo.data, echo.bits), BytesOf(*big));
    // Exactly one echo, so the fragments reach the client as one event only.
    EXPECT_EQ(events.Of("GameEvent").size(), 1u);
}

TEST_P(ItemsE2E, LargestStateGoesBothWays)
{
    // 65535 bits, the largest count a 16-bit length holds.
    auto state = PatternBuffer(65535, 9);
    ASSERT_TRUE(server->SendObjectAdd(id, 1, 2, 3, *state));
    client->SendObjectUpdate(1, 600, state.get());
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ObjectAdd") && ServerGot(ServerItem::ObjectUpdate); }));
    const ClientEvent add = events.Of("ObjectAdd")[0];
    EXPECT_EQ(Masked(add.data, add.bits), BytesOf(*state));
    EXPECT_EQ(ServerGot(ServerItem::ObjectUpdate)->data, BytesOf(*state));
}

TEST_P(ItemsE2E, ChatLineGoesOutAndCloseLinesAreHeldBack)
{
    // Routes chat events straight to the client's SendGameEvent with their target; local events
    // are dropped.
    struct Sender : EventBaseClient {
        explicit Sender(NetworkIF* n) : net(n) {}
        void SendGameEvent(EncodeBuffer* event, uint32_t target, int) override { net->SendGameEvent(0, event, target); }
        void LocalGameEvent(int, EncodeBuffer*) override {}
        NetworkIF* net;
    } chat(client);
    // Chat times are reset so throttling left by an earlier test does not hold back the first two
    // lines.
    EventBaseClient::ResetChatTimes();
    chat.SendChat(0, 1, "first", nullptr, 0);  // arms
    chat.SendChat(0, 1, "second", nullptr, 0);
    Pump(200);
    // Sent 200 ms after two quick lines, it is refused, and the client logs the wait message
    // checked next.
    chat.SendChat(0, 1, "third", nullptr, 0);  // 200 ms later: held back
    EXPECT_TRUE(log.Contains("\x7f" "ffffffYou must wait "));
    ASSERT_TRUE(PumpUntil([&] { return events.Of("GameEvent").size() >= 2; }));
    // Another 500 ms gives a held-back third line time to show up, so the count of two is final.
    PumpFor(500);
    const std::vector<ClientEvent> echoes = events.Of("GameEvent");
    ASSERT_EQ(echoes.size(), 2u);
    const char* texts[] = {"first", "second"};
    for (size_t i = 0; i < 2; ++i) {
        // Each echo holds the event type, the chat scope and the text, read in that order.
        BytesReader in(echoes[i].data);
        EXPECT_EQ(in.GetUInt8(EncodeContext::GETYPE), kChatEventCode);
        EXPECT_EQ(in.GetUInt8(EncodeContext::CHATSCOPE), 1);
        char text[32];
        in.GetString(text, sizeof text, EncodeContext::ASCII);
        EXPECT_STREQ(text, texts[i]);
    }
}

// One traffic record as the client writes it: 32-bit little-endian words.
struct Record {
    // Every field is one 32-bit word in the file; `bytes` holds the payload that follows.
    uint32_t direction, time, type, node, id, objectType, bits;
    std::vector<uint8_t> bytes;
};

// Assembles the word from four bytes, lowest first; bytes 01 02 00 00 give 0x0201 = 513. Returns
// false on a short read.
bool ReadWord(FILE* f, uint32_t* v)
{
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4)
        return false;
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// Fields after the first three depend on type: 0 has node and bits; 1 has node, id, object type
// and bits; 2 has node and id only; any other has node, id and bits. Then come ceil(bits/8)
// payload bytes, so 52 bits take 7 bytes. Parsing stops at the first incomplete record.
std::vector<Record> ParseRecords(FILE* f)
{
    std::vector<Record> out;
    // The client has just written the file, so reading starts from its beginning.
    rewind(f);
    Record r{};
    while (ReadWord(f, &r.direction) && ReadWord(f, &r.time) && ReadWord(f, &r.type)) {
        bool ok = true;
        // `r` is reused between records, so fields a type lacks are zeroed to keep stale values
        // out.
        r.node = r.id = r.objectType = r.bits = 0;
        if (r.type == 0) {
            ok = ReadWord(f, &r.node) && ReadWord(f, &r.bits);
        } else {
            ok = ReadWord(f, &r.node) && ReadWord(f, &r.id);
            if (ok && r.type == 1)
                ok = ReadWord(f, &r.objectType);
            if (ok && r.type != 2)
                ok = ReadWord(f, &r.bits);
        }
        r.bytes.assign((r.bits + 7) / 8, 0);
        if (!ok || (!r.bytes.empty() && fread(r.bytes.data(), 1, r.bytes.size(), f) != r.bytes.size()))
            break;
        out.push_back(r);
    }
    return out;
}

TEST_P(ItemsE2E, RecordingParsesBackIntoTheSameItems)
{
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    // The client writes records only while this is set; clearing it before reading stops further
    // writes.
    client->recordFile = file;
    auto state = PatternBuffer(52, 10);
    auto event = PatternBuffer(26, 11);
    ASSERT_TRUE(server->SendObjectAdd(id, 3, 40, 5, *state));
    ASSERT_TRUE(server->SendGameEvent(id, 3, *event));
    ASSERT_TRUE(server->SendUserAdd(id, 8, 1, *state));  // not recorded
    ASSERT_TRUE(PumpUntil([&] { return events.Has("UserAdd"); }));
    client->SendObjectUpdate(1, 41, state.get());
    client->SendObjectRemove(1, 42);
    client->SendGameEvent(0, event.get(), 0);  // sent game events are not recorded
    ASSERT_TRUE(server->SendObjectUpdate(id, 3, 40, *state));
    ASSERT_TRUE(server->SendObjectRemove(id, 3, 40));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ObjectRemove"); }));
    client->recordFile = nullptr;
    // Flushes buffered records so the parser reads all of them.
    fflush(file);

    const std::vector<Record> records = ParseRecords(file);
    fclose(file);
    struct Expect {
        uint32_t direction, type, node, id, objectType;
        const EventBuf* payload;
    };
    // Server-to-client records carry direction 1 and client-to-server 2; types are 1 for add, 0
    // for game event, 3 for update and 2 for remove. The user add and the sent game event have no
    // record.
    const Expect expected[] = {
        {1, 1, 3, 40, 5, state.get()}, {1, 0, 3, 0, 0, event.get()},  {2, 3, 1, 41, 0, state.get()},
        {2, 2, 1, 42, 0, nullptr},     {1, 3, 3, 40, 0, state.get()}, {1, 2, 3, 40, 0, nullptr},
    };
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        const Record& r = records[i];
        const Expect& x = expected[i];
        EXPECT_EQ(r.direction, x.direction);
        EXPECT_EQ(r.type, x.type);
        EXPECT_EQ(r.node, x.node);
        EXPECT_EQ(r.id, x.id);
        EXPECT_EQ(r.objectType, x.objectType);
        // No record carries a time later than the test clock.
        EXPECT_LE(r.time, clock.Now());
        if (x.payload) {
            EXPECT_EQ(r.bits, uint32_t(x.payload->GetBitLength()));
            EXPECT_EQ(Masked(r.bytes, int(r.bits)), BytesOf(*x.payload));
        }
    }
}

// Every test runs twice, once for each parameter value.
INSTANTIATE_TEST_SUITE_P(Worker, ItemsE2E, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithWorker") : std::string("Inline");
                         });

}  // namespace
