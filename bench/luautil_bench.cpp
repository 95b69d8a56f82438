// The scripts' utility modules, measured from inside Lua.
//
// BM_BitBand, BM_Math3dAddVector: kCalls calls of bit.band and of
// math3d.addvector in a Lua loop, each in the same iterations as the same
// loop over a bare lua_CFunction taking the same arguments (no type check
// for the bare vector call: it reads the userdata's floats directly),
// alternating which goes first. Reports calls per second of the binding and
// ratio = bare time / binding time of the median iterations (1.0: the
// binding costs what a bare function does).
//
// BM_Timers10k: 10,000 timers armed from Lua with one callback, then fired
// by one event-loop pass on the frozen engine clock; timers per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "nq/kernel/clock.h"
#include "nq/net/eventloop.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luamath3d.h"
#include "quorvath2/commonlua/luatimer.h"
#include "quorvath2/commonlua/luavector.h"

namespace {

constexpr int kCalls = 1000;

int BareBand(lua_State* L)
{
    uint32_t a = static_cast<uint32_t>(static_cast<int64_t>(lua_tonumber(L, 1)));
    uint32_t b = static_cast<uint32_t>(static_cast<int64_t>(lua_tonumber(L, 2)));
    lua_pushnumber(L, a & b);
    return 1;
}

int BareAddVector(lua_State* L)
{
    const GVector* a = static_cast<const GVector*>(lua_touserdata(L, 1));
    const GVector* b = static_cast<const GVector*>(lua_touserdata(L, 2));
    PushGVector(L, *a + *b);
    return 1;
}

lua_State* NewBenchState()
{
    lua_State* L = NewLuaHostState();
    OpenLuaMath3dModules(L);
    RegisterLuaFunction(L, nullptr, "bareband", BareBand);
    RegisterLuaFunction(L, nullptr, "bareadd", BareAddVector);
    return L;
}

// Compiles `body` (a loop of kCalls calls) as a function left in the
// registry; returns its reference.
int CompileLoop(lua_State* L, const std::string& body)
{
    std::string code = "return function() for i = 1, " + std::to_string(kCalls) + " do " + body + " end end";
    if (luaL_dostring(L, code.c_str()) != 0)
        abort();
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

double TimeLoop(lua_State* L, int ref)
{
    auto start = std::chrono::steady_clock::now();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_call(L, 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void RunPaired(benchmark::State& state, const char* prelude, const char* binding, const char* bare)
{
    lua_State* L = NewBenchState();
    if (luaL_dostring(L, prelude) != 0)
        abort();
    int bound = CompileLoop(L, binding);
    int plain = CompileLoop(L, bare);
    std::vector<double> boundTimes, plainTimes;
    bool bareFirst = false;
    for (auto _ : state) {
        if (bareFirst)
            plainTimes.push_back(TimeLoop(L, plain));
        boundTimes.push_back(TimeLoop(L, bound));
        if (!bareFirst)
            plainTimes.push_back(TimeLoop(L, plain));
        bareFirst = !bareFirst;
    }
    state.counters["binding_calls_per_s"] = kCalls / Median(boundTimes);
    state.counters["bare_calls_per_s"] = kCalls / Median(plainTimes);
    state.counters["ratio"] = Median(plainTimes) / Median(boundTimes);
    lua_close(L);
}

void BM_BitBand(benchmark::State& state)
{
    RunPaired(state, "", "local x = bit.band(i, 255)", "local x = bareband(i, 255)");
}
BENCHMARK(BM_BitBand);

void BM_Math3dAddVector(benchmark::State& state)
{
    RunPaired(state, "a, b = gvector(1, 2, 3), gvector(4, 5, 6)", "local v = math3d.addvector(a, b)",
              "local v = bareadd(a, b)");
}
BENCHMARK(BM_Math3dAddVector);

void BM_Timers10k(benchmark::State& state)
{
    constexpr int kTimers = 10000;
    SetClockOverrideMode(-1);
    int64_t now = 1000;
    SetClockOverrideTime(now);
    EventLoop loop;
    lua_State* L = NewLuaHostState();
    SetLuaTimerHost(&loop, L);
    Luna<LuaTimer>::Register(L);
    std::string setup = "fired = 0 function f() fired = fired + 1 end timers = {} "
                        "for i = 1, " + std::to_string(kTimers) + " do timers[i] = Timer() end "
                        "function arm() for i = 1, #timers do timers[i]:SetTimeout(1, f) end end";
    if (luaL_dostring(L, setup.c_str()) != 0)
        abort();
    for (auto _ : state) {
        lua_getglobal(L, "arm");
        lua_call(L, 0, 0);
        SetClockOverrideTime(++now);
        loop.Poll(0);
    }
    lua_getglobal(L, "fired");
    if (lua_tonumber(L, -1) != static_cast<double>(kTimers) * static_cast<double>(state.iterations()))
        state.SkipWithError("not every timer fired in its pass");
    state.counters["timers_per_s"] = benchmark::Counter(static_cast<double>(kTimers) * state.iterations(),
                                                        benchmark::Counter::kIsRate);
    lua_close(L);
    SetLuaTimerHost(nullptr, nullptr);
    SetClockOverrideMode(0);
}
BENCHMARK(BM_Timers10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
