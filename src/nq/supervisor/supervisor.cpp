// The engine supervisor: construction and start-up, the render-command
// proxies, the preparation for rendering, shutdown with the settings written
// back, and the view, fog and handler state that every driver gets again
// after a switch.
//
// Start-up order (Init):
//   current supervisor, cleared drivers and handlers
//   "doinstancing" -> plug-in scan -> scene flags, "copyBufferEnabled"
//   -> shadow state -> view, fog and ambient defaults -> "ShaderList"
//   program factories -> render and sound driver selection -> driver
//   callbacks -> view 0, field of view, clips -> flare renderer
// Shutdown (destructor): flare renderer -> SaveSettings -> current cleared.
#include "nq/supervisor/supervisor.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "nq/kernel/inifile.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// Written with release order in Init and the destructor, and read with acquire order in
// CurrentSupervisor, so a thread that sees the pointer also sees what was stored before it was
// published.
std::atomic<NQSupervisor*> g_currentSupervisor{nullptr};

// Configured on the main thread before a supervisor is made.
std::string g_settingsFile = "config.ini";
std::string g_driverDirectory = "drivers";
// Filled by the constructor before any settings are read; snprintf cuts anything longer than 15
// characters, and "Quorvath" fits with its terminator.
char g_settingsSection[16];

constexpr unsigned kDriverNameSize = 256;

// Every call into proxies, effects, glow, shadows, textures and flares in this file goes through
// this table, so the supervisor never calls those parts directly.
NQSupervisorHooks* Hooks()
{
    return GetSupervisorHooks();
}

// Display or device reset: programs first, then textures (on the game
// thread through the proxy's flag in multithreaded mode).
void OnDisplayChange(void* data)
{
    // The data pointer is the supervisor that RegisterDriverCallbacks passed as this, so the cast
    // gets back that object.
    auto* sv = static_cast<NQSupervisor*>(data);
    Hooks()->ReloadShaders(sv);
    if (sv->m_mainproxy)
        Hooks()->ProxyNotifyDisplayChanged(sv->m_mainproxy);
    else
        Hooks()->ReloadTextures(sv);
}

void OnDriverEvent(void* data)
{
    // With a main proxy the event goes to the proxy; otherwise the stored driver-event handler is
    // called directly with its own slot data. With neither, the event is dropped.
    auto* sv = static_cast<NQSupervisor*>(data);
    if (sv->m_mainproxy)
        Hooks()->ProxyNotifyDriverEvent(sv->m_mainproxy);
    else if (sv->m_driverEventHandler)
        sv->m_driverEventHandler(sv->m_handlerData[NQSupervisor::kDriverEventSlot]);
}

} // namespace

NQSupervisor* CurrentSupervisor()
{
    return g_currentSupervisor.load(std::memory_order_acquire);
}

const char* NQSupervisor::SettingsSection()
{
    return g_settingsSection;
}

const char* NQSupervisor::SettingsFile()
{
    return g_settingsFile.c_str();
}

void NQSupervisor::SetSettingsFile(const char* path)
{
    // A null path restores the default rather than leaving the old value.
    g_settingsFile = path ? path : "config.ini";
}

const char* NQSupervisor::DriverDirectory()
{
    return g_driverDirectory.c_str();
}

void NQSupervisor::SetDriverDirectory(const char* directory)
{
    g_driverDirectory = directory ? directory : "drivers";
}

// ---------------------------------------------------------------------------
// Construction and start-up

NQSupervisor::NQSupervisor()
    : m_mainproxy(nullptr), m_shadowproxy(nullptr), m_workerproxy{}, m_currentvideodriverinfo(nullptr),
      m_currentsounddriverinfo(nullptr), m_sounddriver(nullptr), m_listenerPosition{},
      m_listenerVelocity{}, m_listenerOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, m_videomode{},
      m_windowtitle(nullptr), m_doinstancing(1), m_copyBufferEnabled(1), m_bgbuffer(nullptr),
      m_draw3dscene(1), m_eye{}, m_direction{}, m_up{}, m_right{}, m_fov(0), m_fovTangent(0),
      m_nearClip(0), m_farClip(0), m_aspect(0), m_viewport3D{}, m_frustum{}, m_sceneAmbient{},
      m_backgroundAmbient{}, m_glowAmbient{}, m_fogColour{}, m_fogOn(0), m_fogMode(0), m_fogStart(0),
      m_fogEnd(0), m_fogDensity(0), m_cameraFogRelation(-1), m_backgroundPassLights(0)
{
    m_renderer = nullptr;
    m_directvideodriver = nullptr;
    // The section name must be in place before the two GetString calls below read it.
    snprintf(g_settingsSection, sizeof g_settingsSection, "%s", "Quorvath");
    char videoName[kDriverNameSize];
    char soundName[kDriverNameSize];
    NQIniFuncsIF* ini = GetNQIniFuncs();
    // The buffers hold names of up to 255 characters and their terminator.
    ini->GetString(SettingsSection(), "VideoDriver", "", videoName, sizeof videoName, SettingsFile());
    ini->GetString(SettingsSection(), "AudioDriver", "", soundName, sizeof soundName, SettingsFile());
    // A missing key leaves the default "" in the buffer, and Init accepts empty names.
    Init(videoName, soundName);
}

