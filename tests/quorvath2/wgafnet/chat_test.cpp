// Chat lines: the game event they become, and the flood control that holds
// lines back per chat type and per channel, on a frozen game clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nq/encode/huffman_tables.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/wgafnet/chat.h"
#include "quorvath2/wgafnet/eventbuf.h"
#include "testlog.h"

namespace {

// One captured SendGameEvent call: the event's bytes copied out at send time, its bit length, and
// the target and flag it was sent with.
struct SentEvent {
    std::vector<uint8_t> bytes;
    int bits;
    uint32_t target;
    int flag;
};

class RecordingSender : public EventBaseClient {
public:
    // Copies the buffer's contents instead of keeping the pointer, so each record can be decoded
    // later whatever becomes of the buffer afterwards.
    void SendGameEvent(EncodeBuffer* event, uint32_t target, int flag) override
    {
        sent.push_back(SentEvent{std::vector<uint8_t>(event->GetData(), event->GetData() + event->GetLength()),
                                 event->GetBitLength(), target, flag});
    }
    // Local events are not what these tests check, so they are dropped.
    void LocalGameEvent(int, EncodeBuffer*) override {}
    std::vector<SentEvent> sent;
};

// Game time frozen at one hour and a bit; Advance moves it and updates the
// clock, as a frame would.
class ChatTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallHuffmanContextTables();
        SetClockOverrideMode(-1);
        SetClockOverrideTime(5000000);
        clock.Reset(4000000);
        SetCurrentGameClock(&clock);
        // Chat times are reset through the class, not through this sender, so a slot taken in an
        // earlier test could otherwise hold back lines here.
        EventBaseClient::ResetChatTimes();
    }
    void TearDown() override
    {
        // The fixture's clock dies with the fixture, so the current-clock pointer to it is cleared
        // first.
        SetCurrentGameClock(nullptr);
        SetClockOverrideMode(0);
    }
    void Advance(int ms)
    {
        // Frozen time moves first and Update then reads it into the game clock; the other order
        // would leave the game clock a step behind.
        AdvanceFrozenTime(ms);
        clock.Update();
    }
    // Sends one line; true when it went out.
    bool Chat(int type, int v = 0, uint32_t target = 7)
    {
        // A line counts as sent only if SendChat produced a game event; a refused line leaves a
        // notice in the log instead.
        const size_t before = sender.sent.size();
        sender.SendChat(target, type, "hello", nullptr, v);
        return sender.sent.size() > before;
    }

    GameClock clock;
    RecordingSender sender;
    RecordingLog log;
    // Declared after log, so the log is built before the scope routes game-log lines to it and
    // outlives it.
    ScopedGameLog logScope{&log};
};

// The literal is split because a hex escape takes every hex digit that follows it; joined, the f
// characters would be absorbed into the escape.
const char kNoticeStart[] = "\x7f" "ffffffYou must wait ";

TEST_F(ChatTest, FirstLineArmsAndSecondOfSameTypePasses)
{
    EXPECT_TRUE(Chat(1));
    EXPECT_TRUE(Chat(1));   // the arming line did not take its slot
    // No time has passed since the second line took the slot, so the whole 333 ms type-1 interval
    // remains, shown as 0.33.
    EXPECT_FALSE(Chat(1));  // now the slot is taken
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], std::string(kNoticeStart) + "0.33 seconds before sending this type of message.");
}

// One step of a flood-control scenario: advance, send, expect.
struct Step {
    // Milliseconds added to the game clock before this step's line is sent.
    int advanceMs;
    int type;
    // Passed as SendChat's last argument; channels give separate slots only for type 4.
    int channel;
    bool sent;
    // The wait appears with two significant digits: 133 ms left shows as 0.13, 500 ms as 0.5 and
    // 19700 ms as 20.
    const char* number;  // the notice's number when refused
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

class ChatScenarioTest : public ChatTest, public testing::WithParamInterface<Scenario> {};

TEST_P(ChatScenarioTest, HoldsBackLinesWithinTheInterval)
{
    // Type 0 has a zero interval, so this line only arms the state and leaves each scenario's
    // first line free to take its slot.
    ASSERT_TRUE(Chat(0));  // arms the state
    size_t notices = 0;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        // Advancing comes before sending, so a step with zero advance sends at the same game time
        // as the one before it.
        Advance(step.advanceMs);
        EXPECT_EQ(Chat(step.type, step.channel), step.sent);
        if (step.sent) {
            EXPECT_EQ(log.lines.size(), notices);
            continue;
        }
        // Each refused line adds exactly one notice; a sent line adds none.
        ASSERT_EQ(log.lines.size(), notices + 1);
        EXPECT_EQ(log.lines[notices], std::string(kNoticeStart) + step.number +
                                          " seconds before sending this type of message.");
        ++notices;
    }
}

