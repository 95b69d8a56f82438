// The host core: the protected call with its traceback and error report, the
// stack-trace text, registration and the static registration list, and Lua
// errors unwinding C++ frames.
#include <string>

#include "luatest.h"

namespace {

// Pushes the global function `name` and calls it through CallWithTraceback,
// capturing what is printed.
struct CallResult {
    int status;
    std::string printed;
};

CallResult CallGlobal(lua_State* L, const char* name, int nargs = 0, int nresults = 0)
{
    lua_getglobal(L, name);
    if (nargs > 0)
        lua_insert(L, -1 - nargs);
    testing::internal::CaptureStdout();
    int status = CallWithTraceback(L, nargs, nresults);
    return {status, testing::internal::GetCapturedStdout()};
}

TEST_F(LuaHostTest, CallWithTracebackSuccessLeavesResultsOrNothing)
{
    ASSERT_EQ(Run("function pair(a) return a, a * 2 end"), "");
    lua_pushstring(L, "below");
    lua_pushnumber(L, 4);
    CallResult r = CallGlobal(L, "pair", 1, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(lua_gettop(L), 1);

    lua_pushnumber(L, 5);
    r = CallGlobal(L, "pair", 1, LUA_MULTRET);
    ASSERT_EQ(lua_gettop(L), 3);
    EXPECT_EQ(lua_tonumber(L, 2), 5);
    EXPECT_EQ(lua_tonumber(L, 3), 10);
    EXPECT_STREQ(lua_tostring(L, 1), "below");
}

// The handler's text is printed as it is, logerror gets the same value, and
// the stack is cut back to below the function.
TEST_F(LuaHostTest, CallWithTracebackReportsThroughHandlerAndLogerror)
{
    ASSERT_EQ(Run("_TRACEBACK = debug.traceback "
                  "function logerror(m) logged = m end "
                  "function inner() error('deep trouble') end "
                  "function outer(x) inner() end"),
              "");
    lua_pushstring(L, "below");
    lua_pushnumber(L, 1);
    CallResult r = CallGlobal(L, "outer", 1, 0);
    EXPECT_EQ(r.status, LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(r.printed.rfind("test:1: deep trouble\nstack traceback:\n", 0), 0u) << r.printed;
    EXPECT_NE(r.printed.find("in function 'inner'"), std::string::npos);
    EXPECT_NE(r.printed.find("in function <test:1>"), std::string::npos);
    EXPECT_EQ(Run("return logged"), r.printed);
}

TEST_F(LuaHostTest, CallWithTracebackFailureCases)
{
    struct Case {
        const char* setup;
        int status;
        const char* printed;
    } const cases[] = {
        // No logerror: still printed.
        {"_TRACEBACK = function(m) return 'H:' .. m end function f() error('x', 0) end", LUA_ERRRUN, "H:x"},
        // No handler function: Lua's own message.
        {"_TRACEBACK = nil function f() error('x', 0) end", LUA_ERRERR, "error in error handling"},
        // An error value without a string form gets a line of its own.
        {"_TRACEBACK = function(m) return m end function f() error({}) end", LUA_ERRRUN,
         "(error object is a table value)\n"},
        // A failing logerror is reported and the error still printed.
        {"_TRACEBACK = function(m) return m end function logerror() error('log broke', 0) end "
         "function f() error('x', 0) end",
         LUA_ERRRUN, "logerror failed: log broke\nx"},
        // Globals that raise on unknown names do not turn the report into a panic.
        {"_TRACEBACK = function(m) return m end logerror = nil function f() error('x', 0) end "
         "setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k, 2) end})",
         LUA_ERRRUN, "x"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.setup), "") << c.setup;
        CallResult r = CallGlobal(L, "f");
        EXPECT_EQ(r.status, c.status) << c.setup;
        EXPECT_EQ(r.printed, c.printed) << c.setup;
        EXPECT_EQ(lua_gettop(L), 0) << c.setup;
        lua_pushnil(L);
        lua_setmetatable(L, LUA_GLOBALSINDEX);
    }
}

int PrintTrace(lua_State* L)
{
    lua_pushstring(L, LuaPrintStackTrace(L));
    return 1;
}

int ReportError(lua_State* L)
{
    LuaReportError(L, luaL_optstring(L, 1, nullptr));
    return 0;
}

// Levels innermost first, numbered from 1; a C level shows "[C]" and -1.
TEST_F(LuaHostTest, StackTraceAndErrorReportText)
{
    RegisterLuaFunction(L, nullptr, "probe", PrintTrace);
    RegisterLuaFunction(L, nullptr, "report", ReportError);
    ASSERT_EQ(Run("function f()\n  local r = probe()\n  return r\nend\nlocal t = {}\nfunction t.g()\n"
                  "  report('bad handle')\nend\nhandler = t"),
              "");
    const std::string trace =
        "*** Stack trace:\n"
        "   1 [C]:-1   in probe (global)\n"
        "   2 test:2    in f (global)\n"
        "   3 test:1    in (null) ()\n";
    testing::internal::CaptureStdout();
    std::string returned = Run("local r = f()\nreturn r");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), trace);
    EXPECT_EQ(returned, trace);

    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("handler.g()"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*** Lua error: bad handle\n"
              "*** Stack trace:\n"
              "   1 [C]:-1   in report (global)\n"
              "   2 test:7    in g (field)\n"
              "   3 test:1    in (null) ()\n");
}

