// The UI driver's layout: the three passes over a dialog of rows of labels
// and buttons (natural size with text measuring, free-space shares, positions),
// and mapping the same dialog onto widgets with its first layout.
#include <benchmark/benchmark.h>

#include "iup/iup.h"
#include "iup/qd.h"

namespace {

// A dialog holding `rows` hboxes of a label, an expanding fill and a button.
Ihandle* MakeDialog(int64_t rows)
{
    Ihandle* vbox = IupVbox(nullptr);
    IupSetAttributes(vbox, "MARGIN=4x4, GAP=2");
    for (int64_t i = 0; i < rows; ++i) {
        Ihandle* row = IupHbox(IupLabel("Setting name"), IupFill(), IupButton("Change", nullptr), nullptr);
        IupSetAttribute(row, "GAP", "4");
        IupAppend(vbox, row);
    }
    Ihandle* dialog = IupDialog(vbox);
    IupSetAttributes(dialog, "TITLE=Options, SIZE=HALFxTHIRD");
    return dialog;
}

void BM_Relayout(benchmark::State& state)
{
    qdCreateRegistries();
    IupOpen();
    Ihandle* dialog = MakeDialog(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(qdRelayout(dialog));
    state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
    IupDestroy(dialog);
    IupClose();
    qdFreeRegistries();
}
BENCHMARK(BM_Relayout)->ArgName("rows")->Arg(10)->Arg(100)->Arg(1000);

void BM_MapAndDestroy(benchmark::State& state)
{
    qdCreateRegistries();
    IupOpen();
    for (auto _ : state) {
        Ihandle* dialog = MakeDialog(state.range(0));
        IupMap(dialog);
        IupDestroy(dialog);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
    IupClose();
    qdFreeRegistries();
}
BENCHMARK(BM_MapAndDestroy)->ArgName("rows")->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