// Only forgets pointers: no driver, sound driver or proxy is destroyed here, so anything still
// pointed to is not released by this call. The window title is the one owned member that is freed.
void NQSupervisor::ClearDriverState()
{
    m_renderer = nullptr;
    m_directvideodriver = nullptr;
    m_mainproxy = nullptr;
    m_shadowproxy = nullptr;
    for (NQGL_Proxy*& proxy : m_workerproxy)
        proxy = nullptr;
    m_sounddriver = nullptr;
    m_currentvideodriverinfo = nullptr;
    m_currentsounddriverinfo = nullptr;
    NQFree(m_windowtitle);
    m_windowtitle = nullptr;
    m_charHandler = nullptr;
    m_keyHandler = nullptr;
    m_mouseMoveHandler = nullptr;
    m_mouseButtonHandler = nullptr;
    m_rendererRestoredHandler = nullptr;
    m_driverEventHandler = nullptr;
    for (void*& data : m_handlerData)
        data = nullptr;
}

// Only stores values; nothing is sent to the renderer here. Init later pushes the field of view
// and clip distances through their setters, while the fog and ambient values stay stored until a
// setter or a driver restore sends them. The background ambient is not touched and keeps its
// constructor zeros.
void NQSupervisor::SetViewDefaults()
{
    const float viewport[4] = {0, 0, 1, 1};
    memcpy(m_viewport3D, viewport, sizeof viewport);
    m_fov = 60;
    m_nearClip = 1;
    m_farClip = 20000;
    m_aspect = 0.75f;
    const float fogColour[4] = {0, 0, 0, 1};
    memcpy(m_fogColour, fogColour, sizeof fogColour);
    m_fogStart = 100;
    m_fogEnd = 1000;
    m_fogDensity = 1;
    m_fogMode = 0;
    m_fogOn = 0;
    m_cameraFogRelation = -1;
    const float ambient[4] = {0.3f, 0.3f, 0.3f, 1};
    memcpy(m_sceneAmbient, ambient, sizeof ambient);
    m_glowAmbient[0] = m_glowAmbient[1] = m_glowAmbient[2] = 0;
    m_backgroundPassLights = 0;
    m_listenerPosition = {0, 0, 0};
    m_listenerVelocity = {0, 0, 0};
}

// Gives each program of the effects table's "ShaderList" (items of three
// words: program, vertex factory, fragment factory) its two factories, under
// its own name and under "<name>.0lights".
void NQSupervisor::RegisterShaderFactories()
{
    // Built from the compiled-in factory table; a name that appears twice keeps the last entry's
    // factory.
    std::map<std::string, ProgramFactory> factories;
    for (const ProgramFactoryEntry& entry : kProgramFactories)
        factories[entry.name] = entry.factory;

    // Each list item i gives word 0 the program, word 1 the vertex factory and word 2 the fragment
    // factory. An item without a program word is skipped whole.
    int count = Hooks()->FXListCount("ShaderList");
    for (int i = 0; i < count; ++i) {
        const char* program = Hooks()->FXListWord("ShaderList", i, 0);
        if (!program)
            continue;
        const char* names[2] = {Hooks()->FXListWord("ShaderList", i, 1), Hooks()->FXListWord("ShaderList", i, 2)};
        static const char* const kErrors[2] = {"Error registering shader '%s' vertex factory '%s'\n",
                                               "Error registering shader '%s' fragment factory '%s'\n"};
        // Kind 0 is the vertex factory and kind 1 the fragment factory, the same numbering
        // RegisterProgramFactory uses. A failed lookup prints the error and skips only that kind,
        // so the other may still register.
        for (int kind = 0; kind < 2; ++kind) {
            const char* name = names[kind] ? names[kind] : "";
            auto found = factories.find(name);
            if (found == factories.end()) {
                printf(kErrors[kind], program, name);
                continue;
            }
            // Example: the item "water wv wf" with both factories known makes four registrations:
            // "water" and "water.0lights", each with a kind-0 and a kind-1 factory.
            std::string unlit = std::string(program) + ".0lights";
            Hooks()->RegisterProgramFactory(this, program, found->second, kind);
            Hooks()->RegisterProgramFactory(this, unlit.c_str(), found->second, kind);
        }
    }
    // Flushed so the error lines appear at once even when stdout is buffered.
    fflush(stdout);
}

