// Mapping a list element of 10k and 20k items onto the widget kit: the text
// list (numbered items, each a row label) and the control list (child
// labels, each mapped and added as a row); and labels appended to a mapped
// control list, then mapped. Process CPU time per map, items per second;
// the list's row records grow geometrically, so the rate should stay near
// flat as the count doubles.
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

// Times map(dialog) on the dialog make(state) builds, untimed, each time;
// range(0) items per map.
template <class Make, class Map>
void TimeMaps(benchmark::State& state, Make make, Map map)
{
    qdCreateRegistries();
    IupOpen();
    for (auto _ : state) {
        state.PauseTiming();
        Ihandle* dialog = make(state);
        state.ResumeTiming();
        map(dialog);
        state.PauseTiming();
        IupDestroy(dialog);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    IupClose();
    qdFreeRegistries();
}

void BM_MapList(benchmark::State& state)
{
    TimeMaps(
        state, [](benchmark::State& s) { return MakeList(s.range(0), s.range(1) != 0); },
        [](Ihandle* dialog) { IupMap(dialog); });
}

// Labels appended to a mapped, empty control list and then mapped: each
// on its own (IupMap, the way a script adds rows one by one), or all at
// once by IupRefresh. Each takes its row in child order.
void BM_MapLateRows(benchmark::State& state)
{
    const bool each = state.range(1) != 0;
    TimeMaps(
        state,
        [](benchmark::State& s) {
            Ihandle* dialog = MakeList(0, true);
            Ihandle* list = dialog->firstchild->firstchild;
            IupSetAttribute(list, "CONTROL", "YES");
            IupMap(dialog);
            for (int64_t i = 1; i <= s.range(0); ++i)
                IupAppend(list, IupLabel(("row " + std::to_string(i)).c_str()));
            return dialog;
        },
        [each](Ihandle* dialog) {
            Ihandle* list = dialog->firstchild->firstchild;
            if (!each) {
                IupRefresh(list);
                return;
            }
            for (Ihandle* c = list->firstchild; c; c = c->brother)
                IupMap(c);
        });
}

void Counts(benchmark::internal::Benchmark* b)
{
    b->Args({10000, 0})
        ->Args({20000, 0})
        ->Args({10000, 1})
        ->Args({20000, 1})
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime();
}

BENCHMARK(BM_MapList)->ArgNames({"items", "control"})->Apply(Counts);
BENCHMARK(BM_MapLateRows)->ArgNames({"rows", "each"})->Apply(Counts);

}  // namespace

BENCHMARK_MAIN();
