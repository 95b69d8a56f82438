// The widget kit's text and 2D drawing costs: word-wrapped layout of a
// paragraph (glyphs per second, the items counted), one label of 189, 756
// and 1,000 characters laid out again and again, single line and wrapped
// (glyphs per second, process CPU time), GetTextWidth of a
// 64-character line (calls per second), and a 200-widget dialog (100
// word-wrapped labels, 100 nine-slice frames) laid out, built and drawn
// through the headless render driver (dialogs per second; the quads per
// dialog are shown as a counter). The font is made up (every glyph 9
// pixels, cells of 16) so the numbers do not depend on the data.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"

namespace {

AFont* MadeUpFont()
{
    static AFont* font = [] {
        static NQTexture page{};
        auto* f = new AFont;
        for (int16_t h : {12, 16, 24}) {
            AFontSizeBlock b{};
            b.h = h;
            b.lastchar = 127;
            for (int i = 0; i < kAFontGlyphSlots; ++i)
                b.glyphs[i] = {0, 9, 0, 8, 0, 0, 0.1f, 0.1f};
            f->m_blocks.push_back(b);
        }
        f->m_pages.push_back(&page);
        return f;
    }();
    return font;
}

const char kParagraph[] =
    "The station's docking ring turned slowly against the stars while the freighters queued for the "
    "cargo bays, their running lights blinking in the order the traffic controller had given them. ";

void BM_WrappedLayout(benchmark::State& state)
{
    NQWnd parent(nullptr, nullptr);
    parent.SetSize(300, 2000);
    CTextDraw label(nullptr, &parent);
    label.m_font = MadeUpFont();
    label.SetWordWrap(true);
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += kParagraph;
    label.SetText(text.c_str());
    for (auto _ : state) {
        label.Layout();
        benchmark::DoNotOptimize(label.m_glyphs.batches.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_WrappedLayout);

// One text laid out again and again, as a label redrawn after each change:
// the glyph list keeps the capacity of its arrays between layouts, so the
// cost per glyph does not grow with the length (goal: at least 10M glyphs
// per second at 1,000 characters). Single line and word-wrapped.
void BM_LayoutLength(benchmark::State& state)
{
    NQWnd parent(nullptr, nullptr);
    parent.SetSize(state.range(1) ? 300 : 100000, 100000);
    CTextDraw label(nullptr, &parent);
    label.m_font = MadeUpFont();
    label.SetWordWrap(state.range(1) != 0);
    std::string text;
    while (text.size() < size_t(state.range(0)))
        text += kParagraph;
    text.resize(size_t(state.range(0)));
    label.SetText(text.c_str());
    size_t quads = 0;
    for (auto _ : state) {
        label.Layout();
        benchmark::DoNotOptimize(label.m_glyphs.batches.data());
    }
    for (auto& b : label.m_glyphs.batches)
        quads += b->positions.size() / 12;
    state.counters["quads"] = double(quads);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LayoutLength)
    ->ArgNames({"chars", "wrap"})
    ->ArgsProduct({{189, 756, 1000}, {0, 1}})
    ->MeasureProcessCPUTime();

void BM_GetTextWidth(benchmark::State& state)
{
    CTextDraw label(nullptr, nullptr);
    label.m_font = MadeUpFont();
    label.SetText("Cargo hold: 12 crates of ore, 3 of medical supplies, 1 of spares");
    for (auto _ : state)
        benchmark::DoNotOptimize(label.GetTextWidth(-1));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GetTextWidth);

void BM_Dialog200Widgets(benchmark::State& state)
{
    NQGLHeadless_Reset();
    NQGL* gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    NQWnd dialog(nullptr, nullptr);
    dialog.SetSize(1600, 1200);
    std::vector<std::unique_ptr<NQWnd>> widgets;
    for (int i = 0; i < 100; ++i) {
        float x = float(i % 10) * 160, y = float(i / 10) * 120;
        auto frame = std::make_unique<NQSegmentedIcon>("c40,60,90", nullptr, &dialog);
        frame->SetSegments(0.25f, 0.75f, 0.25f, 0.75f);
        frame->m_segment[0] = frame->m_segment[1] = 64;
        frame->SetPosition(x, y);
        frame->SetSize(150, 110);
        auto label = std::make_unique<CTextDraw>(kParagraph, nullptr, frame.get(), x + 8, y + 8, 0, 16);
        label->m_font = MadeUpFont();
        label->SetWordWrap(true);
        widgets.push_back(std::move(frame));
        widgets.push_back(std::move(label));
    }
    size_t quads = 0;
    for (auto _ : state) {
        quads = 0;
        for (auto& w : widgets) {
            if (auto* label = dynamic_cast<CTextDraw*>(w.get())) {
                label->Layout();
                for (auto& b : label->m_glyphs.batches)
                    quads += b->positions.size() / 12;
            } else {
                static_cast<NQSegmentedIcon*>(w.get())->Rebuild();
                ++quads;
            }
        }
        dialog.DrawChildren(gl);
        NQGLHeadless_ClearTrace();
    }
    state.counters["quads"] = double(quads);
    state.SetItemsProcessed(int64_t(state.iterations()));
    widgets.clear();
    NQGLHeadlessRecord()->destroy(gl);
}
BENCHMARK(BM_Dialog200Widgets);

}  // namespace

BENCHMARK_MAIN();