void NQSupervisor::RegisterDriverCallbacks(NQGL* driver)
{
    // Both callbacks receive this supervisor as their data; the handlers above cast it back.
    driver->SetDisplayChangeHandler(OnDisplayChange, this);
    driver->SetDriverEventHandler(OnDriverEvent, this);
}

void NQSupervisor::Init(const char* videoDriverName, const char* soundDriverName)
{
    // Published first, so CurrentSupervisor() already answers this object for the rest of
    // start-up.
    g_currentSupervisor.store(this, std::memory_order_release);
    ClearDriverState();

    NQIniFuncsIF* ini = GetNQIniFuncs();
    m_doinstancing = ini->GetInt(SettingsSection(), "doinstancing", 1, SettingsFile());
    // Only the value 0 turns instancing off and prints the notice; any other value counts as on.
    if (m_doinstancing == 0) {
        puts("Bypassing instanced rendering.");
        fflush(stdout);
    }
    // The plug-in records must be accepted here before SelectVideoDriver and SelectSoundDriver can
    // choose among them.
    ScanDriverDirectory(DriverDirectory());

    m_draw3dscene = 1;
    m_bgbuffer = nullptr;
    m_copyBufferEnabled = ini->GetInt(SettingsSection(), "copyBufferEnabled", 1, SettingsFile());
    Hooks()->ResetShadowState(this);
    // The defaults must be stored before the field-of-view and clip setters at the end of Init
    // send them.
    SetViewDefaults();
    RegisterShaderFactories();

    m_directvideodriver = SelectVideoDriver(videoDriverName);
    // Until CreateProxies installs the main proxy, the renderer is the driver itself; both stay
    // null when no driver comes up, and then the setters below only store their values.
    m_renderer = m_directvideodriver;
    m_sounddriver = SelectSoundDriver(soundDriverName);
    if (m_directvideodriver) {
        // Linear colour mode is on only when the driver reports exactly 1 for that state.
        Hooks()->SetLinearColourMode(m_directvideodriver->GetState(NQGL_STATE_LINEAR_COLOUR) == 1);
        RegisterDriverCallbacks(m_directvideodriver);
        Hooks()->SetZPrepass(0);
    }

    const GVector eye = {0, 0, 0};
    const GVector direction = {0, 0, 1};
    const GVector up = {0, 1, 0};
    // All three views get the same vectors, but only view 0 is sent and gets a right vector and
    // frustum through SetCamera; views 1 and 2 keep their zero right vectors until SetCamera is
    // called for them.
    for (int view = 0; view < 3; ++view) {
        m_eye[view] = eye;
        m_direction[view] = direction;
        m_up[view] = up;
    }
    // Example with the usual cross product: up (0, 1, 0) crossed with direction (0, 0, 1) gives
    // the right vector (1, 0, 0).
    SetCamera(0, &eye, &direction, &up);
    m_fovTangent = static_cast<float>(tan(60.0 * M_PI / 360.0));
    // Each of these three setters sends its value to the renderer and rebuilds view 0's frustum
    // again.
    SetFieldOfView(m_fov);
    SetNearClip(m_nearClip);
    SetFarClip(m_farClip);
    // Created last; the destructor deletes the flares before it writes the settings.
    Hooks()->CreateFlares();
}

// ---------------------------------------------------------------------------
// Proxies and the first frame

// Proxy slots: 0 the main proxy, 1 the shadow proxy, 2 + i worker proxy
// i + 1. Creation goes in slot order; deletion as below.
namespace {
// Traced through ProxySlot: the main proxy, the shadow proxy, worker proxies 4 and 5, then worker
// proxies 1, 2 and 3.
constexpr int kProxyDeleteOrder[7] = {0, 1, 5, 6, 2, 3, 4};
} // namespace

