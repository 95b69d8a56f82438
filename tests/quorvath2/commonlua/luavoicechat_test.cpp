// The VoiceChat table's fixed answers and the voice event ring with its
// dispatcher.
#include "luatest.h"
#include "quorvath2/commonlua/luavoicechat.h"

namespace {

// Each test starts after VoiceChatReset and the registration of the table, and ends with another
// VoiceChatReset. Tests that expect a second dispatch to return 0 rely on starting with an empty
// ring.
class LuaVoiceChatTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        VoiceChatReset();
        RegisterVoiceChatFunctions(L);
        // Registration must leave the Lua stack empty. Later tests compare the stack depth with 0
        // after a dispatch, so this sets the baseline.
        ASSERT_EQ(lua_gettop(L), 0);
        // Every handler appends its name and arguments to `log`.
        Run("log = {} "
            "local names = {'ServerError', 'ServerStop', 'ConnectStatusChange', 'NewChannel', 'NewChannelCreated', "
            "  'DelChannel', 'ClientMove', 'ClientMoveSubscription', 'ClientMoveTimeout', 'TalkStatusChange'} "
            "for _, n in ipairs(names) do "
            "  _G['VoiceChaton' .. n .. 'Event'] = function(...) "
            "    log[#log + 1] = n .. '(' .. table.concat({...}, ',') .. ')' end "
            "end");
    }
    void TearDown() override
    {
        VoiceChatReset();
        LuaHostTest::TearDown();
    }
    // Log joins the entries with single spaces, so an expected string lists the handler calls in
    // the order they were dispatched.
    std::string Log() { return Run("return table.concat(log, ' ')"); }
};

TEST_F(LuaVoiceChatTest, TheTableAnswersAsALayerWithoutItsLibrary)
{
    // Without the library, most calls return fixed answers: Connect gives the same code with or
    // without the optional sixth number. Arguments are still type-checked, as the bad-argument
    // cases show. Each device-list call returns a new empty table, so two calls are never equal.
    const LuaCase cases[] = {
        {"local n = 0 for _ in pairs(VoiceChat) do n = n + 1 end return n", "37"},
        {"return VoiceChat.Load(), VoiceChat.Initialize(), VoiceChat.IsInitialized()", "1, 1, false"},
        {"return select('#', VoiceChat.Uninitialize(), VoiceChat.Disconnect())", "1"},
        {"return VoiceChat.Connect('a', 'b', 'c', 'd', 'e')", "1796"},
        {"return VoiceChat.Connect('a', 'b', 'c', 'd', 'e', 77)", "1796"},
        {"return VoiceChat.Connect('a', 'b', 'c', 'd')", "error: test:1: bad argument #5 to 'Connect' (string expected, got no value)"},
        {"return VoiceChat.Connect('a', 'b', 'c', 'd', 'e', 'x')", "error: test:1: bad argument #6 to 'Connect' (number expected, got string)"},
        {"return VoiceChat.ChangeChannel('c', 1, 2)", "1"},
        {"return VoiceChat.ChangeChannel('c', 1)", "error: test:1: bad argument #3 to 'ChangeChannel' (number expected, got no value)"},
        {"return VoiceChat.IsConnected()", "false"},
        {"return select('#', VoiceChat.GetClientID())", "0"},
        {"return VoiceChat.GetErrorMessageFromErrorCode(5), VoiceChat.GetErrorMessageFromErrorCode()",
         "LIBRARY NOT LOADED, LIBRARY NOT LOADED"},
        {"local a, b = VoiceChat.GetPlaybackDevices(), VoiceChat.GetPlaybackDevices() "
         "return type(a), next(a), a ~= b, next(VoiceChat.GetCaptureDevices())",
         "table, nil, true, nil"},
        {"return select('#', VoiceChat.SetInputMuteStatus(true), VoiceChat.SetOutputMuteStatus({}))", "1"},
        {"return select('#', VoiceChat.IsPlayerTalking()) + select('#', VoiceChat.GetPlayerNameByID(3)) + "
         "select('#', VoiceChat.PushToTalk())",
         "0"},
    };
    // The 37 entries counted by pairs must match GetVoiceChatFunctionCount below.
    RunCases(cases, sizeof cases / sizeof cases[0]);
    EXPECT_EQ(GetVoiceChatFunctionCount(), 37);
}

