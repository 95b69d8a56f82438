// Fixed-resolution targets, letterbox mapping and tiled presentation.
//
// Per size index: the target texture (a supervisor texture made from an
// empty image), a second slot released with it, and the letterbox numbers
// computed from the window size when the target was made. The letterbox
// quad shows the current target at the window's centred 16:9 area; it is
// drawn through the supervisor's icon hook, which the client answers with
// an icon widget's quad.
#include "quorvath3/fixedres.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

#include "nq/display/gimage.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/gamelog.h"
#include "nq/nqiface/nqicon.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/gameframe.h"

namespace {

constexpr int kSizeCount = 2;
constexpr int kTargetWidths[kSizeCount] = {1920, 3840};
constexpr int kTargetHeights[kSizeCount] = {1080, 2160};
constexpr uint32_t kTargetFlags = 0xe8000312;

struct FixedTarget {
    NQTexture* texture = nullptr;
    NQTexture* second = nullptr;
    float scaleX = 1, scaleY = 1;
    float offsetX = 0, offsetY = 0;
};

struct Letterbox {
    bool exists = false;
    NQTexture* texture = nullptr;
    float rect[4] = {0, 0, 0, 0};
    float uv[4] = {0, 0, 1, 1};
};

struct VisibleArea {
    float width, height, x, y;  // x, y: where the area starts in the window
};

int g_index = 0;
FixedTarget g_targets[kSizeCount];
Letterbox g_quad;
bool g_tiled = false;
int g_tileCounter = 0;
bool g_allTilesDrawn = false;

NQSupervisor* Sv()
{
    return CurrentSupervisor();
}

NQGL* Renderer()
{
    NQSupervisor* sv = Sv();
    return sv ? sv->m_renderer : nullptr;
}

// The centred 16:9 area of a W x H window.
VisibleArea AreaOf(float W, float H)
{
    if (W <= 0 || H <= 0)
        return {0, 0, 0, 0};
    if (16 * H / W > 9)
        return {W, 9 * W / 16, 0, (H - 9 * W / 16) / 2};
    if (16 * H / W < 9)
        return {16 * H / 9, H, (W - 16 * H / 9) / 2, 0};
    return {W, H, 0, 0};
}

VisibleArea WindowArea()
{
    return AreaOf(static_cast<float>(GetWindowWidth()), static_cast<float>(GetWindowHeight()));
}

void ReleaseCompletely(NQTexture*& texture)
{
    NQSupervisor* sv = Sv();
    if (sv && texture)
        while (sv->ReleaseTexture(texture) > 0) {
        }
    texture = nullptr;
}

void ReloadBackgroundBuffer()
{
    NQSupervisor* sv = Sv();
    if (!sv || sv->EvictTextureByName("BGBUFFER") < 0)
        return;
    NQTexture* bg = sv->GetTexture("BGBUFFER", 1);
    if (bg) {
        sv->LoadTexture(bg);
        sv->ReleaseTexture(bg);
    }
}

// "BGBUFFER" released completely, except the reference the supervisor
// itself holds and gives back when it is destroyed (releasing that one too
// would leave it a freed record).
void ReleaseBackgroundBuffer()
{
    NQSupervisor* sv = Sv();
    if (!sv)
        return;
    if (NQTexture* held = sv->m_bgbuffer) {
        while (held->refcount > 1)
            sv->ReleaseTexture(held);
        return;
    }
    while (sv->ReleaseTextureByName("BGBUFFER") > 0) {
    }
}

void CreateFixedResolutionTarget(int i)
{
    FixedTarget& t = g_targets[i];
    float w = static_cast<float>(kTargetWidths[i]), h = static_cast<float>(kTargetHeights[i]);
    VisibleArea area = WindowArea();
    t.offsetX = -area.x;
    t.offsetY = -area.y;
    t.scaleX = area.width > 0 ? w / area.width : 1;
    t.scaleY = area.height > 0 ? h / area.height : 1;
    NQSupervisor* sv = Sv();
    if (!sv)
        return;
    GImage empty;
    empty.width = kTargetWidths[i];
    empty.height = kTargetHeights[i];
    empty.bpp = 32;
    empty.shift = 2;
    t.texture = sv->SetTextureImage(&empty, kTargetFlags, nullptr, nullptr);
    if (!t.texture)
        LogOrPrintf("Unable to create the %dx%d render target\n", kTargetWidths[i], kTargetHeights[i]);
}

void ReleaseTarget(FixedTarget& t)
{
    ReleaseCompletely(t.texture);
    ReleaseCompletely(t.second);
}

// The engine's screen-size and presentation questions, answered by the client.
class ClientSupervisorHooks : public NQSupervisorHooks {
public:
    int GetScreenWidth() override { return kTargetWidths[g_index]; }
    int GetScreenHeight() override { return kTargetHeights[g_index]; }
    int UIScreenWidth() override { return kTargetWidths[g_index]; }
    int UIScreenHeight() override { return kTargetHeights[g_index]; }
    void BindFixedResolutionTarget(NQGL* gl) override { ::BindFixedResolutionTarget(gl); }
    void PresentFixedResolutionTarget(NQGL* gl) override { ::PresentFixedResolutionTarget(gl); }
    void PresentFrame(NQGL* gl, int eye, int requested) override { ::PresentFrame(gl, eye, requested); }
    void DrawIcon(NQGL* gl, NQTexture* texture, const float rect[4]) override;
};

// The texture drawn into the rectangle as an icon widget draws itself: one
// textured quad, cut at the rectangle. The letterbox target keeps its own
// texture rectangle (flipped on drivers that need it). The icon only borrows
// the texture for this draw: the caller owns every reference, so the icon
// lets go of it before it is destroyed rather than releasing it.
void ClientSupervisorHooks::DrawIcon(NQGL* gl, NQTexture* texture, const float rect[4])
{
    if (!gl || !texture || !rect)
        return;
    NQIcon icon(nullptr, nullptr, nullptr);
    icon.m_material.texturemap = texture;
    const float* uv = texture == g_quad.texture ? g_quad.uv : nullptr;
    if (uv)
        icon.SetUV(uv[0], uv[1], uv[2], uv[3]);
    icon.SetPosition(rect[0], rect[1]);
    icon.SetSize(rect[2], rect[3]);
    icon.Draw(gl);
    icon.m_material.texturemap = nullptr;
}

ClientSupervisorHooks g_clientHooks;

}  // namespace