// Valid indexes are 0 to 6, with 2 to 6 mapping onto m_workerproxy[0] to [4].
NQGL_Proxy** NQSupervisor::ProxySlot(int index)
{
    if (index == 0)
        return &m_mainproxy;
    if (index == 1)
        return &m_shadowproxy;
    return &m_workerproxy[index - 2];
}

void NQSupervisor::BindProxies(const int (&order)[7], bool fullBind, NQGL* driver)
{
    for (int i = 0; i < 7; ++i) {
        NQGL_Proxy* proxy = *ProxySlot(order[i]);
        // Empty slots are skipped, so a partly created set still binds what exists.
        if (!proxy)
            continue;
        if (fullBind)
            Hooks()->ProxySetDriver(proxy, driver);
        else
            Hooks()->ProxyAttachDriver(proxy, driver);
    }
}

void NQSupervisor::CreateProxies()
{
    // Proxies are created only while there is no main proxy, so a later call with a main proxy in
    // place only binds the existing proxies again.
    if (!m_mainproxy)
        for (int index = 0; index < 7; ++index)
            *ProxySlot(index) = Hooks()->CreateProxy();
    BindProxies(kProxyBindOrder, true, m_directvideodriver);
    // If no main proxy could be created, the renderer stays the direct driver.
    if (m_mainproxy)
        m_renderer = Hooks()->ProxyRenderer(m_mainproxy);
}

void NQSupervisor::PrepareRendering()
{
    if (m_mainproxy) {
        // The main proxy is locked before the effects are wrapped for it.
        Hooks()->ProxyLock(m_mainproxy);
        Hooks()->WrapEffectsForProxy(this);
    }
    Hooks()->CreateGlowTargets(this);
    Hooks()->InitShadows(this);
    Hooks()->ClearShadowMapRefs(this);
    // Called only after the glow targets and shadows exist, matching the contract that the handler
    // runs once render resources are made.
    if (m_rendererRestoredHandler)
        m_rendererRestoredHandler(m_handlerData[kRestoredSlot]);
    // This reference is held until SaveSettings releases it.
    m_bgbuffer = Hooks()->GetTexture(this, "BGBUFFER", 1);
}

// ---------------------------------------------------------------------------
// Shutdown

NQSupervisor::~NQSupervisor()
{
    // The shadow workers are stopped before any resource they could use is freed.
    StopShadowWorkers();
    Hooks()->DeleteFlares();
    SaveSettings();
    // What shutdown left behind (no driver record was current) goes with
    // the registries; the objects the scene lists refer to stay their
    // owners'.
    ReleaseAllMaterials();
    ClearImageCache();
    if (!m_textures.empty() || !m_unnamedTextures.empty())
        FreeAllTextures();
    NQSupervisor* self = this;
    // Clears the global only if it still points at this object; if another supervisor has become
    // current, that one stays.
    g_currentSupervisor.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    NQFree(m_windowtitle);
    m_windowtitle = nullptr;
}

void NQSupervisor::SaveSettings()
{
    // The background buffer, shadows and glow targets are released even when no driver record is
    // current.
    if (m_bgbuffer)
        Hooks()->ReleaseTexture(this, m_bgbuffer);
    m_bgbuffer = nullptr;
    Hooks()->FreeShadows(this);
    Hooks()->FreeGlowTargets(this);
    // With neither record current, the settings file is left unchanged and no driver or proxy is
    // destroyed here.
    if (!m_currentvideodriverinfo && !m_currentsounddriverinfo)
        return;

    Hooks()->ReleaseAllMaterials(this);
    Hooks()->ClearImageCache(this);
    Hooks()->FreeAllTextures(this);
    Hooks()->FreeEffects(this);

    NQIniFuncsIF* ini = GetNQIniFuncs();
    const char* soundName = GetAudioDriverName();
    // A missing audio driver name is written as "".
    ini->WriteString(SettingsSection(), "AudioDriver", soundName ? soundName : "", SettingsFile());
    // Without a render driver the null value leaves the key as it is.
    ini->WriteString(SettingsSection(), "VideoDriver", GetVideoDriverName(), SettingsFile());
    // The mode is written only when a driver or renderer exists; m_videomode holds the last mode
    // set.
    if (m_directvideodriver || m_renderer) {
        ini->WriteInt(SettingsSection(), "xres", m_videomode.width, SettingsFile());
        ini->WriteInt(SettingsSection(), "yres", m_videomode.height, SettingsFile());
        ini->WriteInt(SettingsSection(), "bpp", m_videomode.depth, SettingsFile());
    }

    // The render driver is destroyed before the sound driver, and the proxies after both.
    DestroyVideoDriver();
    if (m_sounddriver && m_currentsounddriverinfo)
        m_currentsounddriverinfo->destroy(m_sounddriver);
    m_sounddriver = nullptr;
    m_currentvideodriverinfo = nullptr;
    m_currentsounddriverinfo = nullptr;
    NQFree(m_windowtitle);
    m_windowtitle = nullptr;

    // Every slot is nulled even when it was empty, so a later CreateProxies creates a fresh set.
    for (int index : kProxyDeleteOrder) {
        NQGL_Proxy** slot = ProxySlot(index);
        if (*slot)
            Hooks()->DeleteProxy(*slot);
        *slot = nullptr;
    }
}

