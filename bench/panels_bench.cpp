// A split-box drag: each pointer move of the bar resizes the sbox and lays
// its mapped dialog out again (the three passes and the widget walk). The
// dialog holds an sbox around `rows` rows of a label, a fill and a button in
// an hbox (four elements a row: 250 rows make 1,000 elements). Beside it, a
// plain IupRefresh of the same dialog: the drag's cost over a relayout.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"

namespace {

struct Scene {
    Ihandle* dialog;
    Ihandle* sbox;
    Ihandle* bar;
};

Scene MakeScene(int64_t rows)
{
    Ihandle* vbox = IupVbox(nullptr);
    IupSetAttributes(vbox, "MARGIN=4x4, GAP=2");
    for (int64_t i = 0; i < rows; ++i) {
        Ihandle* row = IupHbox(IupLabel("Setting name"), IupFill(), IupButton("Change", nullptr), nullptr);
        IupAppend(vbox, row);
    }
    Ihandle* sbox = IupSbox(vbox);
    IupSetAttribute(sbox, "DIRECTION", "SOUTH");
    Ihandle* dialog = IupDialog(sbox);
    IupMap(dialog);
    return {dialog, sbox, IupGetBrother(sbox->firstchild)};
}

using ButtonFn = int (*)(Ihandle*, int, int, int, int, char*);
using MotionFn = int (*)(Ihandle*, int, int, char*);

template <typename Fn>
Fn Callback(Ihandle* e, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(IupGetFunction(IupGetAttribute(e, name))));
}

void Open()
{
    qdCreateRegistries();
    IupOpen();
    IupSboxOpen();
}

void Close(Scene& s)
{
    IupDestroy(s.dialog);
    IupClose();
    qdFreeRegistries();
}

void BM_SboxDragMove(benchmark::State& state)
{
    Open();
    Scene s = MakeScene(state.range(0));
    char status[] = "";
    IupStoreGlobal("CURSORPOS", "0x100");
    Callback<ButtonFn>(s.bar, "BUTTON_CB")(s.bar, '1', 1, 0, 0, status);
    auto motion = Callback<MotionFn>(s.bar, "MOTION_CB");
    const char* positions[] = {"0x140", "0x120"};   // every move changes the height
    int n = 0;
    for (auto _ : state) {
        IupStoreGlobal("CURSORPOS", positions[n++ & 1]);
        benchmark::DoNotOptimize(motion(s.bar, 0, 0, status));
    }
    if (s.sbox->currentheight <= 0)
        state.SkipWithError("the drag did not lay the sbox out");
    Callback<ButtonFn>(s.bar, "BUTTON_CB")(s.bar, '1', 0, 0, 0, status);
    state.SetItemsProcessed(state.iterations());
    Close(s);
}
BENCHMARK(BM_SboxDragMove)->ArgName("rows")->Arg(25)->Arg(250)->MeasureProcessCPUTime()->UseRealTime();

void BM_RefreshOnly(benchmark::State& state)
{
    Open();
    Scene s = MakeScene(state.range(0));
    for (auto _ : state)
        IupRefresh(s.sbox);
    state.SetItemsProcessed(state.iterations());
    Close(s);
}
BENCHMARK(BM_RefreshOnly)->ArgName("rows")->Arg(25)->Arg(250)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
