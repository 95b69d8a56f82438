// Video modes and the render-driver switch.
//
// Mode choice: a mode qualifies when it is at least as wide and as high as
// wanted; its score is the surplus width + surplus height + a depth score
// (deeper: the difference; shallower: the difference + 1). Score 0 is taken
// at once; otherwise the first mode with the smallest score, and the
// available modes are logged.
//
// Mode change (SetVideoMode): wanted mode -> else the previous mode (or 0)
// -> else failure. A negative index asks for the mode nearest the driver's
// own size; -1 falls back to mode 0 when there is none.
//
// Driver switch (SwitchVideoDriver, game thread):
//   target mode from the renderer -> mesh buffers released, Finish
//   -> [multithreaded: glow targets and effect programs released, then on
//      the render thread] SwitchVideoDriverDirect:
//        destroy old -> select wanted (else old) -> bind, set mode
//        -> on failure destroy it, select old again, bind, set mode
//   -> RestoreDriverState: handlers, view, ambient, fog, lights again.
#include "nq/supervisor/supervisor.h"

#include <cstdint>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisorhooks.h"
#include "platform/display/displaysize.h"

namespace {

constexpr int64_t kNoScore = 432870953;
constexpr NQGLVideoMode kSwitchDefaultMode = {800, 600, 32, {0, 0, 0}};

int64_t ModeScore(const NQGLVideoMode& mode, int width, int height, int depth)
{
    int64_t depthScore = mode.depth >= depth ? int64_t{mode.depth} - depth : 1 + int64_t{depth} - mode.depth;
    return (int64_t{mode.width} - width) + (int64_t{mode.height} - height) + depthScore;
}

// The mode list of a description; empty when there is none.
int ModeCount(const NQGLDescription* description)
{
    if (!description || !description->modes || description->modeCount < 0)
        return 0;
    return description->modeCount;
}

// The mode record of index, or null when the list has no such mode.
const NQGLVideoMode* ModeAt(const NQGLDescription* description, int index)
{
    if (index < 0 || index >= ModeCount(description))
        return nullptr;
    return &description->modes[index];
}

float ScreenAspect()
{
    NQSupervisorHooks* hooks = GetSupervisorHooks();
    return static_cast<float>(hooks->GetScreenHeight()) / static_cast<float>(hooks->GetScreenWidth());
}

} // namespace

int NQSupervisor::SetDefaultVideoMode(const char* title)
{
    NQIniFuncsIF* ini = GetNQIniFuncs();
    m_videomode.width = ini->GetInt(SettingsSection(), "xres", 0, SettingsFile());
    m_videomode.height = ini->GetInt(SettingsSection(), "yres", 0, SettingsFile());
    m_videomode.depth = ini->GetInt(SettingsSection(), "bpp", 0, SettingsFile());
    int index;
    if (int64_t{m_videomode.width} + m_videomode.height + m_videomode.depth == 0) {
        int width = 0;
        int height = 0;
        GetDisplaySize(&width, &height);
        index = FindVideoMode(width, height, 32);
    } else {
        index = FindVideoMode(m_videomode.width, m_videomode.height, m_videomode.depth);
    }
    return SetVideoMode(index, title);
}

int NQSupervisor::FindVideoMode(int width, int height, int depth)
{
    if (!m_directvideodriver)
        return -3;
    const NQGLDescription* description = m_directvideodriver->GetDriverInfo();
    if (!description)
        return -2;
    int count = ModeCount(description);
    int64_t best = kNoScore;
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        const NQGLVideoMode& mode = description->modes[i];
        if (mode.width < width || mode.height < height)
            continue;
        int64_t score = ModeScore(mode, width, height, depth);
        if (score == 0)
            return i;
        if (score < best) {
            best = score;
            chosen = i;
        }
    }
    GameLog* log = GetGameLog();
    LogPrintf(log, "Note: Didn't find exact match for %dx%dx%d.\n", width, height, depth);
    LogPrintf(log, "Here are the available modes:\n");
    for (int i = 0; i < count; ++i) {
        const NQGLVideoMode& mode = description->modes[i];
        LogPrintf(log, " %d) %dx%dx%d\n", i, mode.width, mode.height, mode.depth);
    }
    LogPrintf(log, "and it picked mode %d\n", chosen);
    return chosen;
}

int NQSupervisor::SetVideoMode(int modeIndex, const char* title)
{
    for (;;) {
        if (!m_currentvideodriverinfo || !m_directvideodriver) {
            LogPrintf(GetGameLog(), "SetVideoMode failed, line %d: m_currentvideodriverinfo=%p, m_directvideodriver=%p\n",
                      39, static_cast<void*>(m_currentvideodriverinfo), static_cast<void*>(m_directvideodriver));
            return 0;
        }
        NQGL* driver = m_directvideodriver;
        if (title && (!m_windowtitle || strcmp(title, m_windowtitle) != 0)) {
            char* copy = NQStrDup(title);
            NQFree(m_windowtitle);
            m_windowtitle = copy;
        }
        if (modeIndex < 0) {
            int found = FindVideoMode(driver->displayWidth, driver->displayHeight, driver->colourDepth);
            if (found < 0) {
                LogPrintf(GetGameLog(), "SetVideoMode failed, line %d, mode %dx%dx%d, %d\n", 60,
                          driver->displayWidth, driver->displayHeight, driver->colourDepth, found);
                if (modeIndex != -1)
                    return 0;
                modeIndex = 0;
                continue;
            }
            modeIndex = found;
        }
        int current = driver->GetVideoModeIndex();
        if (current == modeIndex)
            return 1;
        int fallback = current < 0 ? 0 : current;
        driver->Finish();
        driver->GetDriverInfo();
        int set = modeIndex;
        if (!driver->SetDisplayMode(modeIndex, m_windowtitle)) {
            if (!driver->SetDisplayMode(fallback, m_windowtitle)) {
                LogPrintf(GetGameLog(), "SetVideoMode failed, line %d. mode = %d, oldmode = %d\n", 92,
                          modeIndex, fallback);
                return 0;
            }
            set = fallback;
        }
        // The description is read after the change: a driver may rebuild it.
        if (const NQGLVideoMode* mode = ModeAt(driver->GetDriverInfo(), set))
            m_videomode = *mode;
        m_aspect = ScreenAspect();
        return 1;
    }
}