// Destroys the render driver through the current record; the record stays.
void NQSupervisor::DestroyVideoDriver()
{
    // Without a current record the driver object is only forgotten, not destroyed.
    if (m_directvideodriver && m_currentvideodriverinfo)
        m_currentvideodriverinfo->destroy(m_directvideodriver);
    m_directvideodriver = nullptr;
    m_renderer = nullptr;
}

// ---------------------------------------------------------------------------
// View, ambient and fog

void NQSupervisor::SetCamera(unsigned view, const GVector* eye, const GVector* direction, const GVector* up)
{
    // Only views 0 to 2 exist; any other index returns before the renderer, fog relation or
    // frustum is touched.
    if (view >= 3)
        return;
    if (eye)
        m_eye[view] = *eye;
    if (direction)
        m_direction[view] = *direction;
    if (up)
        m_up[view] = *up;
    // Moving only the eye keeps the old right vector; it is recomputed only when direction or up
    // changes.
    if (direction || up)
        m_right[view] = Cross(m_up[view], m_direction[view]);
    if (m_renderer)
        m_renderer->SetCamera(static_cast<int>(view), &m_eye[view], &m_direction[view], &m_up[view]);
    // One shared fog relation is overwritten by whichever view was set last.
    m_cameraFogRelation = CameraFogRelation(view);
    UpdateFrustum(view);
}

void NQSupervisor::SetFieldOfView(float degrees)
{
    m_fov = degrees;
    // Stores the tangent of half the angle: 60 degrees gives tan 30° ≈ 0.577, and 90 gives 1.
    m_fovTangent = static_cast<float>(tan(static_cast<double>(degrees) * M_PI / 360.0));
    if (m_renderer)
        m_renderer->SetFieldOfView(degrees);
    // Only view 0's frustum is rebuilt by the field-of-view and clip setters.
    UpdateFrustum(0);
}

void NQSupervisor::SetNearClip(float distance)
{
    m_nearClip = distance;
    if (m_renderer)
        m_renderer->SetNearClip(distance);
    UpdateFrustum(0);
}

void NQSupervisor::SetFarClip(float distance)
{
    m_farClip = distance;
    if (m_renderer)
        m_renderer->SetFarClip(distance);
    UpdateFrustum(0);
}

namespace {

void StorePlane(float* plane, const GVector& normal, float d)
{
    plane[0] = normal.x;
    plane[1] = normal.y;
    plane[2] = normal.z;
    // The plane is n·p + d = 0; with inward normals, a point inside gives n·p + d ≥ 0.
    plane[3] = d;
}

// A side plane through corner with the given (unnormalised) normal.
void StoreSidePlane(float* plane, const GVector& normal, const GVector& corner)
{
    GVector n = NormalizeOrZero(normal);
    // The offset puts the corner exactly on the plane.
    StorePlane(plane, n, -Dot(n, corner));
}

} // namespace

