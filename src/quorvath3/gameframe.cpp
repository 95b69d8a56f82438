// The game frame. The client's other parts (cameras, radar, cockpit, demo,
// input, frame statistics) are reached through their own headers and the
// client's calls (clientcalls.h).
//
// Frame-rate cap state machine (game clock ms):
//   period 0                      no waiting
//   period p, first capped frame  last end := now
//   every capped frame            elapsed = now - last end (unsigned);
//                                 p > elapsed: sleep (p - elapsed) ms;
//                                 last end := clock time after the sleep
#include "quorvath3/gameframe.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

#include "iup/iupdriver.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/net/eventloop.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath3/benchmark.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/demo.h"
#include "quorvath3/flightcontrol.h"
#include "quorvath3/platformglue.h"
#include "quorvath3/clientstate.h"
#include "quorvath3/cockpit.h"
#include "quorvath3/commandline.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/mousecursor.h"
#include "quorvath3/radar.h"
#include "quorvath3/screenfade.h"

namespace {

// The far clip when fog is off. With fog on, SetFarClip uses the larger of the radar range and the
// fog end.
constexpr float kFarClipWithoutFog = 20000.0f;
// Half-width of the band that StepObjectEngine allows between the engine clock and the game clock
// before it resynchronises.
constexpr int32_t kStepScheduleWindowMs = 50000;

unsigned g_capValue = 0;
unsigned g_framePeriod = 0;
uint32_t g_lastFrameEnd = 0;
bool g_capStarted = false;
NQDriverInfo* g_pendingDriver = nullptr;
bool g_presentNeedsEndFrame = false;
bool g_tiledCapture = false;
double g_simulatedTime = 0;
bool g_headMouse = false;

uint32_t ClockNow()
{
    GameClock* clock = GetCurrentGameClock();
    return clock ? static_cast<uint32_t>(clock->GetTime()) : 0;
}

float FrameSeconds()
{
    GameClock* clock = GetCurrentGameClock();
    return clock ? clock->deltaSeconds : 0.0f;
}

void CallOnIdle(float seconds)
{
    lua_State* L = GetClientLuaState();
    if (!L)
        return;
    // A non-function OnIdle is popped to keep the stack balanced. With no Lua state, nothing is
    // called.
    lua_getfield(L, LUA_GLOBALSINDEX, "OnIdle");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushnumber(L, seconds);
    CallWithTraceback(L, 1, 0);
}

void SwitchPendingDriver()
{
    if (!g_pendingDriver)
        return;
    NQSupervisor* sv = CurrentSupervisor();
    // A driver change that cannot be applied ends the process with status -1.
    if (!sv || !sv->SwitchVideoDriver(g_pendingDriver)) {
        LogOrPrintf("Can't set video driver!\n");
        exit(-1);
    }
    g_pendingDriver = nullptr;
}

void WaitForFrameCap()
{
    if (g_framePeriod == 0)
        return;
    uint32_t now = ClockNow();
    if (!g_capStarted) {
        g_lastFrameEnd = now;
        g_capStarted = true;
    }
    // Unsigned subtraction keeps elapsed correct across a clock wrap. For example, with a 16 ms
    // period, 10 ms elapsed means a 6 ms sleep, and 20 ms means no sleep. The end mark is read
    // after the sleep, so the sleep itself counts toward this frame.
    uint32_t elapsed = now - g_lastFrameEnd;
    if (g_framePeriod > elapsed)
        usleep((g_framePeriod - elapsed) * 1000);
    g_lastFrameEnd = ClockNow();
}

void SetFarClip(NQSupervisor* sv)
{
    float farClip = kFarClipWithoutFog;
    if (sv->m_fogOn)
        farClip = std::max(GetPlayerRadarRange(), sv->m_fogEnd);
    sv->SetFarClip(farClip);
}

void UpdateScene(NQSupervisor* sv, float dt)
{
    SetFarClip(sv);
    {
        // Widgets are objects too: their timers raise element callbacks.
        QDCallScope ui;
        sv->UpdateObjects(dt);
    }
    UpdateRadarAimPoint(dt);
    ClientCamera camera;
    UpdateFrameCamera(dt, &camera);
    // Cameras 0 and 2 receive the same eye and axes.
    sv->SetCamera(0, &camera.eye, &camera.forward, &camera.up);
    sv->SetCamera(2, &camera.eye, &camera.forward, &camera.up);
    sv->AnimateObjects(dt);
    AnimateHUD(dt, camera);
    qdAnimationTick(dt);
    sv->PrepareMeshObjects(dt);
}

// The driver's render pass marker: a value handed over before the scene
// and before the widgets.
constexpr int32_t kScenePassMarker = 7;
constexpr int32_t kWidgetPassMarker = 6;

void MarkRenderPass(NQGL* gl, int32_t marker)
{
    gl->Control(NQGL_CONTROL_VALUE, &marker);
}

// Steps a-f of the scene drawing; returns the window manager's result.
int DrawScene(NQSupervisor* sv, NQGL* gl, int render, float fieldOfView)
{
    BindFixedResolutionTarget(gl);
    MarkRenderPass(gl, kScenePassMarker);
    sv->RenderShadowMaps();
    // The field of view is changed only when the requested value is positive and differs from the
    // current one.
    if (fieldOfView > 0 && fieldOfView != sv->m_fov)
        sv->SetFieldOfView(fieldOfView);
    sv->RenderScene(gl);
    ScreenFadeDraw(gl, 1);
    if (IsCockpitActive())
        DrawActiveCockpit(gl);
    if (Radar* radar = GetRadar())
        radar->DrawHUD(gl);
    MarkRenderPass(gl, kWidgetPassMarker);
    int result = 0;
    {
        QDCallScope ui;
        result = NQWndManager::DrawAll(gl);
    }
    // The cursor goes under the fade as well as over it, unless head
    // tracking places it.
    if (!g_headMouse)
        DrawMouseCursor(gl);
    ScreenFadeDraw(gl, 2);
    DrawMouseCursor(gl);
    PresentFixedResolutionTarget(gl);
    FrameStatistics(gl);
    if (render)
        gl->EndScene();
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------

void StepObjectEngine()
{
    ObjectEngine* oe = GetClientObjectEngine();
    if (!oe)
        return;
    int32_t now = static_cast<int32_t>(ClockNow());
    // Biasing the difference by the window and comparing it as unsigned catches the engine clock
    // being more than 50000 ms behind or ahead in a single test. Engine time then snaps to now
    // with its low five bits cleared, a multiple of 32.
    uint32_t distance = static_cast<uint32_t>(now - oe->engine_time + kStepScheduleWindowMs);
    if (distance > 2u * kStepScheduleWindowMs)
        oe->engine_time = now & ~31;
    // Runs one fixed step per step_ms that the engine clock is behind. For example, with step_ms
    // 32, now 1000 and engine_time 936, steps run at 936, 968 and 1000, leaving 1032. Controls
    // come before Interact and Update, and weapon fire after. The update queue is processed once
    // per frame, even when no step ran.
    while (now - oe->engine_time >= 0) {
        UpdateShipControls();
        oe->Interact();
        oe->Update();
        UpdateWeaponFire();
        oe->engine_time += oe->step_ms;
        g_simulatedTime += oe->step_s;
    }
    oe->ProcessUpdateQueue();
}

int UpdateAndRender(int render)
{
    NQSupervisor* sv = CurrentSupervisor();
    NQGL* gl = sv ? sv->m_renderer : nullptr;
    if (!gl)
        return 0;
    float dt = FrameSeconds();
    UpdateScene(sv, dt);
    ReportPacketLoss(GetClientLuaState(), GetClientNetwork(), GetEngineTimeMs());
    int result = 0;
    // The scene is drawn when BeginScene succeeds, or whenever render is not 1. EndScene and the
    // present follow only when render is non-zero.
    if (gl->BeginScene() || render != 1)
        result = DrawScene(sv, gl, render, FieldOfView());
    UpdateSounds(dt);
    // Waits for the shadow-map work after the sound update and before the frame is presented.
    sv->WaitShadowMaps();
    if (render)
        PresentFrame(gl, 0, 1);
    UpdateRadarLockWarning(dt);
    return result;
}

void PresentFrame(NQGL* gl, int, int requested)
{
    if (!requested || !gl)
        return;
    if (TakeAllTilesDrawn())
        g_presentNeedsEndFrame = true;
    // Outside tiled capture, every present ends the frame. During capture, presents flip until
    // TakeAllTilesDrawn reports true; the next present then ends the frame and clears the flag.
    if (g_presentNeedsEndFrame || !g_tiledCapture) {
        gl->EndFrame();
        g_presentNeedsEndFrame = false;
    } else {
        gl->Flip();
    }
}

void GameFrame(int render)
{
    RecordBenchmarkFrame();
    // The clock is updated first, so input, the object steps and rendering all read this frame's
    // time. The cap wait comes last.
    if (GameClock* clock = GetCurrentGameClock())
        clock->Update();
    PollInput();
    StepObjectEngine();
    UpdateAndRender(render);
    if (EventLoop* loop = GetClientEventLoop())
        loop->Poll(0);
    StepDemoFrame(ClockNow());
    SaveBindingsIfChanged();
    UpdateGamepadPointer(FrameSeconds());
    CallOnIdle(FrameSeconds());
    SwitchPendingDriver();
    WaitForFrameCap();
}

void RunModalLoop()
{
    NQSupervisor* sv = CurrentSupervisor();
    // Stops when event processing returns false or either exit flag is set. Only the nested-exit
    // flag is cleared afterwards, so a quit request stays set.
    while (sv && sv->ProcessEvents(0) && !gNestedExitFlag.load() && !gQuitFlag.load())
        GameFrame(1);
    gNestedExitFlag.store(0);
}

// ---------------------------------------------------------------------------
// Cap and flags

void SetFrameRateCap(int value)
{
    // Caps 1 to 4 are raised to 5. The period is 1000 divided by the cap, in whole milliseconds;
    // 0, negative values and values above 1000 give no cap. For example, 60 gives 16 ms, 3 becomes
    // 5 and gives 200 ms, and 2000 gives 0. A repeated value returns before writing the ini file.
    int stored = (value >= 1 && value <= 4) ? 5 : value;
    if (static_cast<unsigned>(stored) == g_capValue)
        return;
    GetNQIniFuncs()->WriteInt(kClientSettingsSection, "maxframerate", stored, kClientSettingsFile);
    g_capValue = static_cast<unsigned>(stored);
    g_framePeriod = (stored <= 0 || stored > 1000) ? 0 : 1000u / static_cast<unsigned>(stored);
    // Makes the next WaitForFrameCap take now as the last frame end, so the first frame under the
    // new period does not sleep off time measured under the old one.
    g_capStarted = false;
}

unsigned GetFrameRateCap() { return g_capValue; }
unsigned GetFramePeriodMs() { return g_framePeriod; }
void RequestRenderDriver(NQDriverInfo* record) { g_pendingDriver = record; }
void SetTiledCapture(bool on) { g_tiledCapture = on; }
double GetSimulatedTime() { return g_simulatedTime; }
// The widget kit's dialogs and combo boxes read the same switch.
void SetHeadMouseMode(bool on)
{
    // The local flag decides whether DrawScene draws the cursor under the fade.
    g_headMouse = on;
    HeadMouseMode.store(on);
}

int Lua_SetMaxFramerate(lua_State* L)
{
    // luaL_checkinteger raises a Lua error for a non-integer argument.
    SetFrameRateCap(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}

int Lua_GetMaxFramerate(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(GetFrameRateCap()));
    return 1;
}

int Lua_Quit(lua_State*)
{
    // Only sets the flag; RunModalLoop stops at its next check.
    gQuitFlag.store(1);
    return 0;
}
