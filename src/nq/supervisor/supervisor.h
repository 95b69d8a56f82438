// The engine supervisor: the one engine object, which owns the driver
// plug-ins and the selected render and sound drivers, the render-command
// proxies, the video mode, the view, ambient and fog state and the table of
// input handlers.
//
// Ownership and threads:
//   - Exactly one exists while the game runs; every engine part reaches it
//     through CurrentSupervisor(). Init sets that pointer, the destructor
//     clears it.
//   - Constructor, CreateProxies and destructor run on the main thread while
//     no game thread exists. Afterwards the game thread (or the only thread)
//     uses the supervisor; the main thread touches only the real driver
//     (proxy replay and the driver work of a render-driver switch). The
//     supervisor has no lock of its own.
//   - Driver objects are created and destroyed only through the records of
//     the plug-ins that made them. Plug-ins with an accepted record stay
//     loaded until the process ends.
//   - The sound members below are defined by the sound system (sound.cpp);
//     the mixer state itself is process-wide and lives there.
//   - Calls into engine parts that do not exist yet (proxies, effects, glow,
//     shadows, materials, flares, the client's screen size) go through
//     NQSupervisorSeams (supervisorseams.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/utils/gvector.h"

class NQGL_Proxy;
class NQSoundDriver;
struct NQTexture;

// Called as fn(data) after render resources were created or re-created.
typedef void (*NQRendererRestoredHandler)(void* data);

class NQSupervisor {
public:
    // Reads "VideoDriver" and "AudioDriver" and runs Init.
    NQSupervisor();
    // Shutdown: deletes the flare renderer, runs SaveSettings, clears the
    // current supervisor.
    ~NQSupervisor();
    NQSupervisor(const NQSupervisor&) = delete;
    NQSupervisor& operator=(const NQSupervisor&) = delete;

    // Start-up; either name may be null or empty.
    void Init(const char* videoDriverName, const char* soundDriverName);
    // Creates the seven render-command proxies on the first call, binds them
    // all to the render driver and makes the main proxy the renderer.
    void CreateProxies();
    // First call of the thread that records the frames.
    void PrepareRendering();

    // ---- driver plug-ins (driverplugins.cpp)
    // Loads every plug-in file of the directory; a relative name is taken
    // from the directory of the executable.
    void ScanDriverDirectory(const char* directory);
    // Number of records accepted from the file; 0 when skipped or failed.
    int LoadDriverPlugin(const char* path);
    // Number of records of the null-terminated array that were accepted.
    int RegisterDriverRecords(NQDriverInfo** records, void* handle);
    // A working driver object or null; sets the current record of its type.
    NQGL* SelectVideoDriver(const char* name);
    NQSoundDriver* SelectSoundDriver(const char* name);
    // Name of the current record, or null when there is none.
    const char* GetVideoDriverName() const;
    const char* GetAudioDriverName() const;

    // ---- video modes and render-driver switching (setmodes.cpp)
    // 1 when the start-up mode is set.
    int SetDefaultVideoMode(const char* title);
    // 1 on success; a negative index asks for the mode closest to the
    // driver's own size; a null title keeps the stored one.
    int SetVideoMode(int modeIndex, const char* title);
    // Mode index; -1 none large enough, -2 no driver description, -3 no
    // render driver.
    int FindVideoMode(int width, int height, int depth);
    void UpdateVideoModeInfo();
    // 1 on success; 0 when neither the wanted nor the old driver comes up.
    int SwitchVideoDriver(NQDriverInfo* record);
    int SwitchVideoDriverDirect(NQDriverInfo* record, const NQGLVideoMode* target);
    void RestoreDriverState();

    // ---- view, ambient and fog: store, then pass on to the renderer
    void SetCamera(unsigned view, const GVector* eye, const GVector* direction, const GVector* up);
    void SetFieldOfView(float degrees);
    void SetNearClip(float distance);
    void SetFarClip(float distance);
    void UpdateFrustum(unsigned view);
    void SetAmbientColor(float r, float g, float b);
    void EnableFog(int on);
    void SetFogColor(const float* rgba);
    void SetFogMode(int mode);
    void SetFogStart(float distance);
    void SetFogEnd(float distance);
    void SetFogDensity(float density);

    // ---- handlers: store, and register with the renderer when there is one
    void SetCharHandler(NQGLCharHandler fn, void* data);
    void SetKeyHandler(NQGLKeyHandler fn, void* data);
    void SetMouseMoveHandler(NQGLMouseMoveHandler fn, void* data);
    void SetMouseButtonHandler(NQGLMouseButtonHandler fn, void* data);
    void SetRendererRestoredHandler(NQRendererRestoredHandler fn, void* data);
    void SetDriverEventHandler(NQGLDriverEventHandler fn, void* data);

