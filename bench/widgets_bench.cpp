// The widget classes' costs: a key stroke into an edit field holding 64 KB
// of text (a typed character and a Backspace in the middle of it; strokes
// per second, single-line and multi-line), and a dialog of 200 widgets (40
// each of buttons, edit fields, labels, value selectors and images) laid
// out and drawn through the headless render driver (dialogs per second);
// and a list's row widgets destroyed one by one, first to last or last to
// first, whose cost per widget stays flat as the list grows.
// No supervisor: no images load and the built-in font draws the text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/nqiface/nqbutton.h"
#include "nq/nqiface/nqchoice.h"
#include "nq/nqiface/nqedit.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqlistbox.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"

namespace {

constexpr int kTextBytes = 64 * 1024;

std::string SixtyFourKilobytes(bool lines)
{
    const std::string line = "Cargo manifest entry: ore, spares, medical supplies and fuel cells";
    std::string text;
    while (text.size() < kTextBytes)
        text += line + (lines ? "\n" : " ");
    text.resize(kTextBytes);
    return text;
}

void BM_EditKeyStroke64K(benchmark::State& state)
{
    const bool multiline = state.range(0) != 0;
    NQEdit edit(nullptr, nullptr, nullptr);
    edit.SetPosition(10, 10);
    edit.SetSize(400, multiline ? 300 : 24);
    edit.SetMultiLine(multiline, false);
    int32_t max = kTextBytes + 16;
    edit.SetProperty(PROP_MAXLENGTH, &max);
    edit.SetText(SixtyFourKilobytes(multiline).c_str());
    edit.SetCaretPos(kTextBytes / 2);
    edit.SetFocus();
    for (auto _ : state) {
        edit.OnChar('x', 0);
        edit.OnKey(8, 1, 0);   // Backspace: the text keeps its length
    }
    benchmark::DoNotOptimize(edit.m_length);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    CmdTarget::focus = nullptr;
}
BENCHMARK(BM_EditKeyStroke64K)->Arg(0)->Arg(1);

void BM_WidgetDialog200(benchmark::State& state)
{
    NQGLHeadless_Reset();
    NQGL* gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    NQWnd dialog(nullptr, nullptr);
    dialog.SetSize(1600, 1200);
    std::vector<std::unique_ptr<NQWnd>> widgets;
    for (int i = 0; i < 40; ++i) {
        widgets.push_back(std::make_unique<NQButton>("Launch", nullptr, &dialog));
        auto edit = std::make_unique<NQEdit>("Name", nullptr, &dialog);
        edit->SetText("Quorvath pilot");
        widgets.push_back(std::move(edit));
        widgets.push_back(std::make_unique<NQLabel>("Shields at 80 percent", nullptr, &dialog));
        auto choice = std::make_unique<NQChoice>(nullptr, &dialog);
        for (const char* item : {"Low", "Medium", "High"})
            choice->AddItem(item);
        widgets.push_back(std::move(choice));
        widgets.push_back(std::make_unique<NQIcon>(nullptr, nullptr, &dialog));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < widgets.size(); ++i) {
            widgets[i]->SetPosition(float(i % 10) * 160, float(i / 10) * 60);
            widgets[i]->SetSize(150, 40);
        }
        dialog.UpdateClipRects();
        dialog.DrawChildren(gl);
        NQGLHeadless_ClearTrace();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    widgets.clear();
    NQGLHeadlessRecord()->destroy(gl);
}
BENCHMARK(BM_WidgetDialog200);

// A list of n rows whose widgets are destroyed one by one (each leaves its
// row): the list is filled outside the timing.
void BM_DestroyListRowWidgets(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const bool lastFirst = state.range(1) != 0;
    std::vector<std::unique_ptr<NQWnd>> rows(static_cast<size_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        NQListBox list(nullptr, nullptr);
        for (auto& row : rows) {
            row = std::make_unique<NQWnd>(nullptr, nullptr);
            list.AddRow(row.get());
        }
        state.ResumeTiming();
        if (lastFirst)
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                it->reset();
        else
            for (auto& row : rows)
                row.reset();
        benchmark::DoNotOptimize(list.GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DestroyListRowWidgets)->ArgNames({"rows", "last_first"})->ArgsProduct({{1000, 10000, 40000}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
