// Mapping a list element of 10k and 20k items onto the widget kit: the text
// list (numbered items, each a row label) and the control list (child
// labels, each mapped and added as a row). Process CPU time per map, items
// per second; the list's row records grow geometrically, so the rate should
// stay near flat as the count doubles.
#include <benchmark/benchmark.h>

#include <string>

#include "iup/iup.h"
#include "iup/qd.h"

namespace {

Ihandle* MakeList(int64_t items, bool control)
{
    Ihandle* list = IupList(nullptr);
    for (int64_t i = 1; i <= items; ++i) {
        const std::string text = "item " + std::to_string(i);
        if (control)
            IupAppend(list, IupLabel(text.c_str()));
        else
            IupStoreAttribute(list, std::to_string(i).c_str(), text.c_str());
    }
    return IupDialog(IupVbox(list, nullptr));
}

void BM_MapList(benchmark::State& state)
{
    qdCreateRegistries();
    IupOpen();
    for (auto _ : state) {
        state.PauseTiming();
        Ihandle* dialog = MakeList(state.range(0), state.range(1) != 0);
        state.ResumeTiming();
        IupMap(dialog);
        state.PauseTiming();
        IupDestroy(dialog);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    IupClose();
    qdFreeRegistries();
}
BENCHMARK(BM_MapList)
    ->ArgNames({"items", "control"})
    ->Args({10000, 0})
    ->Args({20000, 0})
    ->Args({10000, 1})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Labels appended to a mapped, empty control list and then mapped: each
// on its own (IupMap, the way a script adds rows one by one), or all at
// once by IupRefresh. Each takes its row in child order; the rate should
// stay near flat as the count doubles.
void BM_MapLateRows(benchmark::State& state)
{
    qdCreateRegistries();
    IupOpen();
    const bool each = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Ihandle* list = IupList(nullptr);
        IupSetAttribute(list, "CONTROL", "YES");
        Ihandle* dialog = IupDialog(IupVbox(list, nullptr));
        IupMap(dialog);
        for (int64_t i = 1; i <= state.range(0); ++i)
            IupAppend(list, IupLabel(("row " + std::to_string(i)).c_str()));
        state.ResumeTiming();
        if (each)
            for (Ihandle* c = list->firstchild; c; c = c->brother)
                IupMap(c);
        else
            IupRefresh(list);
        state.PauseTiming();
        IupDestroy(dialog);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    IupClose();
    qdFreeRegistries();
}
BENCHMARK(BM_MapLateRows)
    ->ArgNames({"rows", "each"})
    ->Args({10000, 0})
    ->Args({20000, 0})
    ->Args({10000, 1})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