// Traces: in ChannelsHaveTheirOwnTimes channel 3 takes its slot at 0 ms, is refused at 10300 ms
// with 19700 of its 30000 ms left, and passes at 30100 ms; channel 11 at 100 ms finds the type-4
// slot taken by channel 1 and waits 233 ms; a line passes once the elapsed time equals the
// interval, as at 333 ms for type 1.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ChatScenarioTest,
    testing::Values(
        Scenario{"TypeOneTwiceWithin200ms", {{0, 1, 0, true, ""}, {200, 1, 0, false, "0.13"}, {133, 1, 0, true, ""}}},
        Scenario{"TypeEightOncePerMinute",
                 {{0, 8, 0, true, ""}, {59500, 8, 0, false, "0.5"}, {500, 8, 0, true, ""}}},
        Scenario{"TypeSevenThirtySeconds", {{0, 7, 0, true, ""}, {29000, 7, 0, false, "1"}, {1000, 7, 0, true, ""}}},
        Scenario{"ChannelsHaveTheirOwnTimes",
                 {{0, 4, 3, true, ""},
                  {100, 4, 4, true, ""},
                  {100, 4, 10, true, ""},
                  {100, 4, 2, true, ""},
                  {10000, 4, 3, false, "20"},
                  {19800, 4, 3, true, ""}}},
        Scenario{"ChannelOneAndElevenUseTheTypeFourSlot",
                 {{0, 4, 1, true, ""}, {100, 4, 11, false, "0.23"}, {233, 4, 0, true, ""}, {0, 4, 3, true, ""}}},
        Scenario{"TypesDoNotShareSlots", {{0, 1, 0, true, ""}, {0, 2, 0, true, ""}, {0, 9, 0, true, ""}}},
        Scenario{"TypeZeroIsNeverHeldWhileTimeRuns",
                 {{0, 0, 0, true, ""}, {0, 0, 0, true, ""}, {1, 0, 0, true, ""}, {0, 0, 0, true, ""}}},
        Scenario{"TypesOutsideTheTableShareOneSlot",
                 {{0, 11, 0, true, ""}, {10, 200, 0, false, "0.32"}, {10, -5, 0, false, "0.31"},
                  {313, 12, 0, true, ""}}}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST_F(ChatTest, ResetLiftsEveryWaitingPeriod)
{
    ASSERT_TRUE(Chat(8));
    ASSERT_TRUE(Chat(8));
    ASSERT_FALSE(Chat(8));
    // After the reset the next line arms again instead of being checked against the old slot.
    EventBaseClient::ResetChatTimes();
    EXPECT_TRUE(Chat(8));  // re-arms
    EXPECT_TRUE(Chat(8));  // its slot is an hour old
    EXPECT_FALSE(Chat(8));
}

TEST_F(ChatTest, ClockJumpingBackHoldsEvenTypeZero)
{
    ASSERT_TRUE(Chat(0));
    ASSERT_TRUE(Chat(0));  // slot = now
    // The game clock is moved directly, not through frozen time, so the time since the slot
    // becomes -1500 ms; a zero interval then leaves 1500 ms to wait.
    clock.Advance(-1500);  // the server put the game clock back
    EXPECT_FALSE(Chat(0));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("wait 1.5 seconds"), std::string::npos);
    Advance(1500);
    EXPECT_TRUE(Chat(0));
}

// The game event a line becomes.
struct Layout {
    int type;
    uint32_t target;
    // Second string given to SendChat; whether it is written depends on the type and the target.
    const char* text2;
    int v;
    const char* tailText;  // second string, or null
    bool tailNumber;       // v as u32 follows
};

