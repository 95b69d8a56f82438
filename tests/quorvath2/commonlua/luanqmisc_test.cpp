// The nqmisc module: the game clock, time differences, the game calendar
// (+2428 years) and natural-order comparison.
#include <unistd.h>

#include "luatest.h"
#include "nq/kernel/clock.h"
#include "quorvath2/commonlua/luanqmisc.h"

namespace {

// Registers nqmisc, which leaves nothing on the stack.
class LuaNQMiscTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        RegisterNQMiscModule(L);
        ASSERT_EQ(lua_gettop(L), 0);
    }
};

// 1767528000 is Sunday 4 January 2026, 12:00:00 UTC.
TEST_F(LuaNQMiscTest, DatesReadInTheGameCalendar)
{
    // Every year is the real year plus 2428, so time 0 reads as 4398, which is 1970 + 2428. The
    // '*t' form has nine fields. An empty format gives "", while a 300-character format raises an
    // error. A time of 1e300 gives nil.
    const LuaCase cases[] = {
        {"return nqmisc.date('!%Y', 1767528000)", "4454"},
        {"return nqmisc.date('!%Y-%m-%d %H:%M:%S %A', 1767528000)", "4454-01-04 12:00:00 Sunday"},
        {"local t = nqmisc.date('!*t', 1767528000) "
         "return t.year, t.month, t.day, t.hour, t.min, t.sec, t.wday, t.yday, t.isdst",
         "4454, 1, 4, 12, 0, 0, 1, 4, false"},
        {"local n = 0 for _ in pairs(nqmisc.date('!*t', 0)) do n = n + 1 end return n", "9"},
        {"return nqmisc.date('!%Y %j', 0)", "4398 001"},
        // Now, for a missing time and for -1 alike, in local time.
        {"return nqmisc.date('%Y') == tostring(os.date('*t').year + 2428), "
         "nqmisc.date('%Y', -1) == nqmisc.date('%Y'), nqmisc.date('*t').year - os.date('*t').year",
         "true, true, 2428"},
        {"return nqmisc.date():find('44%d%d') ~= nil", "true"},
        {"return nqmisc.date('', 0)", ""},
        {"return nqmisc.date(string.rep('x', 300), 0)", "error: test:1: `date' format too long"},
        {"return nqmisc.date('!%Y', 1e300)", "nil"},
        // Two billion years on, the game year still fits an int and both
        // forms agree with os.date's year; near the int limit it does not,
        // and the date is nil instead of a wrapped year.
        {"local t = 6.3e16 local real = os.date('!*t', t).year "
         "return nqmisc.date('!*t', t).year - real, tonumber(nqmisc.date('!%Y', t)) - real",
         "2428, 2428"},
        {"return nqmisc.date('!%Y', 6.7768e16), nqmisc.date('!*t', 6.7768e16)", "nil, nil"},
        {"return nqmisc.date({})", "error: test:1: bad argument #1 to 'date' (string expected, got table)"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaNQMiscTest, DiffTimeTruncatesAndWrapsToSigned32Bits)
{
    // Both arguments are truncated toward zero to signed 32-bit values, and the result is the
    // second minus the first. 1000.7 and 2000.2 give 2000 - 1000 = 1000. 4294967290 wraps to -6
    // and 4294967301 wraps to 5, giving 11. -1.9 and 1.9 become -1 and 1, giving 2. Missing,
    // non-number and NaN arguments count as 0.
    const LuaCase cases[] = {
        {"return nqmisc.DiffTime(1000.7, 2000.2)", "1000"},
        {"return nqmisc.DiffTime(2000, 1000)", "-1000"},
        {"return nqmisc.DiffTime(4294967290, 4294967296 + 5)", "11"},
        {"return nqmisc.DiffTime(0, 2147483648)", "-2147483648"},
        {"return nqmisc.DiffTime(-1.9, 1.9)", "2"},
        {"return nqmisc.DiffTime(), nqmisc.DiffTime('x', 5), nqmisc.DiffTime(0, 0/0)", "0, 5, 0"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaNQMiscTest, NaturalOrder)
{
    // Digit runs compare as numbers, so file9 sorts before file10. The case-insensitive form
    // returns 0 for ABC and abc, while the case-sensitive one puts ABC first. Number arguments are
    // accepted and compared as text.
    const LuaCase cases[] = {
        {"return nqmisc.strnatcmp('file9', 'file10') < 0, nqmisc.strnatcmp('file10', 'file9') > 0", "true, true"},
        {"return nqmisc.strnatcasecmp('ABC', 'abc'), nqmisc.strnatcmp('ABC', 'abc') < 0", "0, true"},
        {"local t = {'ship10', 'Ship9', 'ship1', 'SHIP2'} "
         "table.sort(t, function(a, b) return nqmisc.strnatcasecmp(a, b) < 0 end) return table.concat(t, ' ')",
         "ship1 SHIP2 Ship9 ship10"},
        {"return nqmisc.strnatcmp(10, 9)", "1"},
        {"return nqmisc.strnatcmp('a')", "error: test:1: bad argument #2 to 'strnatcmp' (string expected, got no value)"},
        {"return nqmisc.strnatcasecmp(nil, 'a')",
         "error: test:1: bad argument #1 to 'strnatcasecmp' (string expected, got nil)"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaNQMiscTest, GameTimeIsUnsigned32BitsAndZeroWithoutAClock)
{
    // Without a current clock the game time is 0. The override mode is set back to 0 at the end so
    // later tests do not inherit -1.
    SetCurrentGameClock(nullptr);
    EXPECT_EQ(Run("return nqmisc.GetGameTime()"), "0");
    SetClockOverrideMode(-1);
    SetClockOverrideTime(5000);
    GameClock clock;
    clock.Reset(12345);
    SetCurrentGameClock(&clock);
    EXPECT_EQ(Run("return nqmisc.GetGameTime()"), "12345");
    clock.Reset(-1);
    // A clock reset to -1 reads as 4294967295, so the time is reported as an unsigned 32-bit
    // value.
    EXPECT_EQ(Run("return nqmisc.GetGameTime()"), "4294967295");
    SetCurrentGameClock(nullptr);
    SetClockOverrideMode(0);
}

TEST_F(LuaNQMiscTest, HostName)
{
    char name[256] = "";
    // The buffer is zero-filled and one byte is held back, so the name stays terminated even if
    // gethostname truncates it.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(Run("return nqmisc.NQGetHostName()"), name);
}

}  // namespace