// ---------------------------------------------------------------------------
// Screen size

int GetDisplaySizeClass() { return 5; }
int GetUIScreenWidthInt() { return kTargetWidths[g_index]; }
float GetUIScreenWidth() { return static_cast<float>(kTargetWidths[g_index]); }
float GetUIScreenHeight() { return static_cast<float>(kTargetHeights[g_index]); }
int GetSceneTargetWidth() { return kTargetWidths[g_index]; }
int GetSceneTargetHeight() { return kTargetHeights[g_index]; }
int GetStereoWindowWidth() { return kTargetWidths[g_index]; }
int GetStereoWindowHeight() { return kTargetHeights[g_index]; }
int GetStereoWindowFlags() { return 0; }

int GetWindowWidth()
{
    NQGL* gl = Renderer();
    return gl ? gl->displayWidth : 0;
}

int GetWindowHeight()
{
    NQGL* gl = Renderer();
    return gl ? gl->displayHeight : 0;
}

void InstallClientSupervisorHooks()
{
    SetSupervisorHooks(&g_clientHooks);
}

// ---------------------------------------------------------------------------
// Targets

void CreateFixedResolutionTargets(NQGL* gl)
{
    for (int i = 0; i < kSizeCount; ++i)
        CreateFixedResolutionTarget(i);
    VisibleArea area = WindowArea();
    g_quad = Letterbox();
    g_quad.exists = true;
    g_quad.texture = g_targets[0].texture;
    g_quad.rect[0] = area.x;
    g_quad.rect[1] = area.y;
    g_quad.rect[2] = area.width;
    g_quad.rect[3] = area.height;
    NQGLDescription* info = gl ? gl->GetDriverInfo() : nullptr;
    bool flipped = info && info->name && strstr(info->name, "OpenGL ES");
    float uv[4] = {0, flipped ? 1.0f : 0.0f, 1, flipped ? 0.0f : 1.0f};
    for (int i = 0; i < 4; ++i)
        g_quad.uv[i] = uv[i];
    BindFixedResolutionTarget(gl);
    ReloadBackgroundBuffer();
}

void DestroyFixedResolutionTargets(NQGL* gl)
{
    g_quad = Letterbox();
    for (FixedTarget& t : g_targets)
        ReleaseTarget(t);
    if (gl)
        gl->SetRenderTarget(nullptr, 0);
    ReleaseBackgroundBuffer();
}