TEST_F(LuaVoiceChatTest, EventsReachTheirGlobalsInOrderWithTheirArguments)
{
    // The first argument (9) appears in no handler's argument list. 0xFFFFFFFF reaches Lua as
    // 4294967295, not -1, and 1<<40 arrives exactly as 1099511627776.
    VoiceChatPushServerError(9, 0xFFFFFFFFu);
    VoiceChatPushServerStop(9);
    VoiceChatPushConnectStatusChange(9, 2, 7);
    VoiceChatPushNewChannel(9, 1ull << 40, 5);
    VoiceChatPushNewChannelCreated(9, 6, 5, 3);
    VoiceChatPushDelChannel(9, 6, 3);
    VoiceChatPushClientMove(9, 0, 1, 2, 4);  // kind 6 keeps client 0
    VoiceChatPushClientMoveSubscription(9, 4, 1, 2, 1);
    VoiceChatPushClientMoveTimeout(9, 5, 2, 1, 0);
    VoiceChatPushTalkStatusChange(9, 1, 4);
    // The return value counts the events taken from the ring, here all ten, in the order they were
    // pushed.
    EXPECT_EQ(VoiceChatDispatchEvents(L), 10);
    EXPECT_EQ(Log(),
              "ServerError(4294967295) ServerStop() ConnectStatusChange(2,7) NewChannel(1099511627776,5) "
              "NewChannelCreated(6,5,3) DelChannel(6,3) ClientMove(0,1,2,4) ClientMoveSubscription(4,1,2,1) "
              "ClientMoveTimeout(5,2,1,0) TalkStatusChange(1,4)");
    // A second dispatch finds nothing, so the first one emptied the ring.
    EXPECT_EQ(VoiceChatDispatchEvents(L), 0);
}

TEST_F(LuaVoiceChatTest, ClientZeroIsDroppedForMovesOfOtherKindsAndTalkStatus)
{
    // With client 0, these three pushes queue nothing, so the dispatch that follows has no events
    // to deliver.
    VoiceChatPushClientMoveSubscription(1, 0, 1, 2, 3);
    VoiceChatPushClientMoveTimeout(1, 0, 1, 2, 3);
    VoiceChatPushTalkStatusChange(1, 1, 0);
    EXPECT_EQ(VoiceChatDispatchEvents(L), 0);
}

TEST_F(LuaVoiceChatTest, AFullRingKeeps127AndDropsTheRest)
{
    // 130 pushes go into a ring that keeps 127. The first 127 (values 0 to 126) stay and values
    // 127 to 129 are dropped, so the oldest events win.
    for (int i = 0; i < 130; ++i)
        VoiceChatPushServerError(1, uint32_t(i));
    EXPECT_EQ(VoiceChatDispatchEvents(L), 127);
    EXPECT_EQ(Run("return #log, log[1], log[127]"), "127, ServerError(0), ServerError(126)");
    // The ring wraps and works on.
    VoiceChatPushServerStop(1);
    EXPECT_EQ(VoiceChatDispatchEvents(L), 1);
}

TEST_F(LuaVoiceChatTest, ConnectStatusSetsTheFlagEvenWhenTheEventIsDropped)
{
    // Filling the ring to its 127-event limit makes every later push in this test a dropped event.
    for (int i = 0; i < 127; ++i)
        VoiceChatPushServerStop(1);
    VoiceChatPushConnectStatusChange(1, 2, 0);  // dropped, flag set
    EXPECT_EQ(Run("return VoiceChat.IsConnected()"), "true");
    VoiceChatPushConnectStatusChange(1, 1, 0);  // other statuses leave it
    EXPECT_TRUE(VoiceChatIsConnected());
    // Status 0 clears the flag that status 2 set.
    VoiceChatPushConnectStatusChange(1, 0, 0);
    EXPECT_EQ(Run("return VoiceChat.IsConnected()"), "false");
    // None of the three status events got in, so the last logged entry is still the final
    // ServerStop.
    EXPECT_EQ(VoiceChatDispatchEvents(L), 127);
    EXPECT_EQ(Run("return log[127]"), "ServerStop()");
}

TEST_F(LuaVoiceChatTest, MissingOrFailingHandlersDoNotStopTheDispatch)
{
    // The handler table gets a missing handler and one that raises an error. _TRACEBACK returns
    // the message unchanged, so logerror receives the plain error text. The dispatch count of 3
    // shows that skipped and failing events are still taken off the ring.
    Run("VoiceChatonServerStopEvent = nil "
        "VoiceChatonServerErrorEvent = function() error('handler fails') end "
        "_TRACEBACK = function(e) return e end "
        "function logerror(e) reported = e end");
    VoiceChatPushServerStop(1);
    VoiceChatPushServerError(1, 3);
    VoiceChatPushNewChannel(1, 8, 9);
    // Anything printed during the dispatch is captured and thrown away, keeping the test output
    // quiet.
    testing::internal::CaptureStdout();
    EXPECT_EQ(VoiceChatDispatchEvents(L), 3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Run("return reported"), "test:1: handler fails");
    EXPECT_EQ(Log(), "NewChannel(8,9)");
    // A failing handler must not leave values on the Lua stack.
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
