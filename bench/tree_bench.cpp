// The tree element with 20,000 nodes: built through its attributes (one
// branch of nine leaves after another), mapped into a dialog and drawn once;
// drawn again as it stands; and drawn after one node's rename, which makes
// the tree lay every row out again. Drawn through the headless render
// driver; process CPU time.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "nq/nqiface/nqtree.h"
#include "nq/nqiface/nqwnd.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"

namespace {

constexpr int kNodes = 20000;

// Node i + 1 follows node i: every tenth is a branch at depth 1, the nine
// after it its leaves.
Ihandle* BuildTree()
{
    Ihandle* tree = IupTree();
    IupStoreAttribute(tree, "RASTERSIZE", "300x400");
    for (int i = 0; i < kNodes; ++i) {
        if (i % 10 == 0) {
            IupTreeStoreAttribute(tree, "ADDBRANCH", i, "Sector");
            IupTreeStoreAttribute(tree, "DEPTH", i + 1, "1");
        } else {
            IupTreeStoreAttribute(tree, "ADDLEAF", i, "Station");
        }
    }
    return tree;
}

struct Session {
    Session()
    {
        qdCreateRegistries();
        IupOpen();
        IupTreeOpen();
        NQGLHeadless_Reset();
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    }
    ~Session()
    {
        NQGLHeadlessRecord()->destroy(gl);
        NQWndManager::Shutdown();
        IupClose();
        qdFreeRegistries();
    }
    // One frame as the game draws it: the target cleared, then the dialog.
    // Nobody reads the pixels, so the driver only records the draws.
    void Draw(Ihandle* dialog)
    {
        gl->Clear(1);
        static_cast<NQWnd*>(dialog->handle)->Draw(gl);
        NQGLHeadless_ClearTrace();
    }
    NQGL* gl = nullptr;
};

// Every node is in the tree and, once drawn, a row of its list.
bool Complete(Ihandle* tree)
{
    if (!IupTreeGetAttribute(tree, "KIND", kNodes) || IupTreeGetAttribute(tree, "KIND", kNodes + 1))
        return false;
    for (NQWnd* w = static_cast<NQWnd*>(tree->handle)->m_firstchild; w; w = w->m_nextsibling)
        if (w->m_kind == 14)
            return static_cast<NQTree*>(w->m_firstchild)->GetRowCount() == kNodes + 1;
    return false;
}

void BM_TreeBuildMapDraw(benchmark::State& state)
{
    Session session;
    bool complete = true;
    for (auto _ : state) {
        Ihandle* tree = BuildTree();
        Ihandle* dialog = IupDialog(IupVbox(tree, nullptr));
        IupShow(dialog);
        session.Draw(dialog);
        complete = complete && Complete(tree);
        IupDestroy(dialog);
    }
    if (!complete)
        state.SkipWithError("the tree did not hold every node");
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_TreeBuildMapDraw)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// rename 0: the tree as it stands; 1: one node renamed before each draw.
void BM_TreeRedraw(benchmark::State& state)
{
    Session session;
    Ihandle* tree = BuildTree();
    Ihandle* dialog = IupDialog(IupVbox(tree, nullptr));
    IupShow(dialog);
    session.Draw(dialog);
    int n = 0;
    for (auto _ : state) {
        if (state.range(0))
            IupTreeStoreAttribute(tree, "NAME", 5, (n++ & 1) ? "Relay" : "Outpost");
        session.Draw(dialog);
    }
    if (!Complete(tree))
        state.SkipWithError("the tree did not hold every node");
    state.SetItemsProcessed(int64_t(state.iterations()));
    IupDestroy(dialog);
}
BENCHMARK(BM_TreeRedraw)->ArgName("rename")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
