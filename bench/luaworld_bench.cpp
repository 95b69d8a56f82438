// The scripts' world measured from inside Lua.
//
// BM_ObjectMethodBesideBareCall runs `o:GetMass()` on an "OEObject" and the
// same read through a bare lua_CFunction on a plain userdata holding the
// Object pointer, in the same iterations, and reports ratio = binding time /
// bare time (the cost of the type check, the self removal and the member
// call over a bare function).
//
// BM_OctreeQuerySphereFromLua/N: OE.OctreeQuerySphere from Lua over N
// objects on a 100 x 100 grid (spacing 10), each query a radius-25 sphere
// (about 20 objects found), the result table built every time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luaobject.h"
#include "quorvath2/commonlua/luaoe.h"
#include "quorvath2/commonlua/luavector.h"
#include "quorvath2/oe/objectengine.h"

namespace {

constexpr int kCalls = 1000;

int BareMass(lua_State* L)
{
    lua_pushnumber(L, (*static_cast<Object**>(lua_touserdata(L, 1)))->mass);
    return 1;
}

lua_State* NewWorldState()
{
    lua_State* L = NewLuaHostState();
    Luna<LuaGVector>::Register(L);
    RegisterOEModule(L);
    lua_settop(L, 0);
    return L;
}

void Compile(lua_State* L, const char* name, const std::string& body)
{
    std::string code = "function " + std::string(name) + "() " + body + " end";
    luaL_dostring(L, code.c_str());
}

double TimeCall(lua_State* L, const char* name)
{
    auto start = std::chrono::steady_clock::now();
    lua_getglobal(L, name);
    lua_call(L, 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ObjectMethodBesideBareCall(benchmark::State& state)
{
    lua_State* L = NewWorldState();
    Object* object = new Object;
    object->mass = 3.0f;
    PushOEObject(L, object);
    lua_setglobal(L, "o");
    *static_cast<Object**>(lua_newuserdata(L, sizeof(Object*))) = object;
    lua_setglobal(L, "u");
    lua_register(L, "baremass", BareMass);
    Compile(L, "bound", "local o = o for i = 1, " + std::to_string(kCalls) + " do o:GetMass() end");
    Compile(L, "bare", "local u, f = u, baremass for i = 1, " + std::to_string(kCalls) + " do f(u) end");
    std::vector<double> bound, bare;
    for (auto _ : state) {
        bound.push_back(TimeCall(L, "bound"));
        bare.push_back(TimeCall(L, "bare"));
    }
    std::sort(bound.begin(), bound.end());
    std::sort(bare.begin(), bare.end());
    if (!bare.empty() && bare[bare.size() / 2] > 0)
        state.counters["ratio"] = bound[bound.size() / 2] / bare[bare.size() / 2];
    state.SetItemsProcessed(state.iterations() * kCalls * 2);
    lua_close(L);  // releases the object
}
BENCHMARK(BM_ObjectMethodBesideBareCall);

void BM_OctreeQuerySphereFromLua(benchmark::State& state)
{
    ObjectEngine engine;
    engine.own_node = 1;
    TheObjectEngine = &engine;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        Object* object = new Object;
        object->key = MakeObjectKey(static_cast<uint16_t>(i + 1), 1);
        object->position = {static_cast<float>(i % 100) * 10.0f, static_cast<float>(i / 100) * 10.0f, 0.0f};
        object->shape.radius = 2.0f;
        object->shape.radiusSquared = 4.0f;
        object->AddToWorld(0);
    }
    lua_State* L = NewWorldState();
    Compile(L, "query", "local c = gvector(200, 50, 0) local n = 0 for i = 1, 100 do "
                        "n = n + #OE.OctreeQuerySphere(c, 25) end return n");
    for (auto _ : state) {
        lua_getglobal(L, "query");
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    lua_close(L);
    engine.Clear();
    TheObjectEngine = nullptr;
}
BENCHMARK(BM_OctreeQuerySphereFromLua)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
