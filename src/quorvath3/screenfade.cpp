/*
 * Keeps one fade state and one full-screen icon made on first use. Start stores the values and
 * shows the start alpha, Advance moves elapsed toward the duration, and Draw, on the pass equal to
 * the mode, recomputes the alpha and draws the icon until elapsed reaches the duration.
 */
#include "quorvath3/screenfade.h"

#include <algorithm>

#include "nq/nqiface/nqicon.h"
#include "quorvath3/fixedres.h"

namespace {

constexpr int kOverlayMaterialFlags = 33;

ScreenFadeState g_fade;
NQIcon* g_overlay = nullptr;

void SetOverlayAlpha(float alpha)
{
    float colour[4] = {0, 0, 0, alpha};
    WndFloats record{colour};
    g_overlay->SetProperty(PROP_FORECOLOR, &record);
}

// Made on the first start, sized to the screen every time.
void PlaceOverlay()
{
    if (!g_overlay) {
        g_overlay = new NQIcon(nullptr, nullptr, nullptr);
        int flags = kOverlayMaterialFlags;
        g_overlay->SetProperty(PROP_MATERIAL_FLAGS, &flags);
    }
    g_overlay->SetPosition(0, 0);
    g_overlay->SetSize(GetUIScreenWidth(), GetUIScreenHeight());
}

}  // namespace

void ScreenFadeStart(float from, float to, float seconds)
{
    g_fade.from = from;
    g_fade.to = to;
    g_fade.duration = seconds;
    g_fade.elapsed = 0;
    g_fade.mode = 1;
    PlaceOverlay();
    SetOverlayAlpha(from);
}

void ScreenFadeStop() { g_fade.mode = 0; }

void ScreenFadeAdvance(float dt)
{
    if (g_fade.mode != 0)
        g_fade.elapsed = std::min(g_fade.elapsed + dt, g_fade.duration);
}

void ScreenFadeDraw(NQGL* gl, int pass)
{
    // A zero duration never draws, since elapsed is never below it; after Stop, mode 0 matches
    // neither pass 1 nor pass 2.
    if (!g_overlay || pass != g_fade.mode || !(g_fade.elapsed < g_fade.duration))
        return;
    // At or below 0 the picture keeps its last (clear or start) colour.
    float alpha = g_fade.from + (g_fade.to - g_fade.from) * g_fade.elapsed / g_fade.duration;
    // E.g. from -1 to 1 over 2 s: at 0.5 s alpha is -0.5 and the colour is kept, at 1.5 s it is
    // 0.5.
    if (alpha > 0)
        SetOverlayAlpha(std::min(alpha, 1.0f));
    g_overlay->Draw(gl);
}

void ScreenFadeRelease()
{
    delete g_overlay;
    g_overlay = nullptr;
    g_fade = {};
}

const ScreenFadeState& GetScreenFadeState() { return g_fade; }
