// Row costs of the list widgets: a tree of 1k items (branches of ten leaves)
// rebuilt into its rows after a collapse and an expand (rebuilds per
// second), and a text list of 10k rows arranged by its list box
// (arrangements per second). No supervisor: no images load and the built-in
// font lays out the texts.
#include <benchmark/benchmark.h>

#include <string>

#include "nq/nqiface/nqtextlist.h"
#include "nq/nqiface/nqtree.h"

namespace {

void BM_TreeRebuild1k(benchmark::State& state)
{
    NQTree tree(nullptr, nullptr);
    tree.SetSize(400, 600);
    int branch = 0;
    for (int i = 1; i < 1000; ++i) {
        if (i % 11 == 1)
            branch = tree.InsertItem(i - 1, ("branch " + std::to_string(i)).c_str(), false);
        else
            tree.InsertItem(i - 1, ("leaf " + std::to_string(i)).c_str(), true);
        if (i % 11 == 1 && branch > 1)
            tree.SetItemDepth(branch, 1);
    }
    tree.RebuildRows();
    for (auto _ : state) {
        tree.SetExpanded(1, -1);
        tree.RebuildRows();
        tree.ArrangeRows();
    }
    benchmark::DoNotOptimize(tree.GetRowCount());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TreeRebuild1k);

void BM_TextListArrange10k(benchmark::State& state)
{
    NQTextListbox list(0, nullptr, nullptr);
    list.SetSize(400, 600);
    for (int r = 0; r < 10000; ++r)
        list.AddItem(("row " + std::to_string(r)).c_str());
    for (auto _ : state) {
        list.m_list.m_dirty = 1;
        list.m_list.ArrangeRows();
    }
    benchmark::DoNotOptimize(list.GetCount());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TextListArrange10k);

}  // namespace

BENCHMARK_MAIN();