TEST_F(LuaHostTest, PanicPrintsTheReportAndEndsTheProcess)
{
    EXPECT_EXIT(
        {
            lua_pushstring(L, "unprotected");
            lua_error(L);
        },
        testing::ExitedWithCode(EXIT_FAILURE), "");
}

// A Lua error raised below a C++ frame runs that frame's destructors.
struct SetOnExit {
    bool* flag;
    ~SetOnExit() { *flag = true; }
};

bool g_unwound = false;

int RaiseBelowGuard(lua_State* L)
{
    SetOnExit guard{&g_unwound};
    luaL_error(L, "raised with a guard alive");
    return 0;
}

TEST_F(LuaHostTest, LuaErrorUnwindsCxxFrames)
{
    g_unwound = false;
    RegisterLuaFunction(L, nullptr, "raise", RaiseBelowGuard);
    ASSERT_EQ(Run("_TRACEBACK = function(m) return m end function f() raise() end"), "");
    CallResult r = CallGlobal(L, "f");
    EXPECT_EQ(r.status, LUA_ERRRUN);
    EXPECT_EQ(r.printed, "test:1: raised with a guard alive");
    EXPECT_TRUE(g_unwound);
}

int ReturnSeven(lua_State* L)
{
    lua_pushnumber(L, 7);
    return 1;
}

TEST_F(LuaHostTest, RegisterLuaFunctionCreatesOrExtendsTables)
{
    RegisterLuaFunction(L, "Game", "Quit", ReturnSeven);
    RegisterLuaFunction(L, "Game", "Other", ReturnSeven);
    RegisterLuaFunction(L, nullptr, "seven", ReturnSeven);
    ASSERT_EQ(Run("Existing = { keep = 1 }"), "");
    RegisterLuaFunction(L, "Existing", "f", ReturnSeven);
    EXPECT_EQ(lua_gettop(L), 0);
    const LuaCase cases[] = {
        {"return Game.Quit(), Game.Other(), seven()", "7, 7, 7"},
        {"return Existing.keep, Existing.f()", "1, 7"},
        {"return os.clock_gettime(), os.clock_gettime(1, 'x', {})", "0, 0"},
    };
    RunCases(cases, std::size(cases));
}

int ReturnOne(lua_State* L)
{
    lua_pushnumber(L, 1);
    return 1;
}

int ReturnTwo(lua_State* L)
{
    lua_pushnumber(L, 2);
    return 1;
}

// Registered at static initialisation, as modules that register themselves do.
StaticLuaFunction g_first("static_one", ReturnOne);
StaticLuaFunction g_second("StaticTable", "two", ReturnTwo);
StaticLuaFunction g_overrides("static_one", ReturnTwo);

TEST_F(LuaHostTest, StaticListRegistersInReverseOrderAndEmpties)
{
    // The list holds the nodes of this file, newest first.
    ASSERT_EQ(FirstStaticLuaFunction(), &g_overrides);
    EXPECT_EQ(g_overrides.next, &g_second);
    EXPECT_EQ(g_second.next, &g_first);
    RegisterStaticLuaFunctions(L);
    // The oldest node registers last, so its function wins.
    EXPECT_EQ(Run("return static_one(), StaticTable.two()"), "1, 2");

    FreeStaticLuaFunctions();
    EXPECT_EQ(FirstStaticLuaFunction(), nullptr);
    lua_State* fresh = NewLuaHostState();
    RegisterStaticLuaFunctions(fresh);
    EXPECT_EQ(RunLua(fresh, "return static_one, StaticTable"), "nil, nil");
    lua_close(fresh);
}

}  // namespace
