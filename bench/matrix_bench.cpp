// Widening one column of a mapped 500 x 64 matrix whose every cell holds a
// text: WIDTHc resizes the column and its 500 cells; a text too long for
// its column widens it the same way. With "arrange" the list also places
// every cell again, as the next frame's draw does after the change.
#include <benchmark/benchmark.h>

#include <string>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qd_matrix.h"

namespace {

constexpr int kLines = 500;
constexpr int kColumns = 64;
constexpr int kColumn = 5;

struct Scene {
    Ihandle* dialog;
    Ihandle* matrix;
    NQiupMatrix* widget;
};

Scene Open()
{
    qdCreateRegistries();
    IupOpen();
    IupMatrixOpen();
    Ihandle* m = IupMatrix(nullptr);
    Ihandle* dialog = IupDialog(m);
    IupMap(dialog);
    IupSetAttribute(m, "NUMCOL", std::to_string(kColumns).c_str());
    IupSetAttribute(m, "NUMLIN", std::to_string(kLines).c_str());
    for (int l = 1; l <= kLines; ++l)
        for (int c = 1; c <= kColumns; ++c)
            IupMatSetAttribute(m, "", l, c, "cargo");
    return {dialog, m, qdMatrixDataOf(m)->widget};
}

void Close(Scene& s)
{
    IupDestroy(s.dialog);
    IupClose();
    qdFreeRegistries();
}

// Every cell of the column is as wide as the column.
bool ColumnFits(const Scene& s, float width)
{
    for (int l = 0; l < kLines; ++l)
        if (s.widget->Cell(l, kColumn)->m_size[0] != width)
            return false;
    return s.widget->m_list.GetColumnWidth(kColumn) == width;
}

void BM_MatrixWidthAttribute(benchmark::State& state)
{
    Scene s = Open();
    const bool arrange = state.range(0) != 0;
    const char* widths[] = {"140", "160"};
    const std::string name = "WIDTH" + std::to_string(kColumn);
    // The first resize takes the list's spacing away; the timed ones find
    // the matrix as a script's later resizes do.
    IupStoreAttribute(s.matrix, name.c_str(), "120");
    int n = 0;
    for (auto _ : state) {
        IupStoreAttribute(s.matrix, name.c_str(), widths[n++ & 1]);
        if (arrange)
            s.widget->m_list.ArrangeRows();
    }
    if (!ColumnFits(s, (n & 1) ? 140 : 160))
        state.SkipWithError("the column and its cells differ in width");
    state.SetItemsProcessed(state.iterations() * kLines);
    Close(s);
}
BENCHMARK(BM_MatrixWidthAttribute)->ArgName("arrange")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime();

void BM_MatrixWidenedByText(benchmark::State& state)
{
    Scene s = Open();
    const std::string narrow = "WIDTH" + std::to_string(kColumn);
    const std::string text(40, 'W');
    for (auto _ : state) {
        IupStoreAttribute(s.matrix, narrow.c_str(), "100");
        IupMatSetAttribute(s.matrix, "", 1, kColumn, text.c_str());
    }
    const float width = s.widget->m_list.GetColumnWidth(kColumn);
    if (!(width > 100) || !ColumnFits(s, width))
        state.SkipWithError("the long text did not widen the column and its cells");
    state.SetItemsProcessed(state.iterations() * kLines);
    Close(s);
}
BENCHMARK(BM_MatrixWidenedByText)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
