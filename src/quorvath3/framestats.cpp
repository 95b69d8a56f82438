// Frame statistics text and frame-rate graph.
//
// Window: shortest and longest frame, count and sum since the last line.
// Once the sum reaches 0.25 s the line is written from it and the window
// starts again with this frame's time as both extremes. The sum is reset
// every quarter second, so it cannot grow on a long run. Frame times are
// whole milliseconds held in floats (0.01f is a little under 0.01), so the
// quarter second is reached within a microsecond: 25 frames of 10 ms fill it.
#include "quorvath3/framestats.h"

#include <lua.hpp>

#include "nq/nqiface/ctextdraw.h"
#include "nq/supervisor/meshprocedural.h"
#include "nq/supervisor/nqgl.h"
#include "quorvath3/benchmark.h"

namespace {

constexpr double kWindowSeconds = 0.25 - 1e-6;

struct FrameWindow {
    double sum = 0;
    uint32_t count = 0;
    float shortest = 0;
    float longest = 0;
};

CTextDraw* g_text = nullptr;
FrameRateGraph g_graph;
bool g_graphMade = false;
bool g_graphShown = false;
FrameWindow g_window;
uint64_t g_hiddenDraws = 0;

bool TextShown() { return g_text && g_text->IsVisible(); }

void ShowText()
{
    if (!g_text)
        return;
    g_text->Show(true);
    g_text->SetText("");
    g_window = FrameWindow{};
}

void HideText()
{
    if (g_text)
        g_text->Show(false);
}

}  // namespace

void CreateFrameStatistics()
{
    if (!g_text) {
        g_text = new CTextDraw("", nullptr, nullptr, 0, 0, 8, 48);
        g_text->Show(false);
    }
    if (!g_graphMade) {
        FrameRateGraph::Init(&g_graph, 200, 100, 10, 0.1f, 0.7f, 0.1f);
        g_graphMade = true;
    }
}

void DestroyFrameStatistics()
{
    delete g_text;
    g_text = nullptr;
    if (g_graphMade)
        FrameRateGraph::Free(&g_graph);
    g_graphMade = false;
}

void UpdateFrameStatistics(NQGL* gl, float dt)
{
    FrameWindow& w = g_window;
    if (dt < w.shortest)
        w.shortest = dt;
    if (dt > w.longest)
        w.longest = dt;
    ++w.count;
    w.sum += dt;
    if (w.sum >= kWindowSeconds) {
        double fps = w.count / w.sum;
        uint32_t polys = gl ? gl->GetPolygonCount() : 0;
        uint32_t draws = gl ? gl->GetDrawCallCount() : 0;
        uint32_t verts = gl ? gl->GetVertexCount() : 0;
        if (g_text)
            g_text->SetTextf("%1.1f fps, %1.1f high, %1.1f low, %u draws, %u polys, %u verts, %u polys/s, %1.1f ms/f",
                             fps, 1 / w.shortest, 1 / w.longest, draws, polys, verts,
                             static_cast<uint32_t>(polys * fps), w.sum * 1000 / w.count);
        w.sum = 0;
        w.count = 0;
        w.shortest = w.longest = dt;
    }
    if (g_graphShown && g_graphMade && dt > 0)
        FrameRateGraph::AddSample(&g_graph, 1 / dt);
}

void DrawFrameStatistics(NQGL* gl, float dt)
{
    if (!TextShown()) {
        uint32_t draws = gl ? gl->GetDrawCallCount() : 0;
        g_hiddenDraws += draws;
        AddBenchmarkDrawCalls(draws);
        return;
    }
    UpdateFrameStatistics(gl, dt);
    if (gl)
        g_text->Draw(gl);
    if (g_graphShown && g_graphMade && gl)
        FrameRateGraph::Draw(&g_graph, gl);
}

CTextDraw* GetFrameStatisticsText() { return g_text; }
bool FrameGraphShown() { return g_graphShown; }
uint64_t GetHiddenDrawCalls() { return g_hiddenDraws; }

// ---------------------------------------------------------------------------
// Lua

int Lua_ShowFPS(lua_State*)
{
    ShowText();
    return 0;
}

int Lua_HideFPS(lua_State*)
{
    HideText();
    return 0;
}

int Lua_ToggleFPS(lua_State*)
{
    if (TextShown())
        HideText();
    else if (g_text)
        g_text->Show(true);
    return 0;
}

int Lua_ShowFPSgraph(lua_State*)
{
    g_graphShown = true;
    return 0;
}

int Lua_HideFPSgraph(lua_State*)
{
    g_graphShown = false;
    return 0;
}

int Lua_ToggleFPSgraph(lua_State*)
{
    g_graphShown = !g_graphShown;
    return 0;
}
