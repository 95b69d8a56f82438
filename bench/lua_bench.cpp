// The cost of the Lua bindings, measured from inside Lua: one Luna method
// call beside a bare lua_CFunction on plain userdata (the ratio is the
// binding's overhead: the type check, the self removal and the member call),
// and gvector arithmetic with operators that allocate and methods that work
// in place. Each iteration runs a Lua loop of kCalls calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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
                       "local u = plain function run() " + body + " end";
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

BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_BareFunctionOnUserdata);
BENCHMARK(BM_BareMethodOnUserdata);
BENCHMARK(BM_CheckedMethodOnUserdata);
BENCHMARK(BM_LunaMethod);
BENCHMARK(BM_GVectorOperators);
BENCHMARK(BM_GVectorInPlace);
BENCHMARK(BM_GVectorDotCross);

}  // namespace

BENCHMARK_MAIN();