// Six planes with inward normals: left, right, bottom, top through the eye
// and the near-plane corners, then near and far.
void NQSupervisor::UpdateFrustum(unsigned view)
{
    if (view >= 3)
        return;
    const GVector& e = m_eye[view];
    const GVector& d = m_direction[view];
    GVector k[4];
    NearPlaneCorners(view, k);
    const GVector& tl = k[kTopLeft];
    const GVector& bl = k[kBottomLeft];
    const GVector& tr = k[kTopRight];
    const GVector& br = k[kBottomRight];
    // Each normal is (towards the eye) x (along the edge), which points into
    // the frustum with the engine's right-handed cross product.
    StoreSidePlane(m_frustum[0], Cross(e - bl, tl - bl), bl);
    StoreSidePlane(m_frustum[1], Cross(tr - br, e - br), br);
    StoreSidePlane(m_frustum[2], Cross(br - bl, e - bl), bl);
    StoreSidePlane(m_frustum[3], Cross(e - tl, tr - tl), tl);
    // Example with eye 0, direction (0, 0, 1) and near 1: the plane is (0, 0, 1, -1), so the point
    // z = 5 gives 4 and lies inside.
    StorePlane(m_frustum[4], d, -Dot(d, e + m_nearClip * d));
    // With far 20000 the plane is (0, 0, -1, 20000): z = 5 gives 19995, and points beyond z =
    // 20000 give negative values.
    StorePlane(m_frustum[5], -d, Dot(d, e + m_farClip * d));
}

void NQSupervisor::SetAmbientColor(float r, float g, float b)
{
    // Only the first three entries change; the alpha keeps its stored value.
    m_sceneAmbient[0] = r;
    m_sceneAmbient[1] = g;
    m_sceneAmbient[2] = b;
    if (m_renderer)
        m_renderer->SetAmbient(r, g, b);
}

void NQSupervisor::EnableFog(int on)
{
    m_fogOn = on;
    if (m_renderer)
        m_renderer->SetFogEnable(on);
}

void NQSupervisor::SetFogColor(const float* rgba)
{
    // Exactly four floats are read from rgba, and the stored copy is what the renderer gets.
    memcpy(m_fogColour, rgba, sizeof m_fogColour);
    if (m_renderer)
        m_renderer->SetFogColour(m_fogColour);
}

void NQSupervisor::SetFogMode(int mode)
{
    m_fogMode = mode;
    if (m_renderer)
        m_renderer->SetFogMode(mode);
}

void NQSupervisor::SetFogStart(float distance)
{
    m_fogStart = distance;
    if (m_renderer)
        m_renderer->SetFogStart(distance);
}

void NQSupervisor::SetFogEnd(float distance)
{
    m_fogEnd = distance;
    if (m_renderer)
        m_renderer->SetFogEnd(distance);
}

void NQSupervisor::SetFogDensity(float density)
{
    m_fogDensity = density;
    if (m_renderer)
        m_renderer->SetFogDensity(density);
}

// ---------------------------------------------------------------------------
// Handlers

void NQSupervisor::SetCharHandler(NQGLCharHandler fn, void* data)
{
    m_charHandler = fn;
    // The data pointer is kept per slot so the handler can be registered again with the same data
    // after a driver change.
    m_handlerData[kCharSlot] = data;
    if (m_renderer)
        m_renderer->SetCharHandler(fn, data);
}

void NQSupervisor::SetKeyHandler(NQGLKeyHandler fn, void* data)
{
    m_keyHandler = fn;
    m_handlerData[kKeySlot] = data;
    if (m_renderer)
        m_renderer->SetKeyHandler(fn, data);
}

void NQSupervisor::SetMouseMoveHandler(NQGLMouseMoveHandler fn, void* data)
{
    m_mouseMoveHandler = fn;
    m_handlerData[kMouseMoveSlot] = data;
    if (m_renderer)
        m_renderer->SetMouseMoveHandler(fn, data);
}

void NQSupervisor::SetMouseButtonHandler(NQGLMouseButtonHandler fn, void* data)
{
    m_mouseButtonHandler = fn;
    m_handlerData[kMouseButtonSlot] = data;
    if (m_renderer)
        m_renderer->SetMouseButtonHandler(fn, data);
}

void NQSupervisor::SetRendererRestoredHandler(NQRendererRestoredHandler fn, void* data)
{
    // Never given to the renderer; PrepareRendering calls it itself.
    m_rendererRestoredHandler = fn;
    m_handlerData[kRestoredSlot] = data;
}

void NQSupervisor::SetDriverEventHandler(NQGLDriverEventHandler fn, void* data)
{
    m_driverEventHandler = fn;
    // This handler and its slot data are what OnDriverEvent calls when there is no main proxy.
    m_handlerData[kDriverEventSlot] = data;
    if (m_renderer)
        m_renderer->SetDriverEventHandler(fn, data);
}
