// The cost of an InventoryItem method call through the binding, measured
// from inside Lua, beside a bare lua_CFunction on a plain userdata. Each
// iteration runs a Lua loop of kCalls calls of each; the counter ratio is
// item call time / bare call time (the binding's overhead: the type check,
// the self removal, the collected-value check and the member call).
//
// GetQuantity has a direct thunk (among the first rows of the table); SetMass
// sits past them and goes through the shared thunk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "quorvath2/common/itemdefs.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaitem.h"
#include "quorvath2/oe/paramtable.h"

namespace {

constexpr int kCalls = 1000;

int BareQuantity(lua_State* L)
{
    lua_pushnumber(L, *static_cast<const double*>(lua_touserdata(L, 1)));
    return 1;
}

struct BenchState {
    BenchState()
    {
        store.RegisterItemClass("flag", CreateGenericInventoryItem, 3);
        ParameterTable table;
        table.SetParameter("Name", "Bench");
        uint32_t type = store.AddDef(DefinitionInfo{"bench item", "flag", "0"}, table, -1);
        L = NewLuaHostState();
        RegisterInvManager(L);
        lua_settop(L, 0);
        PushInventoryItem(L, store.CreateItem(type));
        lua_setglobal(L, "it");
        luaL_newmetatable(L, "plain");
        lua_newtable(L);
        lua_pushcfunction(L, BareQuantity);
        lua_setfield(L, -2, "GetQuantity");
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        *static_cast<double*>(lua_newuserdata(L, sizeof(double))) = 1.0;
        luaL_getmetatable(L, "plain");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "plain");
        const std::string loops = "local n = " + std::to_string(kCalls) +
                                  "\nfunction bare() local p = plain for i = 1, n do p:GetQuantity() end end"
                                  "\nfunction direct() local t = it for i = 1, n do t:GetQuantity() end end"
                                  "\nfunction shared() local t = it for i = 1, n do t:SetMass(1) end end";
        luaL_dostring(L, loops.c_str());
    }
    ~BenchState() { lua_close(L); }

    double Seconds(const char* function)
    {
        auto start = std::chrono::steady_clock::now();
        lua_getglobal(L, function);
        lua_call(L, 0, 0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    InventoryItemDefManager store;
    lua_State* L = nullptr;
};

void RunBeside(benchmark::State& state, const char* itemLoop)
{
    BenchState bench;
    double item = 0.0;
    double bare = 0.0;
    for (auto _ : state) {
        item += bench.Seconds(itemLoop);
        bare += bench.Seconds("bare");
    }
    state.counters["ratio"] = bare > 0.0 ? item / bare : 0.0;
    state.counters["item_ns_per_call"] = item * 1e9 / (static_cast<double>(state.iterations()) * kCalls);
    state.counters["bare_ns_per_call"] = bare * 1e9 / (static_cast<double>(state.iterations()) * kCalls);
}

void BM_ItemMethodDirectThunk(benchmark::State& state) { RunBeside(state, "direct"); }
void BM_ItemMethodSharedThunk(benchmark::State& state) { RunBeside(state, "shared"); }

BENCHMARK(BM_ItemMethodDirectThunk);
BENCHMARK(BM_ItemMethodSharedThunk);

}  // namespace

BENCHMARK_MAIN();