void NQSupervisor::UpdateVideoModeInfo()
{
    m_aspect = ScreenAspect();
    if (!m_renderer)
        return;
    int vidmode = m_renderer->GetVideoModeIndex();
    if (!(vidmode >= 0))
        NQAssertFail("vidmode>=0", "nq/supervisor/setmodes", 31);
    if (const NQGLVideoMode* mode = ModeAt(m_renderer->GetDriverInfo(), vidmode))
        m_videomode = *mode;
}

// ---------------------------------------------------------------------------
// Render-driver switch

int NQSupervisor::SwitchVideoDriver(NQDriverInfo* record)
{
    if (record == m_currentvideodriverinfo)
        return 1;
    const char* wanted = record ? record->name : nullptr;
    if (!m_renderer) {
        NQGL* driver = SelectVideoDriver(wanted);
        if (!driver)
            return 0;
        m_directvideodriver = driver;
        m_renderer = driver;
        return 1;
    }
    NQGLVideoMode target = kSwitchDefaultMode;
    int current = m_renderer->GetVideoModeIndex();
    if (current >= 1)
        if (const NQGLVideoMode* mode = ModeAt(m_renderer->GetDriverInfo(), current))
            target = *mode;

    NQSupervisorHooks* hooks = GetSupervisorHooks();
    hooks->ReleaseMeshBuffers();
    m_renderer->Finish();
    int result;
    if (m_mainproxy) {
        hooks->FreeGlowTargets(this);
        hooks->ReleaseEffectPrograms(this);
        result = hooks->RunOnRenderThread(this, m_mainproxy, record, &target);
    } else {
        result = SwitchVideoDriverDirect(record, &target);
    }
    if (result)
        RestoreDriverState();
    return result;
}

// Makes driver the render driver (through the proxies when they exist) and
// registers the supervisor's driver callbacks on it.
void NQSupervisor::BindVideoDriver(NQGL* driver)
{
    m_directvideodriver = driver;
    GetSupervisorHooks()->SetLinearColourMode(driver->GetState(NQGL_STATE_LINEAR_COLOUR) == 1);
    if (m_mainproxy) {
        m_renderer = GetSupervisorHooks()->ProxyRenderer(m_mainproxy);
        BindProxies(kProxyRebindOrder, false, driver);
    } else {
        m_renderer = driver;
    }
    RegisterDriverCallbacks(driver);
}

int NQSupervisor::BindAndSetMode(NQGL* driver, const NQGLVideoMode* target)
{
    BindVideoDriver(driver);
    return SetVideoMode(FindVideoMode(target->width, target->height, target->depth), nullptr);
}

int NQSupervisor::SwitchVideoDriverDirect(NQDriverInfo* record, const NQGLVideoMode* target)
{
    DestroyVideoDriver();
    NQDriverInfo* old = m_currentvideodriverinfo;
    const char* oldName = old ? old->name : nullptr;

    NQGL* driver = SelectVideoDriver(record ? record->name : nullptr);
    if (!driver)
        driver = SelectVideoDriver(oldName);
    if (!driver)
        return 0;
    if (!BindAndSetMode(driver, target)) {
        DestroyVideoDriver();
        driver = SelectVideoDriver(oldName);
        if (!driver || !BindAndSetMode(driver, target))
            return 0;
    }
    BindProxies(kProxyRebindOrder, true, m_directvideodriver);
    return 1;
}

void NQSupervisor::RestoreDriverState()
{
    NQGL* gl = m_renderer;
    if (!gl)
        return;
    if (m_charHandler)
        gl->SetCharHandler(m_charHandler, m_handlerData[kCharSlot]);
    if (m_keyHandler)
        gl->SetKeyHandler(m_keyHandler, m_handlerData[kKeySlot]);
    if (m_mouseMoveHandler)
        gl->SetMouseMoveHandler(m_mouseMoveHandler, m_handlerData[kMouseMoveSlot]);
    if (m_mouseButtonHandler)
        gl->SetMouseButtonHandler(m_mouseButtonHandler, m_handlerData[kMouseButtonSlot]);
    GetSupervisorHooks()->SetZPrepass(0);

    gl->SetFieldOfView(m_fov);
    gl->SetNearClip(m_nearClip);
    gl->SetFarClip(m_farClip);
    for (int view = 0; view < 3; ++view)
        gl->SetCamera(view, &m_eye[view], &m_direction[view], &m_up[view]);

    gl->SetAmbient(m_sceneAmbient[0], m_sceneAmbient[1], m_sceneAmbient[2]);
    gl->SetFogStart(m_fogStart);
    gl->SetFogEnd(m_fogEnd);
    gl->SetFogDensity(m_fogDensity);
    gl->SetFogMode(m_fogMode);
    gl->SetFogColour(m_fogColour);
    gl->SetFogEnable(m_fogOn);
    GetSupervisorHooks()->RestoreRendererLights(this);
}
