// The Timer type and KillAllTimers: timers fire from event-loop passes on
// the frozen engine clock, are re-armed explicitly, and are cancelled by
// Kill, KillAllTimers (with its coroutine rule) and collection.
#include "luatest.h"
#include "nq/kernel/clock.h"
#include "nq/net/eventloop.h"
#include "quorvath2/commonlua/luatimer.h"

namespace {

class LuaTimerTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        SetCurrentGameClock(nullptr);
        SetClockOverrideMode(-1);
        SetClockOverrideTime(now_);
        loop_ = std::make_unique<EventLoop>();
        SetLuaTimerHost(loop_.get(), L);
        Luna<LuaTimer>::Register(L);
        RegisterLuaFunction(L, nullptr, "KillAllTimers", Lua_KillAllTimers);
        // log: what the callbacks did, in order, with the engine time.
        ASSERT_EQ(Run("log = {} function note(s) log[#log + 1] = s .. '@' .. clock() end "
                      "function Log() local s = table.concat(log, ' ') log = {} return s end"),
                  "");
        lua_pushcfunction(L, [](lua_State* L) {
            lua_pushnumber(L, static_cast<double>(GetClockOverrideTime() - 1000));
            return 1;
        });
        lua_setglobal(L, "clock");
    }
    void TearDown() override
    {
        LuaHostTest::TearDown();
        L = nullptr;
        EXPECT_EQ(FirstLuaTimer(), nullptr) << "closing the state collects every listed timer";
        SetLuaTimerHost(nullptr, nullptr);
        loop_.reset();
        SetClockOverrideMode(0);
    }

    // Moves the engine clock on by ms and runs one pass of the loop.
    void Pass(int ms)
    {
        now_ += ms;
        SetClockOverrideTime(now_);
        loop_->Poll(0);
    }

    int64_t now_ = 1000;
    std::unique_ptr<EventLoop> loop_;
};

TEST_F(LuaTimerTest, FiresOnceFromALoopPassAndIsInactiveAfterwards)
{
    EXPECT_EQ(Run("t = Timer('ignored', 1) t:SetTimeout(100, function() note('fired') inside = t:IsActive() end) "
                  "return t:IsActive()"),
              "true");
    Pass(99);
    EXPECT_EQ(Run("return Log()"), "");
    Pass(1);
    EXPECT_EQ(Run("return Log(), inside, t:IsActive()"), "fired@100, false, false");
    Pass(1000);
    EXPECT_EQ(Run("return Log()"), "") << "one-shot: re-arming is explicit";
    // The callback is kept: a time alone arms it again.
    Run("t:SetTimeout(50)");
    Pass(50);
    EXPECT_EQ(Run("return Log()"), "fired@1150");
}

TEST_F(LuaTimerTest, ZeroTimeStoresTheCallbackWithoutScheduling)
{
    EXPECT_EQ(Run("t = Timer() t:SetTimeout(0, function() note('f') end) return t:IsActive()"), "false");
    EXPECT_EQ(Run("t:SetTimeout(-5) t:SetTimeout('soon') return t:IsActive()"), "false");
    Pass(1000);
    EXPECT_EQ(Run("return Log()"), "");
    Run("t:SetTimeout(50)");
    Pass(50);
    EXPECT_EQ(Run("return Log()"), "f@1050");
}

TEST_F(LuaTimerTest, ASecondSetTimeoutReplacesScheduleAndCallback)
{
    Run("t = Timer() t:SetTimeout(100, function() note('first') end)");
    Pass(50);
    EXPECT_EQ(Run("t:SetTimeout(200, function() note('second') end) return t:IsActive()"), "true");
    Pass(50);
    Pass(149);
    EXPECT_EQ(Run("return Log()"), "");
    Pass(1);
    EXPECT_EQ(Run("return Log()"), "second@250");
    // A non-positive time with a new function replaces the callback and
    // keeps the pending schedule.
    Run("t:SetTimeout(10, function() note('a') end) t:SetTimeout(0, function() note('b') end)");
    Pass(10);
    EXPECT_EQ(Run("return Log()"), "b@260");
}

TEST_F(LuaTimerTest, KillCancelsAndReleasesButTheTimerStaysUsable)
{
    Run("t = Timer() t:SetTimeout(100, function() note('killed') end) t:Kill()");
    EXPECT_EQ(Run("return t:IsActive()"), "false");
    Pass(200);
    EXPECT_EQ(Run("return Log()"), "");
    Run("t:SetTimeout(10)");
    Pass(10);
    EXPECT_EQ(Run("return Log()"), "") << "Kill released the callback";
    Run("t:SetTimeout(10, function() note('again') end)");
    Pass(10);
    EXPECT_EQ(Run("return Log()"), "again@220");
}

