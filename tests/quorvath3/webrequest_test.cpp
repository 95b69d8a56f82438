// Scripts' asynchronous web requests end to end: the client's Lua state
// fetches from a loopback HTTP server through cURL's perform_async, and the
// replies reach the right callbacks through the engine's event loop.
#include "quorvath3/webrequest.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "nq/encode/huffman_tables.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/loopbackhttp.h"
#include "quorvath3/luaeval.h"

namespace {

// fetch(name, url, options) starts a request whose callbacks append to
// `log` and collect the body and headers by name.
constexpr const char* kFetch = R"(
log, bodies, headers = {}, {}, {}
function fetch(name, url, options)
  options = options or {}
  local c = cURL.easy_init()
  c:setopt(cURL.OPT_URL, url)
  bodies[name] = ''
  headers[name] = {}
  local callbacks = {
    done = function() log[#log + 1] = name .. ' done ' .. bodies[name] end,
    err = function() log[#log + 1] = name .. ' err' end,
    write = function(s) bodies[name] = bodies[name] .. s end,
    putData = options.put,
  }
  if options.headers then
    callbacks.header = function(s) headers[name][#headers[name] + 1] = s end
  end
  if options.nowrite then callbacks.write = nil end
  c:perform_async(callbacks)
  return c
end
)";

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHuffmanContextTables();
        SetWebRequestLoop(&engine_.eventLoop);
        engine_.InitLua();
        L = engine_.lua;
        ASSERT_NE(L, nullptr);
        ASSERT_TRUE(server_.Port() > 0);
        Run(kFetch);
        lua_pushstring(L, server_.Url("").c_str());
        lua_setfield(L, LUA_GLOBALSINDEX, "base");
    }
    void TearDown() override { SetWebRequestLoop(nullptr); }

    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1); }
    std::string Eval(const std::string& expression) { return LuaEval(L, expression); }
    // Runs the event loop until `#log` reaches count (or 10 s pass).
    bool WaitForLog(int count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            engine_.eventLoop.Poll(0);
            if (std::stoi(Eval("#log")) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    LoopbackHttpServer server_;
    ScopedWorkDir dir_;
    ClientEngine engine_;
    lua_State* L = nullptr;
};

TEST_F(WebRequestTest, OverlappingRequestsReachTheirOwnCallbacks)
{
    // The slow one is sent first: with shared callbacks its body would
    // arrive in the second request's functions.
    Run("fetch('a', base .. '/slow/150/first') fetch('b', base .. '/hello') fetch('c', base .. '/big/70000')");
    EXPECT_EQ(WebRequestsInFlight(), 3);
    ASSERT_TRUE(WaitForLog(3));
    EXPECT_EQ(Eval("log[1]"), "a done first");
    EXPECT_EQ(Eval("log[2]"), "b done hello");
    EXPECT_EQ(Eval("#bodies.c"), "70000");
    EXPECT_EQ(Eval("log[3]:sub(1, 7)"), "c done ");
    EXPECT_EQ(WebRequestsInFlight(), 0);
}

TEST_F(WebRequestTest, UploadsAndHeaders)
{
    struct Case {
        const char* put;
        const char* reply;
    } cases[] = {
        {"'payload-123'", "PUT payload-123"},
        {"''", "PUT "},                       // an empty upload sends 0 bytes
        {"string.rep('z', 5000)", nullptr},  // sent after 100-continue
    };
    int n = 0;
    for (const Case& c : cases)
        Run("fetch('u" + std::to_string(++n) + "', base .. '/echo', {put = " + c.put + ", headers = true})");
    ASSERT_TRUE(WaitForLog(3));
    EXPECT_EQ(Eval("bodies.u1"), cases[0].reply);
    EXPECT_EQ(Eval("bodies.u2"), cases[1].reply);
    EXPECT_EQ(Eval("bodies.u3 == 'PUT ' .. string.rep('z', 5000)"), "true") << Eval("#bodies.u3");
    for (const char* line : {"HTTP/1.1 200 OK\\r\\n", "X-Test: yes\\r\\n"})
        EXPECT_EQ(Eval(std::string("(function() for _, h in ipairs(headers.u1) do if h == '") + line +
                       "' then return 'found' end end end)()"),
                  "found")
            << line;
}

TEST_F(WebRequestTest, FailuresReachErrAndOnlyHttpIsSpoken)
{
    // A closed port, a scheme other than http and https, and a redirect to
    // a local file: each ends in err without a body.
    Run("fetch('closed', 'http://127.0.0.1:1/') fetch('file', 'file:///etc/hostname') "
        "fetch('redirect', base .. '/redirect')");
    Run("c = cURL.easy_init() c:setopt(cURL.OPT_URL, base .. '/redirect') c:setopt(cURL.OPT_FOLLOWLOCATION, 1)"
        " c:perform_async({done = function() log[#log + 1] = 'follow done ' .. follow end,"
        " err = function() log[#log + 1] = 'follow err' end, write = function(s) follow = (follow or '') .. s end})");
    ASSERT_TRUE(WaitForLog(4));
    EXPECT_EQ(Eval("log[1]"), "closed err");
    EXPECT_EQ(Eval("log[2]"), "file err");
    EXPECT_EQ(Eval("bodies.file"), "");
    EXPECT_EQ(Eval("log[3]"), "redirect done ");  // the 302 itself, not followed
    EXPECT_EQ(Eval("log[4]"), "follow err");
    EXPECT_EQ(Eval("follow"), "nil");
}

TEST_F(WebRequestTest, ArgumentErrorsAndHandlesInUse)
{
    struct Case {
        const char* call;
        const char* error;
    } cases[] = {
        {"cURL.easy_init():perform_async({err = function() end})", "missing done callback"},
        {"cURL.easy_init():perform_async({done = function() end})", "missing err callback"},
        {"cURL.easy_init():perform_async()", "missing done callback"},
        {"cURL.easy_init():perform_async(5)", "table expected"},
        {"cURL.easy_init().perform_async({}, {})", "CURL.easy expected"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Eval("select(2, pcall(function() " + std::string(c.call) + " end))").find(c.error),
                  std::string::npos)
            << c.call;
    Run("busy = fetch('busy', base .. '/slow/100/late')");
    EXPECT_NE(Eval("select(2, pcall(busy.setopt, busy, cURL.OPT_URL, base))").find("running"), std::string::npos);
    EXPECT_NE(Eval("select(2, pcall(busy.perform, busy))").find("running"), std::string::npos);
    ASSERT_TRUE(WaitForLog(1));
    EXPECT_EQ(Eval("log[1]"), "busy done late");
    // Once finished, the handle is free again, also from its own callback.
    Run("busy:perform_async({done = function() log[#log + 1] = 'again' end, err = print})");
    ASSERT_TRUE(WaitForLog(2));
    EXPECT_EQ(Eval("log[2]"), "again");
}

// A second perform_async on a handle whose transfer runs replaces its
// callbacks: the body still to come and the completion reach the new ones,
// and the transfer runs once. The server pauses 150 ms before its reply, so
// the replacement comes before any of it.
TEST_F(WebRequestTest, ASecondRequestOnABusyHandleReplacesItsCallbacks)
{
    struct Case {
        const char* second;  // the second call's table
        const char* log;     // what the completion logs
        const char* first;   // the first request's body as its write saw it
    } cases[] = {
        {"{done = function() log[#log + 1] = 'second done ' .. (second or '') end, err = print,"
         " write = function(s) second = (second or '') .. s end}",
         "second done late", ""},
        // Without write the rest of the body goes nowhere.
        {"{done = function() log[#log + 1] = 'second done ' .. tostring(second) end, err = print}",
         "second done nil", ""},
        // Upload data cannot reach a transfer that runs: it is ignored.
        {"{done = function() log[#log + 1] = 'second done ' .. (second or '') end, err = print,"
         " write = function(s) second = (second or '') .. s end, putData = 'ignored'}",
         "second done late", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        Run("log, second = {}, nil busy = fetch('busy', base .. '/slow/150/late')");
        Run(std::string("busy:perform_async(") + c.second + ")");
        EXPECT_EQ(WebRequestsInFlight(), 1) << c.second;
        ASSERT_TRUE(WaitForLog(1)) << c.second;
        EXPECT_EQ(Eval("log[1]"), c.log) << c.second;
        EXPECT_EQ(Eval("bodies.busy"), c.first) << c.second;
        EXPECT_EQ(WebRequestsInFlight(), 0) << c.second;
        ++n;
    }
    // One transfer per first call: the server saw each request once.
    int gets = 0;
    for (const std::string& request : server_.Requests())
        gets += request.rfind("GET /slow/150/late", 0) == 0;
    EXPECT_EQ(gets, n);
    // A second call without done or err still raises, and the first
    // request's callbacks stay.
    Run("log = {} busy = fetch('busy', base .. '/slow/150/kept')");
    EXPECT_NE(Eval("select(2, pcall(busy.perform_async, busy, {err = print}))").find("missing done callback"),
              std::string::npos);
    ASSERT_TRUE(WaitForLog(1));
    EXPECT_EQ(Eval("log[1]"), "busy done kept");
}

TEST_F(WebRequestTest, EscapeIsLibcurlsUrlEscaping)
{
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"'a b&c=d/e?f'", "a%20b%26c%3Dd%2Fe%3Ff"},
        {"'Az09-._~'", "Az09-._~"},
        {"'\\0\\255'", "%00%FF"},
        {"''", ""},
        {"42", "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(std::string("cURL.easy_init():escape(") + c.text + ")"), c.escaped) << c.text;
    EXPECT_NE(Eval("select(2, pcall(cURL.easy_init().escape, cURL.easy_init()))").find("string expected"),
              std::string::npos);
    EXPECT_NE(Eval("select(2, pcall(cURL.easy_init().escape, {}, 'x'))").find("CURL.easy expected"),
              std::string::npos);
    // Usable while the handle's transfer runs.
    Run("busy = fetch('busy', base .. '/slow/100/x')");
    EXPECT_EQ(Eval("busy:escape('?')"), "%3F");
    ASSERT_TRUE(WaitForLog(1));
}

TEST_F(WebRequestTest, AHandleInUseIsNotCollectedAndErrorsInCallbacksAreContained)
{
    Run("fetch('dropped', base .. '/slow/100/kept') collectgarbage('collect') collectgarbage('collect')");
    Run("local c = cURL.easy_init() c:setopt(cURL.OPT_URL, base .. '/hello')"
        " c:perform_async({done = function() error('boom') end, err = print})"
        " fetch('after', base .. '/hello')");
    ASSERT_TRUE(WaitForLog(2));
    EXPECT_EQ(Eval("log[1]"), "dropped done kept");
    EXPECT_EQ(Eval("log[2]"), "after done hello");
}

TEST_F(WebRequestTest, ShutdownWithRequestsOutstandingFreesThem)
{
    Run("fetch('a', base .. '/slow/100/x') fetch('b', base .. '/hello')");
    ShutdownWebRequests();
    EXPECT_EQ(WebRequestsInFlight(), 0);
    engine_.eventLoop.Poll(0);
    EXPECT_EQ(Eval("#log"), "0");
    // A later request starts a new worker.
    Run("fetch('c', base .. '/hello')");
    ASSERT_TRUE(WaitForLog(1));
    EXPECT_EQ(Eval("log[1]"), "c done hello");
}

}  // namespace