TEST_F(ChatTest, EventLayoutPerTypeAndTarget)
{
    // In these cases a second string follows for type 1 when one is given, and v follows for type
    // 9 at 0xC0000000, type 4 at 0 and type 10 at 9, but not for types 4 and 9 at other targets;
    // type 2 drops its second string.
    const Layout layouts[] = {
        {1, 7, "second", 0, "second", false},    {1, 7, nullptr, 0, nullptr, false},
        {9, 0xC0000000u, nullptr, 42, nullptr, true}, {9, 5, nullptr, 42, nullptr, false},
        {4, 0, nullptr, 3, nullptr, true},       {4, 9, nullptr, 3, nullptr, false},
        {10, 9, nullptr, 1234567, nullptr, true}, {2, 0, "ignored", 5, nullptr, false},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(testing::Message() << "type " << l.type << " target " << l.target);
        // Resetting first makes every line the arming one, which always goes out whatever interval
        // its type has.
        EventBaseClient::ResetChatTimes();
        sender.sent.clear();
        sender.SendChat(l.target, l.type, "line text", l.text2, l.v);
        ASSERT_EQ(sender.sent.size(), 1u);
        SentEvent& e = sender.sent[0];
        EXPECT_EQ(e.target, l.target);
        EXPECT_EQ(e.flag, 0);
        EncodeBuffer in;
        in.SetData(e.bytes.data(), int(e.bytes.size()));
        in.BeginRead();
        // The event code comes first, then the chat type in its own encoding context, then the
        // line.
        EXPECT_EQ(in.GetUInt8(EncodeContext::GETYPE), kChatEventCode);
        EXPECT_EQ(in.GetUInt8(EncodeContext::CHATSCOPE), l.type);
        char text[64];
        in.GetString(text, sizeof text, EncodeContext::ASCII);
        EXPECT_STREQ(text, "line text");
        if (l.tailText) {
            in.GetString(text, sizeof text, EncodeContext::ASCII);
            EXPECT_STREQ(text, l.tailText);
        }
        if (l.tailNumber) {
            EXPECT_EQ(in.GetUInt32(EncodeContext::NONE), uint32_t(l.v));
        }
        // A read position equal to the bit length shows that no field past those checked was
        // written.
        EXPECT_EQ(in.GetReadPosition(), e.bits) << "nothing else follows";
    }
}

TEST_F(ChatTest, NullTextIsSentAsNullWord)
{
    sender.SendChat(1, 3, nullptr, nullptr, 0);
    ASSERT_EQ(sender.sent.size(), 1u);
    EncodeBuffer in;
    in.SetData(sender.sent[0].bytes.data(), int(sender.sent[0].bytes.size()));
    in.BeginRead();
    in.GetUInt8(EncodeContext::GETYPE);
    in.GetUInt8(EncodeContext::CHATSCOPE);
    char text[16];
    in.GetString(text, sizeof text, EncodeContext::ASCII);
    // A null line still produces an event, with the text (null) in place of the line.
    EXPECT_STREQ(text, "(null)");
}

TEST(ChatIntervalTest, IntervalTable)
{
    // Indexed by chat type at channel 0: type 0 is never limited, types 7 and 8 wait 30 and 60 s,
    // the others 333 ms.
    const int expected[] = {0, 333, 333, 333, 333, 333, 333, 30000, 60000, 333, 333};
    for (int type = 0; type < kChatTypeCount; ++type)
        EXPECT_EQ(GetChatIntervalMs(type, 0), expected[type]) << type;
    // Type 4 on channels 2 to 10 waits 30 s; channels 1 and 11 fall back to the plain type-4
    // interval.
    for (int channel = 2; channel <= 10; ++channel)
        EXPECT_EQ(GetChatIntervalMs(4, channel), 30000) << channel;
    EXPECT_EQ(GetChatIntervalMs(4, 1), 333);
    EXPECT_EQ(GetChatIntervalMs(4, 11), 333);
    EXPECT_EQ(GetChatIntervalMs(7, 3), 30000);  // a channel only counts for type 4
    // Every type past the table uses one shared interval.
    EXPECT_EQ(GetChatIntervalMs(11, 0), kChatOtherTypeIntervalMs);
}

}  // namespace
