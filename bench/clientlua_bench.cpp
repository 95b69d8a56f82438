// The client's Lua tables and web requests.
//
// BM_InterfaceCall: kCalls calls of an interface-table function through the
// binding (nqinterface.QueryAudio, which looks at the supervisor and pushes
// a string; OVR.GetRenderDepth, a fixed answer) in a Lua loop, beside the
// same loop over a bare lua_CFunction pushing the same value; calls per
// second and ratio = bare time / binding time.
//
// BM_PerformAsyncRoundTrip: one perform_async to a loopback HTTP server and
// back (worker, pipes, event loop, done callback) per iteration; round
// trips per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "nq/net/eventloop.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath3/loopbackhttp.h"
#include "quorvath3/luatables.h"
#include "quorvath3/webrequest.h"

namespace {

constexpr int kCalls = 1000;

int BareString(lua_State* L)
{
    lua_pushstring(L, "BOO NO SOUND.");
    return 1;
}

int CompileLoop(lua_State* L, const std::string& call)
{
    std::string code = "return function() for i = 1, " + std::to_string(kCalls) + " do local x = " + call + " end end";
    if (luaL_dostring(L, code.c_str()) != 0)
        return LUA_NOREF;
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

double TimeLoop(lua_State* L, int ref)
{
    auto start = std::chrono::steady_clock::now();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_call(L, 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_InterfaceCall(benchmark::State& state, const char* call)
{
    lua_State* L = NewLuaHostState();
    RegisterClientModuleTables(L);
    RegisterLuaFunction(L, nullptr, "bare", BareString);
    int binding = CompileLoop(L, call);
    int bare = CompileLoop(L, "bare()");
    if (binding == LUA_NOREF || bare == LUA_NOREF) {
        state.SkipWithError("loop does not compile");
        lua_close(L);
        return;
    }
    double bindingTime = 0, bareTime = 0;
    bool bareFirst = false;
    for (auto _ : state) {
        double b = bareFirst ? TimeLoop(L, bare) : 0;
        double t = TimeLoop(L, binding);
        if (!bareFirst)
            b = TimeLoop(L, bare);
        bareFirst = !bareFirst;
        bindingTime += t;
        bareTime += b;
        state.SetIterationTime(t);
    }
    state.counters["calls_per_s"] = benchmark::Counter(double(kCalls) * double(state.iterations()) / bindingTime);
    state.counters["ratio"] = bareTime / bindingTime;
    lua_close(L);
}
BENCHMARK_CAPTURE(BM_InterfaceCall, QueryAudio, "nqinterface.QueryAudio()")->UseManualTime();
BENCHMARK_CAPTURE(BM_InterfaceCall, GetRenderDepth, "OVR.GetRenderDepth()")->UseManualTime();

void BM_PerformAsyncRoundTrip(benchmark::State& state)
{
    LoopbackHttpServer server;
    EventLoop loop;
    SetWebRequestLoop(&loop);
    lua_State* L = NewLuaHostState();
    if (!OpenCurlModule(L)) {
        state.SkipWithError("no cURL module");
        lua_close(L);
        return;
    }
    std::string setup = "done = 0 handle = cURL.easy_init() handle:setopt(cURL.OPT_URL, '" + server.Url("/hello") +
                        "') callbacks = {done = function() done = done + 1 end, err = function() done = -1 end,"
                        " write = function() end} function fetch() handle:perform_async(callbacks) end";
    luaL_dostring(L, setup.c_str());
    int count = 0;
    for (auto _ : state) {
        luaL_dostring(L, "fetch()");
        ++count;
        for (;;) {
            loop.Poll(0);
            lua_getfield(L, LUA_GLOBALSINDEX, "done");
            int done = static_cast<int>(lua_tonumber(L, -1));
            lua_pop(L, 1);
            if (done < 0) {
                state.SkipWithError("request failed");
                break;
            }
            if (done >= count)
                break;
        }
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    ShutdownWebRequests();
    lua_close(L);
    SetWebRequestLoop(nullptr);
}
BENCHMARK(BM_PerformAsyncRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