    // ---- sound system (defined in sound.cpp)
    int InitSoundSystem();
    int SwitchSoundDriver(NQDriverInfo* wanted);
    void ShutdownSoundSystem();
    void PaintSoundBuffer();
    void ClearSoundDriverBuffer();
    void SoundHookOn();
    void SoundHookOff();
    // Music: starts a track (null keeps the last file name) with the old one
    // fading out; the caller holds the sound mutex. StopMusic deletes the
    // current and the fading track.
    void PlayMusicTrack(const char* file, float volume);
    void StopMusic();

    // ---- process-wide configuration
    // The settings section, "Quorvath".
    static const char* SettingsSection();
    // Settings file and driver directory the supervisor uses; "config.ini"
    // and "drivers" unless a test points them elsewhere before construction.
    static const char* SettingsFile();
    static void SetSettingsFile(const char* path);
    static const char* DriverDirectory();
    static void SetDriverDirectory(const char* directory);

    // ---- renderer
    NQGL* m_renderer;           // the main proxy in multithreaded mode, else the driver
    NQGL* m_directvideodriver;  // the render driver object

    // ---- proxies
    NQGL_Proxy* m_mainproxy;
    NQGL_Proxy* m_shadowproxy;
    NQGL_Proxy* m_workerproxy[5];

    // ---- drivers
    std::vector<NQDriverInfo*> m_driverList;  // accepted records, registration order
    std::vector<void*> m_pluginList;          // plug-ins with an accepted record
    NQDriverInfo* m_currentvideodriverinfo;
    NQDriverInfo* m_currentsounddriverinfo;
    NQSoundDriver* m_sounddriver;

    // ---- sound listener
    GVector m_listenerPosition;
    GVector m_listenerVelocity;
    Matrix3 m_listenerOrientation;

    // ---- video mode
    NQGLVideoMode m_videomode;  // last mode set; start-up settings until then
    char* m_windowtitle;      // owned copy

    // ---- settings read at start-up
    int m_doinstancing;
    int m_copyBufferEnabled;
    NQTexture* m_bgbuffer;  // the "BGBUFFER" texture reference
    int m_draw3dscene;

    // ---- view
    GVector m_eye[3];
    GVector m_direction[3];
    GVector m_up[3];
    GVector m_right[3];
    float m_fov;
    float m_fovTangent;
    float m_nearClip;
    float m_farClip;
    float m_aspect;
    float m_viewport3D[4];
    float m_frustum[6][4];  // left, right, bottom, top, near, far; normals point inwards

    // ---- ambient and fog
    float m_sceneAmbient[4];
    float m_backgroundAmbient[3];
    float m_glowAmbient[3];
    float m_fogColour[4];
    int m_fogOn;
    int m_fogMode;
    float m_fogStart;
    float m_fogEnd;
    float m_fogDensity;
    int m_cameraFogRelation;
    uint8_t m_backgroundPassLights;

    // ---- handlers: character, key, mouse move, mouse button, renderer
    // restored, driver event; m_handlerData by slot
    enum { kCharSlot, kKeySlot, kMouseMoveSlot, kMouseButtonSlot, kRestoredSlot, kDriverEventSlot };
    NQGLCharHandler m_charHandler;
    NQGLKeyHandler m_keyHandler;
    NQGLMouseMoveHandler m_mouseMoveHandler;
    NQGLMouseButtonHandler m_mouseButtonHandler;
    NQRendererRestoredHandler m_rendererRestoredHandler;
    NQGLDriverEventHandler m_driverEventHandler;
    void* m_handlerData[6];

private:
    // Proxy orders by slot (0 main, 1 shadow, 2 + i worker i + 1): binding
    // after creation and after a driver switch.
    static constexpr int kProxyBindOrder[7] = {2, 3, 4, 5, 6, 1, 0};
    static constexpr int kProxyRebindOrder[7] = {5, 6, 2, 3, 4, 1, 0};

    void SaveSettings();
    void ClearDriverState();
    void SetViewDefaults();
    void RegisterShaderFactories();
    void RegisterDriverCallbacks(NQGL* driver);
    void BindVideoDriver(NQGL* driver);
    int BindAndSetMode(NQGL* driver, const NQGLVideoMode* target);
    void DestroyVideoDriver();
    NQGL_Proxy** ProxySlot(int index);
    // Full bind (SetDriver) or attach of every existing proxy, in order.
    void BindProxies(const int (&order)[7], bool fullBind, NQGL* driver);
    NQDriverInfo* ChooseByPriority(int type) const;
    void* SelectDriver(int type, const char* name);
    void DropDriverRecord(NQDriverInfo* record);
};

// The one supervisor, or null before start-up and after shutdown.
NQSupervisor* CurrentSupervisor();