TEST_F(LuaTimerTest, KillAllTimersCancelsAndEmptiesTheList)
{
    Run("a = Timer() a:SetTimeout(100, function() note('a') end) "
        "b = Timer() b:SetTimeout(200, function() note('b') end) KillAllTimers()");
    EXPECT_EQ(FirstLuaTimer(), nullptr);
    EXPECT_EQ(Run("return a:IsActive(), b:IsActive()"), "false, false");
    Pass(300);
    EXPECT_EQ(Run("return Log()"), "");
    Run("a:SetTimeout(10)");
    Pass(10);
    EXPECT_EQ(Run("return Log()"), "") << "the callback was released";
    // A dropped timer still works, but a second KillAllTimers no longer
    // reaches it.
    Run("a:SetTimeout(10, function() note('a2') end) KillAllTimers()");
    EXPECT_EQ(Run("return a:IsActive()"), "true");
    Pass(10);
    EXPECT_EQ(Run("return Log()"), "a2@320");
}

// A coroutine is another state: its KillAllTimers cancels nothing of the
// main state's timers, yet empties the list, so a later KillAllTimers on the
// main state cancels nothing either. A timer made inside a coroutine belongs
// to the main state.
TEST_F(LuaTimerTest, KillAllTimersFromACoroutineOnlyEmptiesTheList)
{
    Run("a = Timer() a:SetTimeout(100, function() note('a') end) "
        "coroutine.wrap(function() c = Timer() c:SetTimeout(100, function() note('c') end) KillAllTimers() end)()");
    EXPECT_EQ(FirstLuaTimer(), nullptr);
    EXPECT_EQ(Run("return a:IsActive(), c:IsActive()"), "true, true");
    Run("KillAllTimers()");
    Pass(100);
    EXPECT_EQ(Run("return Log()"), "a@100 c@100");

    Run("coroutine.wrap(function() d = Timer() d:SetTimeout(10, function() note('d') end) end)()");
    ASSERT_NE(FirstLuaTimer(), nullptr);
    EXPECT_EQ(FirstLuaTimer()->state, L);
    Run("KillAllTimers()");
    Pass(10);
    EXPECT_EQ(Run("return Log(), d:IsActive()"), ", false");
}

TEST_F(LuaTimerTest, ACallbackErrorIsReportedOnceAndTheTimerRearms)
{
    Run("_TRACEBACK = debug.traceback errors = 0 function logerror(m) errors = errors + 1 end "
        "t = Timer() t:SetTimeout(10, function() note('boom') error('boom') end) "
        "n = Timer() n:SetTimeout(10, 42)");
    testing::internal::CaptureStdout();
    Pass(10);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("boom"), std::string::npos) << printed;
    EXPECT_EQ(Run("return errors, Log(), t:IsActive(), n:IsActive()"), "1, boom@10, false, false");
    EXPECT_EQ(lua_gettop(L), 0);
    testing::internal::CaptureStdout();
    Run("t:SetTimeout(10)");
    Pass(10);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Run("return errors, Log()"), "2, boom@20");
}

// A chain: each callback arms the next timer (one of them its own); the
// order holds across passes, and timers due together fire in the order
// they were scheduled.
TEST_F(LuaTimerTest, ATimerChainFiresInOrderAcrossPasses)
{
    Run("a, b, c = Timer(), Timer(), Timer() count = 0 "
        "a:SetTimeout(10, function() note('a') b:SetTimeout(20) end) "
        "b:SetTimeout(0, function() note('b') count = count + 1 "
        "  if count < 3 then b:SetTimeout(5) else c:SetTimeout(15) end end) "
        "c:SetTimeout(0, function() note('c') end) "
        "x, y = Timer(), Timer() y:SetTimeout(100, function() note('y') end) x:SetTimeout(100, function() note('x') end)");
    for (int i = 0; i < 30; ++i)
        Pass(5);
    EXPECT_EQ(Run("return Log()"), "a@10 b@30 b@35 b@40 c@55 y@100 x@100");
}

// A scheduled timer whose object is no longer referenced is collected and
// never fires, also when it is collected inside its own callback.
TEST_F(LuaTimerTest, CollectionCancels)
{
    Run("do local t = Timer() t:SetTimeout(10, function() note('lost') end) end collectgarbage('collect')");
    EXPECT_EQ(FirstLuaTimer(), nullptr);
    Pass(20);
    EXPECT_EQ(Run("return Log()"), "");

    Run("keep = Timer() t = Timer() t:SetTimeout(10, function() t = nil collectgarbage('collect') note('self') end)");
    Pass(10);
    EXPECT_EQ(Run("return Log(), t"), "self@30, nil");
    EXPECT_EQ(Run("collectgarbage('collect') return keep:IsActive()"), "false");
    // Only keep is left on the list.
    ASSERT_NE(FirstLuaTimer(), nullptr);
    EXPECT_EQ(FirstLuaTimer()->next, nullptr);
}

TEST_F(LuaTimerTest, MethodsCheckTheirObject)
{
    EXPECT_EQ(Run("return tostring(Timer()):sub(1, 5)"), "Timer");
    EXPECT_EQ(Run("local t = Timer() return pcall(t.SetTimeout, gvector)"), "false, bad argument #1 to '?' (Timer expected, got nil)");
}

}  // namespace