void BindFixedResolutionTarget(NQGL* gl)
{
    FixedTarget& t = g_targets[g_index];
    if (!t.texture || !gl)
        return;
    if (!t.texture->handle) {  // the driver was reset
        ReleaseTarget(t);
        CreateFixedResolutionTarget(g_index);
        if (!t.texture)
            return;
    }
    g_quad.texture = t.texture;
    gl->SetRenderTarget(t.texture->handle, 0);
}

void PresentFixedResolutionTarget(NQGL* gl)
{
    if (!gl)
        return;
    gl->SetRenderTarget(nullptr, 0);
    VisibleArea area = WindowArea();
    int g = gClientStartup.tiledBenchmarkGridSize;
    if (!g_tiled || g < 1) {
        float rect[4] = {area.x, area.y, area.width, area.height};
        for (int i = 0; i < 4; ++i)
            g_quad.rect[i] = rect[i];
    } else {
        int column = g_tileCounter % g, row = (g_tileCounter / g) % g;
        float tileW = static_cast<float>(static_cast<int>(area.width) / g);
        float tileH = static_cast<float>(static_cast<int>(area.height) / g);
        float rect[4] = {area.x + static_cast<float>(column) * tileW, area.y + static_cast<float>(row) * tileH, tileW,
                         tileH};
        for (int i = 0; i < 4; ++i)
            g_quad.rect[i] = rect[i];
        if (++g_tileCounter >= static_cast<int64_t>(g) * g) {  // g * g may not fit an int
            g_tileCounter = 0;
            g_allTilesDrawn = true;
        }
    }
    if (g_quad.exists && g_quad.texture)
        GetSupervisorHooks()->DrawIcon(gl, g_quad.texture, g_quad.rect);
}

int GetBenchmarkResolution()
{
    return g_index;
}

void SetBenchmarkResolution(int index)
{
    if (index < 0 || index >= kSizeCount) {
        LogOrPrintf("Unknown buffer size %d\n", index);
        return;
    }
    int oldWidth = kTargetWidths[g_index];
    g_index = index;
    if (kTargetWidths[index] == oldWidth)
        return;
    BindFixedResolutionTarget(Renderer());
    ReloadBackgroundBuffer();
    lua_State* L = GetClientLuaState();
    if (!L)
        return;
    lua_getfield(L, LUA_GLOBALSINDEX, "HUDReload");
    if (lua_isfunction(L, -1))
        CallWithTraceback(L, 0, 0);
    else
        lua_pop(L, 1);
}

void WindowToTargetOffset(float* x, float* y)
{
    *x += g_targets[g_index].offsetX;
    *y += g_targets[g_index].offsetY;
}

// A pointer event's window point takes the letterbox offsets, unless the
// input manager holds the pointer: it reads the raw window motion.
void EventToTargetOffset(float* x, float* y)
{
    CmdTarget* input = GetInputManager();
    if (input && CmdTarget::capture == input)
        return;
    WindowToTargetOffset(x, y);
}

void WindowToTargetScale(float* x, float* y)
{
    *x *= g_targets[g_index].scaleX;
    *y *= g_targets[g_index].scaleY;
}

// ---------------------------------------------------------------------------
// Tiles

// The grid size is the start-up setting "tiledbenchmarkgridsize" until the
// scripts change it.
void SetTileGridSize(int n)
{
    gClientStartup.tiledBenchmarkGridSize = n < 0 ? 0 : n;
}

int GetTileGridSize()
{
    return gClientStartup.tiledBenchmarkGridSize;
}

void SetTiledPresentation(bool on)
{
    g_tiled = on;
    g_tileCounter = 0;
}

bool TakeAllTilesDrawn()
{
    bool drawn = g_allTilesDrawn;
    g_allTilesDrawn = false;
    return drawn;
}

void GetLetterboxQuad(float rect[4], NQTexture** texture)
{
    for (int i = 0; i < 4; ++i)
        rect[i] = g_quad.rect[i];
    if (texture)
        *texture = g_quad.texture;
}

int Lua_SetTileGridSize(lua_State* L)
{
    SetTileGridSize(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}

int Lua_GetTileGridSize(lua_State* L)
{
    lua_pushinteger(L, GetTileGridSize());
    return 1;
}
