// A stand-in server that misbehaves on purpose: duplicate, reordered and
// oversized fragments and malformed items. The client drops what is bad
// with a log line, stays logged in and reads what follows.
#include "e2e_util.h"

namespace {

class MisbehaveE2E : public GameServerE2E {
protected:
    int StartAndLogIn(const GameServerOptions& options)
    {
        Start(options, false);
        const int id = LogIn();
        events.events.clear();
        return id;
    }
};

struct FragmentSwitches {
    const char* name;
    bool duplicate;
    bool reorder;
};

class FragmentSwitchE2E : public MisbehaveE2E, public testing::WithParamInterface<FragmentSwitches> {};

TEST_P(FragmentSwitchE2E, LargeItemArrivesWholeAndOnce)
{
    GameServerOptions options;
    options.duplicateFragments = GetParam().duplicate;
    options.reorderFragments = GetParam().reorder;
    options.fragmentThresholdBits = 1000;
    options.pieceBits = 700;
    const int id = StartAndLogIn(options);
    auto state = PatternBuffer(9000, 12);
    ASSERT_TRUE(server->SendObjectAdd(id, 4, 5, 6, *state));
    ASSERT_TRUE(server->SendServerMessage(id, 90, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ObjectAdd") && events.Has("ServerNotify", 90); }));
    PumpFor(500);
    const std::vector<ClientEvent> adds = events.Of("ObjectAdd");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].bits, 9000);
    EXPECT_EQ(Masked(adds[0].data, adds[0].bits), BytesOf(*state));
    EXPECT_TRUE(client->IsConnected());
    if (GetParam().duplicate) {
        EXPECT_TRUE(log.Contains("do_fragment error:"));
    }
}

INSTANTIATE_TEST_SUITE_P(Switches, FragmentSwitchE2E,
                         testing::Values(FragmentSwitches{"Plain", false, false},
                                         FragmentSwitches{"Duplicated", true, false},
                                         FragmentSwitches{"Reordered", false, true},
                                         FragmentSwitches{"DuplicatedAndReordered", true, true}),
                         [](const testing::TestParamInfo<FragmentSwitches>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MisbehaveE2E, OversizedFragmentsAreRefused)
{
    const int id = StartAndLogIn(GameServerOptions());
    ASSERT_TRUE(server->SendOversizedFragments(id));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 79); }));
    EXPECT_TRUE(log.Contains("do_fragment error:"));
    EXPECT_TRUE(client->IsConnected());
    // Nothing but the closing notice was delivered.
    EXPECT_EQ(events.events.size(), 1u);
    // The link still carries items afterwards.
    auto event = PatternBuffer(40, 13);
    ASSERT_TRUE(server->SendGameEvent(id, 2, *event));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("GameEvent"); }));
}

TEST_F(MisbehaveE2E, MalformedItemsAreDroppedWithLogLines)
{
    const int id = StartAndLogIn(GameServerOptions());
    ASSERT_TRUE(server->SendMalformedItems(id));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 78); }));
    PumpFor(200);
    EXPECT_TRUE(client->IsConnected());
    // The unknown type is skipped and the item behind it still read.
    EXPECT_TRUE(log.Contains("weird: unknown type(-56) inside packet\n"));
    ASSERT_TRUE(events.Has("ServerNotify", 77));
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 77)[0]), "after unknown type");
    const char* truncated[] = {
        "weird: truncated game event\n", "weird: truncated ObjectAdd\n", "weird: truncated ObjectUpdate\n",
        "weird: truncated UserAdd\n",    "weird: truncated UserUpdate\n", "weird: truncated server message\n",
    };
    for (const char* line : truncated)
        EXPECT_TRUE(log.Contains(line)) << line;
    // No item of a truncated kind reached the receiver; the notices did.
    for (const ClientEvent& e : events.events) {
        EXPECT_EQ(e.kind, "ServerNotify");
        EXPECT_TRUE(e.a == 77 || e.a == 78) << e.a;
    }
    EXPECT_EQ(TextOf(events.Of("ServerNotify", 78)[0]), "after malformed items");
}

TEST_F(MisbehaveE2E, RawPacketsOfNoiseDoNotHurt)
{
    const int id = StartAndLogIn(GameServerOptions());
    // Pseudo-random bytes as whole packets: whatever they decode to.
    uint32_t seed = 12345;
    for (int n = 0; n < 40; ++n) {
        EventBuf noise;
        const int bits = 8 + int(seed % 4000);
        for (int i = 0; i < bits; ++i) {
            seed = seed * 1103515245u + 12345u;
            noise.PutBool(int(seed >> 16) & 1);
        }
        noise.EndWrite();
        ASSERT_TRUE(server->SendRawPacket(id, noise));
    }
    ASSERT_TRUE(server->SendServerMessage(id, 91, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return server->GetQueueLength(id) == 0; }));
    PumpFor(500);
    // The client lives on; a fresh item still arrives.
    ASSERT_TRUE(server->SendServerMessage(id, 92, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return events.Has("ServerNotify", 92); }));
}

}  // namespace
