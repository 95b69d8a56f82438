// The element core's costs: the hash table's set and get at 10 to 10k text
// keys beside std::unordered_map (compare the two rows of a size for the
// ratio); an attribute read found in the element's own table, inherited
// through ancestors, and absent; and a Lua callback round trip (driver
// event, stub, iup.callbackhandler, result) beside a bare lua_pcall of an
// empty function; appending to a box of many children and destroying
// elements beside a large name table, whose cost per element stays flat.
// Showing dialogs whose layouts hold many elements (tabs with n pages, a
// control list of n multilines, control lists nested n deep, a menu of n
// items): the time per element stays flat as n and the depth grow.
// Destroying a shown dialog whose control list holds n button rows, beside
// the same buttons in a vbox, and one whose matrix embeds a button in each
// of n lines: process CPU time, flat per row as n grows.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "iup/itable.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qd_matrix.h"
#include "iup/iuplua5/iuplua.h"
#include "nq/nqiface/nqwndmanager.h"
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

// ---- Showing large layouts ------------------------------------------------------------

// Runs body(n) with the toolkit, its tabs and the window manager open;
// n items processed per iteration.
template <typename Body>
void WithToolkit(benchmark::State& state, Body body)
{
    qdCreateRegistries();
    IupOpen();
    IupTabsOpen();
    IupMatrixOpen();
    NQWndManager::Init();
    body(static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    NQWndManager::Shutdown();
    IupClose();
    qdFreeRegistries();
}

// Times show(make(n)) per iteration; making and destroying the dialog are
// outside the timing.
template <typename Make, typename Show>
void TimeShow(benchmark::State& state, Make make, Show show)
{
    WithToolkit(state, [&](int n) {
        for (auto _ : state) {
            state.PauseTiming();
            Ihandle* e = make(n);
            state.ResumeTiming();
            show(e);
            state.PauseTiming();
            IupDestroy(e);
            state.ResumeTiming();
        }
    });
}

void ShowDialog(Ihandle* dialog) { IupShowXY(dialog, 0, 0); }

Ihandle* TabsDialog(int pages)
{
    std::vector<Ihandle*> children;
    for (int i = 0; i < pages; ++i) {
        Ihandle* page = IupLabel("page");
        IupStoreAttribute(page, "TABTITLE", ("tab " + std::to_string(i)).c_str());
        children.push_back(page);
    }
    children.push_back(nullptr);
    return IupDialog(IupTabs(children.data()));
}

const char* const kThreeLines = "first line\nsecond line\nthird line";

Ihandle* Multiline()
{
    Ihandle* m = IupMultiLine(nullptr);
    IupSetAttribute(m, "VALUE", kThreeLines);
    IupSetAttribute(m, "RASTERSIZE", "200x40");
    return m;
}

// One control list whose rows are multilines.
Ihandle* MultilineListDialog(int rows)
{
    Ihandle* list = IupList(nullptr);
    IupSetAttribute(list, "RASTERSIZE", "300x400");
    for (int i = 0; i < rows; ++i)
        IupAppend(list, Multiline());
    return IupDialog(list);
}

// Control lists each the only row of the one around it; the innermost holds
// a multiline.
Ihandle* NestedListsDialog(int depth)
{
    Ihandle* inner = Multiline();
    for (int i = 0; i < depth; ++i) {
        Ihandle* list = IupList(nullptr);
        IupSetAttribute(list, "RASTERSIZE", "300x400");
        IupAppend(list, inner);
        inner = list;
    }
    return IupDialog(inner);
}

Ihandle* Menu(int items)
{
    Ihandle* menu = IupMenu(nullptr);
    for (int i = 0; i < items; ++i)
        IupAppend(menu, IupItem(("item " + std::to_string(i)).c_str(), nullptr));
    return menu;
}

void BM_ShowTabs(benchmark::State& state) { TimeShow(state, TabsDialog, ShowDialog); }
BENCHMARK(BM_ShowTabs)->ArgName("pages")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ShowMultilineList(benchmark::State& state) { TimeShow(state, MultilineListDialog, ShowDialog); }
BENCHMARK(BM_ShowMultilineList)->ArgName("rows")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ShowNestedLists(benchmark::State& state) { TimeShow(state, NestedListsDialog, ShowDialog); }
BENCHMARK(BM_ShowNestedLists)->ArgName("depth")->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

// Mapping a popup menu builds its widget and lays out its rows.
void BM_MapMenu(benchmark::State& state) { TimeShow(state, Menu, [](Ihandle* menu) { IupMap(menu); }); }
BENCHMARK(BM_MapMenu)->ArgName("items")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- Destroying large layouts ---------------------------------------------------------

// Times IupDestroy of a dialog that make(n) built and that was shown
// outside the timing; process CPU time.
template <typename Make>
void TimeDestroy(benchmark::State& state, Make make)
{
    WithToolkit(state, [&](int n) {
        for (auto _ : state) {
            state.PauseTiming();
            Ihandle* dialog = make(n);
            IupShowXY(dialog, 0, 0);
            state.ResumeTiming();
            IupDestroy(dialog);
        }
    });
}

template <typename Box>
Ihandle* ButtonsDialog(int buttons, Box box)
{
    Ihandle* holder = box();
    IupSetAttribute(holder, "RASTERSIZE", "300x400");
    for (int i = 0; i < buttons; ++i)
        IupAppend(holder, IupButton("button", nullptr));
    return IupDialog(holder);
}

Ihandle* ButtonListDialog(int rows) { return ButtonsDialog(rows, [] { return IupList(nullptr); }); }
Ihandle* ButtonVboxDialog(int buttons) { return ButtonsDialog(buttons, [] { return IupVbox(nullptr); }); }

void BM_DestroyButtonList(benchmark::State& state) { TimeDestroy(state, ButtonListDialog); }
BENCHMARK(BM_DestroyButtonList)
    ->ArgName("rows")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DestroyButtonVbox(benchmark::State& state) { TimeDestroy(state, ButtonVboxDialog); }
BENCHMARK(BM_DestroyButtonVbox)
    ->ArgName("buttons")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The embedded buttons outlive the matrix, detached: the last dialog's go
// as the next is made.
Ihandle* EmbeddedMatrixDialog(int lines)
{
    Ihandle* m = IupMatrix(nullptr);
    Ihandle* dialog = IupDialog(m);
    IupSetAttribute(m, "NUMCOL", "1");
    IupSetAttribute(m, "NUMLIN", std::to_string(lines).c_str());
    IupMap(dialog);
    for (int line = 1; line <= lines; ++line) {
        const std::string name = "(iupluaauto " + std::to_string(line) + ")";
        IupDestroy(IupGetHandle(name.c_str()));
        IupSetHandle(name.c_str(), IupButton("button", nullptr));
        IupMatSetAttribute(m, "", line, 1, name.c_str());
    }
    return dialog;
}

void BM_DestroyEmbeddedMatrix(benchmark::State& state) { TimeDestroy(state, EmbeddedMatrixDialog); }
BENCHMARK(BM_DestroyEmbeddedMatrix)
    ->ArgName("lines")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
