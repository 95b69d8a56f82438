// The navigation map's redraw: a sector map of `objects` items (each a
// button, every fifth with an icon and a label-less entry, joined in a
// chain of connection lines, on the 16 x 16 grid with its row and column
// labels) zoomed one wheel step and drawn through the headless render
// driver, as each wheel step or drag move of the player does. Beside it the
// layout alone (the zoom step without the draw). Process CPU time; no
// supervisor, so no images load.
#include <benchmark/benchmark.h>

#include <string>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "iup/qd_mapctrl.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"

namespace {

MapDescription Sector(int64_t objects)
{
    MapDescription d;
    d.items.resize(static_cast<size_t>(objects));
    for (int64_t i = 0; i < objects; ++i) {
        MapItemDesc& it = d.items[static_cast<size_t>(i)];
        it.id = static_cast<int>(i);
        it.position[0] = static_cast<float>(i % 32) * 10;
        it.position[1] = static_cast<float>(i / 32) * 10;
        it.color[0] = 0.2f;
        it.color[2] = 0.8f;
        if (i % 5 == 0)
            it.icon = "images/hud_radar_blip.gtx";
        if (i > 0) {
            d.connections.push_back(static_cast<int>(i - 1));
            d.connections.push_back(static_cast<int>(i));
        }
    }
    return d;
}

// Zooms in and out by turns, so every pass moves every widget.
void Step(NQMapControl& map, int64_t n)
{
    map.OnMouseButton(0x1 | (n & 1 ? 0x40 : 0x80), 0, 0, 0);
}

void BM_NavmapRedraw(benchmark::State& state)
{
    NQGLHeadless_Reset();
    NQGL* gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    NQMapControl map(nullptr, nullptr);
    map.Show(true);
    map.SetSize(1024, 768);
    map.LoadDescription(2, Sector(state.range(0)), 0);
    int64_t n = 0;
    for (auto _ : state) {
        Step(map, n++);
        // One frame as the game draws it: the target cleared, then the map.
        // Nobody reads the pixels, so the driver only records the draws.
        gl->Clear(1);
        map.Draw(gl);
        NQGLHeadless_ClearTrace();
    }
    if (map.m_items.size() != static_cast<size_t>(state.range(0)))
        state.SkipWithError("the sector did not load");
    state.counters["widgets"] = static_cast<double>(map.m_placed.size());
    state.SetItemsProcessed(state.iterations());
    NQGLHeadlessRecord()->destroy(gl);
}
BENCHMARK(BM_NavmapRedraw)->ArgName("objects")->Arg(1000)->MeasureProcessCPUTime()->UseRealTime();

void BM_NavmapLayout(benchmark::State& state)
{
    NQMapControl map(nullptr, nullptr);
    map.Show(true);
    map.SetSize(1024, 768);
    map.LoadDescription(2, Sector(state.range(0)), 0);
    int64_t n = 0;
    for (auto _ : state)
        Step(map, n++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NavmapLayout)->ArgName("objects")->Arg(1000)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
