// The UI driver's layout: the three passes over a dialog of rows of labels
// and buttons (natural size with text measuring, free-space shares, positions),
// and mapping the same dialog onto widgets with its first layout. Dialogs of
// many multilines: showing one (each placement reports the caret to the
// dialog, which finds the multiline among its children), and destroying one
// while the caret callbacks of all its multilines wait to run.
#include <benchmark/benchmark.h>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "nq/nqiface/nqwndmanager.h"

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

int CaretIgnored(Ihandle*, int, int, int) { return IUP_DEFAULT; }

// A dialog of `count` three-line multilines, each with a caret callback.
Ihandle* MakeMultilineDialog(int64_t count)
{
    IupSetFunction("bench_caret", reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(CaretIgnored)));
    Ihandle* vbox = IupVbox(nullptr);
    for (int64_t i = 0; i < count; ++i) {
        Ihandle* text = IupMultiLine(nullptr);
        IupSetAttributes(text, "VALUE=\"one\ntwo\nthree\", RASTERSIZE=80x30, CARET_CB=bench_caret");
        IupAppend(vbox, text);
    }
    return IupDialog(vbox);
}

void OpenDriver()
{
    qdCreateRegistries();
    IupOpen();
    NQWndManager::Init();
}

void CloseDriver()
{
    NQWndManager::Shutdown();
    IupClose();
    qdFreeRegistries();
}

void BM_ShowMultilines(benchmark::State& state)
{
    OpenDriver();
    for (auto _ : state) {
        state.PauseTiming();
        Ihandle* dialog = MakeMultilineDialog(state.range(0));
        state.ResumeTiming();
        IupShowXY(dialog, 0, 0);
        state.PauseTiming();
        IupDestroy(dialog);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CloseDriver();
}
BENCHMARK(BM_ShowMultilines)->ArgName("multilines")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The dialog is laid out again inside a toolkit call that has not returned,
// so every multiline's caret callback waits; the destruction is timed.
void BM_DestroyWithCaretsWaiting(benchmark::State& state)
{
    OpenDriver();
    for (auto _ : state) {
        state.PauseTiming();
        Ihandle* dialog = MakeMultilineDialog(state.range(0));
        IupShowXY(dialog, 0, 0);
        {
            QDCallScope call;
            IupRefresh(dialog);
            state.ResumeTiming();
            IupDestroy(dialog);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CloseDriver();
}
BENCHMARK(BM_DestroyWithCaretsWaiting)->ArgName("multilines")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
