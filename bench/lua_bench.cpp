// The cost of the Lua bindings, measured from inside Lua: one Luna method
// call beside a bare lua_CFunction on plain userdata (the ratio is the
// binding's overhead: the type check, the self removal and the member call),
// and gvector arithmetic with operators that allocate and methods that work
// in place. Each iteration runs a Lua loop of kCalls calls.
//
// BM_LunaMethodBesidePureLua runs `v:x()` on a gvector and the same call on
// a pure-Lua object (a table whose metatable's __index is its class table,
// the method returning self[1]) in the same iterations, alternating which
// goes first, and reports ratio = pure-Lua time / Luna time of the median
// iterations (1.0: a bound method costs what a Lua one does).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luavector.h"

namespace {

constexpr int kCalls = 1000;

// x of a plain userdata holding three floats, no type check.
int BareX(lua_State* L)
{
    lua_pushnumber(L, static_cast<const float*>(lua_touserdata(L, 1))[0]);
    return 1;
}

// The same with the check a careful bare binding makes.
int CheckedX(lua_State* L)
{
    lua_pushnumber(L, static_cast<const float*>(luaL_checkudata(L, 1, "plain"))[0]);
    return 1;
}

// A state with gvector registered, a plain userdata type "plain" whose
// methods are x (bare) and cx (checked), and the loop `body` compiled as the
// global function `run`.
lua_State* NewBenchState(const std::string& body)
{
    lua_State* L = NewLuaHostState();
    Luna<LuaGVector>::Register(L);
    luaL_newmetatable(L, "plain");
    lua_newtable(L);
    lua_pushcfunction(L, BareX);
    lua_setfield(L, -2, "x");
    lua_pushcfunction(L, CheckedX);
    lua_setfield(L, -2, "cx");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    RegisterLuaFunction(L, nullptr, "barex", BareX);
    float* p = static_cast<float*>(lua_newuserdata(L, 3 * sizeof(float)));
    p[0] = 1, p[1] = 2, p[2] = 3;
    luaL_getmetatable(L, "plain");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plain");
    std::string code = "local N = " + std::to_string(kCalls) +
                       " local v, a, b = gvector(1, 2, 3), gvector(1, 2, 3), gvector(4, 5, 6) "
                       "local u = plain "
                       "local Vec = {} Vec.__index = Vec function Vec:x() return self[1] end "
                       "local t = setmetatable({1, 2, 3}, Vec) "
                       "function run() " + body + " end "
                       "function runluna() for i = 1, N do v:x() end end "
                       "function runlua() for i = 1, N do t:x() end end";
    if (luaL_dostring(L, code.c_str()) != 0)
        fprintf(stderr, "bench script: %s\n", lua_tostring(L, -1));
    return L;
}

void RunLoop(benchmark::State& state, const char* body)
{
    lua_State* L = NewBenchState(body);
    for (auto _ : state) {
        lua_getglobal(L, "run");
        lua_call(L, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    lua_close(L);
}

void BM_EmptyLoop(benchmark::State& state) { RunLoop(state, "for i = 1, N do end"); }
void BM_BareFunctionOnUserdata(benchmark::State& state) { RunLoop(state, "for i = 1, N do barex(u) end"); }
void BM_BareMethodOnUserdata(benchmark::State& state) { RunLoop(state, "for i = 1, N do u:x() end"); }
void BM_CheckedMethodOnUserdata(benchmark::State& state) { RunLoop(state, "for i = 1, N do u:cx() end"); }
void BM_LunaMethod(benchmark::State& state) { RunLoop(state, "for i = 1, N do v:x() end"); }
void BM_GVectorOperators(benchmark::State& state)
{
    RunLoop(state, "for i = 1, N do local c = (a + b) * 0.5 - a end");
}
void BM_GVectorInPlace(benchmark::State& state)
{
    RunLoop(state, "for i = 1, N do v:copy(a) v:add(b) v:mul(0.5) v:subtract(a) end");
}
void BM_GVectorDotCross(benchmark::State& state)
{
    RunLoop(state, "for i = 1, N do local d = a * b local c = a / b end");
}

void BM_PureLuaMethod(benchmark::State& state) { RunLoop(state, "for i = 1, N do t:x() end"); }

double Median(std::vector<double>& v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

double TimeGlobal(lua_State* L, const char* name)
{
    auto start = std::chrono::steady_clock::now();
    lua_getglobal(L, name);
    lua_call(L, 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LunaMethodBesidePureLua(benchmark::State& state)
{
    lua_State* L = NewBenchState("");
    std::vector<double> luna, lua;
    for (auto _ : state) {
        if (luna.size() & 1) {
            lua.push_back(TimeGlobal(L, "runlua"));
            luna.push_back(TimeGlobal(L, "runluna"));
        } else {
            luna.push_back(TimeGlobal(L, "runluna"));
            lua.push_back(TimeGlobal(L, "runlua"));
        }
        state.SetIterationTime(luna.back());
    }
    const double lunaTime = Median(luna), luaTime = Median(lua);
    state.counters["luna_ns_per_call"] = lunaTime / kCalls * 1e9;
    state.counters["lua_ns_per_call"] = luaTime / kCalls * 1e9;
    state.counters["ratio"] = lunaTime > 0 ? luaTime / lunaTime : 0;
    state.SetItemsProcessed(state.iterations() * kCalls);
    lua_close(L);
}

BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_BareFunctionOnUserdata);
BENCHMARK(BM_BareMethodOnUserdata);
BENCHMARK(BM_CheckedMethodOnUserdata);
BENCHMARK(BM_LunaMethod);
BENCHMARK(BM_PureLuaMethod);
BENCHMARK(BM_LunaMethodBesidePureLua)->UseManualTime();
BENCHMARK(BM_GVectorOperators);
BENCHMARK(BM_GVectorInPlace);
BENCHMARK(BM_GVectorDotCross);

}  // namespace

BENCHMARK_MAIN();
