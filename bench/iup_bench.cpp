// The element core's costs: the hash table's set and get at 10 to 10k text
// keys beside std::unordered_map (compare the two rows of a size for the
// ratio); an attribute read found in the element's own table, inherited
// through ancestors, and absent; and a Lua callback round trip (driver
// event, stub, iup.callbackhandler, result) beside a bare lua_pcall of an
// empty function; appending to a box of many children and destroying
// elements beside a large name table, whose cost per element stays flat.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "iup/itable.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/iuplua5/iuplua.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

std::vector<std::string> Keys(int64_t count)
{
    std::vector<std::string> keys;
    for (int64_t i = 0; i < count; ++i)
        keys.push_back("ATTRIBUTE_" + std::to_string(i));
    return keys;
}

void BM_ItableSetGet(benchmark::State& state)
{
    std::vector<std::string> keys = Keys(state.range(0));
    static char value[] = "value";
    for (auto _ : state) {
        Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED);
        for (const std::string& k : keys)
            iupTableSet(t, k.c_str(), value, IUP_POINTER);
        for (const std::string& k : keys)
            benchmark::DoNotOptimize(iupTableGet(t, k.c_str()));
        iupTableDestroy(t);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ItableSetGet)->RangeMultiplier(10)->Range(10, 10000);

void BM_UnorderedMapSetGet(benchmark::State& state)
{
    std::vector<std::string> keys = Keys(state.range(0));
    static char value[] = "value";
    for (auto _ : state) {
        std::unordered_map<std::string, void*> m;
        for (const std::string& k : keys)
            m[k] = value;
        for (const std::string& k : keys)
            benchmark::DoNotOptimize(m.find(k));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedMapSetGet)->RangeMultiplier(10)->Range(10, 10000);

// A chain of `depth` boxes with a label at the bottom; FONT on the root.
void BM_AttributeRead(benchmark::State& state)
{
    qdCreateRegistries();
    IupOpen();
    Ihandle* root = IupVbox(nullptr);
    IupSetAttribute(root, "FONT", "Courier");
    Ihandle* leaf = root;
    for (int64_t i = 0; i < state.range(0); ++i) {
        Ihandle* child = IupVbox(nullptr);
        IupAppend(leaf, child);
        leaf = child;
    }
    IupSetAttribute(leaf, "TITLE", "own");
    const char* name = state.range(1) ? "FONT" : "TITLE";
    for (auto _ : state)
        benchmark::DoNotOptimize(IupGetAttribute(leaf, name));
    IupDestroy(root);
    IupClose();
    qdFreeRegistries();
}
BENCHMARK(BM_AttributeRead)->ArgNames({"depth", "inherited"})->Args({0, 0})->Args({4, 1})->Args({16, 1});

// Raises the callback named by the element's attribute, as the driver does.
int Raise(Ihandle* e, const char* attribute)
{
    Icallback cb = IupGetFunction(IupGetAttribute(e, attribute));
    return cb ? cb(e) : IUP_DEFAULT;
}

int Stub(Ihandle* e)
{
    lua_State* L = iuplua_callbackbegin(e, "action");
    return L ? iuplua_callbackend(L, 0) : IUP_DEFAULT;
}

void BM_LuaCallbackRoundTrip(benchmark::State& state)
{
    qdCreateRegistries();
    IupOpen();
    lua_State* L = NewLuaHostState();
    iuplua_open(L);  // no scripts on disk: define the Lua half here
    luaL_dostring(L, "function iup._ERRORMESSAGE(m) return m end "
                     "function iup.callbackhandler(name, object) return object[name](object) end");
    Ihandle* button = IupButton("b", "button_action");
    iuplua_setstate(L, button);
    IupSetFunction("button_action", Stub);
    luaL_dostring(L, "return { action = function() return 1 end }");
    IupSetfAttribute(button, "iuplua_object_table", "%d", luaL_ref(L, LUA_REGISTRYINDEX) + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Raise(button, "ACTION"));
    IupDestroy(button);
    lua_close(L);
    IupClose();
    qdFreeRegistries();
}
BENCHMARK(BM_LuaCallbackRoundTrip);

void BM_BareLuaPcall(benchmark::State& state)
{
    lua_State* L = NewLuaHostState();
    luaL_dostring(L, "function empty() end");
    for (auto _ : state) {
        lua_getglobal(L, "empty");
        benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
    }
    lua_close(L);
}
BENCHMARK(BM_BareLuaPcall);

// Appending n labels to one box (the labels are made and the box destroyed
// outside the timing): the cost per append stays flat as n grows.
void BM_AppendToOneBox(benchmark::State& state)
{
    qdCreateRegistries();
    IupOpen();
    const int64_t n = state.range(0);
    std::vector<Ihandle*> labels(static_cast<size_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        Ihandle* box = IupVbox(nullptr);
        for (Ihandle*& label : labels)
            label = IupLabel("x");
        state.ResumeTiming();
        for (Ihandle* label : labels)
            IupAppend(box, label);
        state.PauseTiming();
        IupDestroy(box);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    IupClose();
    qdFreeRegistries();
}
BENCHMARK(BM_AppendToOneBox)->ArgName("children")->Arg(1000)->Arg(10000)->Arg(40000);

// Destroying 1000 elements while the name table holds `names` other
// elements' names: the cost per destroy stays flat as the table grows.
void BM_DestroyAmongNames(benchmark::State& state)
{
    qdCreateRegistries();
    IupOpen();
    std::vector<Ihandle*> named;
    for (int64_t i = 0; i < state.range(0); ++i) {
        named.push_back(IupLabel("named"));
        IupSetHandle(("name_" + std::to_string(i)).c_str(), named.back());
    }
    constexpr int kDestroyed = 1000;
    std::vector<Ihandle*> doomed(kDestroyed);
    for (auto _ : state) {
        state.PauseTiming();
        for (Ihandle*& e : doomed)
            e = IupLabel("x");
        state.ResumeTiming();
        for (Ihandle* e : doomed)
            IupDestroy(e);
    }
    state.SetItemsProcessed(state.iterations() * kDestroyed);
    for (Ihandle* e : named)
        IupDestroy(e);
    IupClose();
    qdFreeRegistries();
}
BENCHMARK(BM_DestroyAmongNames)->ArgName("names")->Arg(0)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
