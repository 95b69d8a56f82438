// The engine supervisor: the one engine object, which owns the driver
// plug-ins and the selected render and sound drivers, the render-command
// proxies, the video mode, the view, ambient and fog state, the scene lists,
// the lights and their octrees, and the table of input handlers.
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
//   - Calls into other engine parts (proxies, effects, glow, shadows,
//     materials, flares) and the client's screen size go through
//     NQSupervisorHooks (supervisorhooks.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/renderoctree.h"
#include "nq/supervisor/shaders.h"
#include "nq/supervisor/superlists.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supermat.h"
#include "nq/utils/gvector.h"

class NQGL_Proxy;
struct NQGlowQuads;
class NQEffect;
class NQShadowWorkers;
struct RaylibFile;
class NQSoundDriver;
struct NQSoundHandle;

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
    // Stored only: the background pass applies it.
    void SetBackgroundAmbient(float r, float g, float b);
    // Stored only: the scene pass applies it. Fractions of the target.
    void Set3DViewport(float x, float y, float width, float height);
    // The point of view 0's near plane under the screen position (u, v),
    // from the top left (0, 0) to the bottom right (1, 1).
    void UnprojectScreenPoint(GVector* out, float u, float v);

    // ---- handlers: store, and register with the renderer when there is one
    void SetCharHandler(NQGLCharHandler fn, void* data);
    void SetKeyHandler(NQGLKeyHandler fn, void* data);
    void SetMouseMoveHandler(NQGLMouseMoveHandler fn, void* data);
    void SetMouseButtonHandler(NQGLMouseButtonHandler fn, void* data);
    void SetRendererRestoredHandler(NQRendererRestoredHandler fn, void* data);
    void SetDriverEventHandler(NQGLDriverEventHandler fn, void* data);

    // ---- scene lists and event routing (superlists.cpp)
    // Entering returns the node that leaving takes; leaving is safe while
    // the list is walked. Leaving the mesh-object or fog-volume list with a
    // node that is not in it is a fatal assertion.
    NQSceneNode* PostSceneEffect(NQObject* object);
    void UnpostSceneEffect(NQSceneNode* node);
    void UnpostBackground(NQSceneNode* node);
    void UnpostOverlay(NQSceneNode* node);
    void Unpost2D(NQSceneNode* node);
    void RemoveFromUpdateList(NQSceneNode* node);
    // Files the object in the mesh-object octree when it has a mesh, and
    // raises its fog-volume relation to the deepest over the volumes.
    NQSceneNode* AddMeshObject(NQMeshObject* object);
    void RemoveMeshObject(NQSceneNode* node);
    // With a collision tree, every mesh object's relation becomes its
    // relation to this volume.
    NQSceneNode* AddFogVolume(NQMeshObject* volume);
    void RemoveFogVolume(NQSceneNode* node);
    // Unregister and register again the four input handlers on the
    // renderer (progress tickers); the stored table is unchanged.
    void DetachInputHandlers();
    void AttachInputHandlers();
    // Game thread, once per frame: 0 when the program must stop.
    int ProcessEvents(int arg);
    // Main thread in multithreaded mode: 0 when the window is gone.
    int ServiceRenderThread(int arg);
    // Whether the renderer's state 7 is set; false without a renderer.
    bool GetRendererCap7();
    // Optional queries: both answer false and leave x and y alone.
    bool ReturnZero(float* x, float* y);
    bool QueryOffset(float* x, float* y);

    // ---- lights (superview.cpp)
    // The driver slot of a kind-0 light while a renderer exists; else -1:
    // the light is filed in the light octree with its radius widened (x3
    // for a cone, x2 otherwise) and linked to the mesh objects it reaches.
    int AddLight(NQLight* light);
    // Takes the light out of whichever list holds it; others are left alone.
    void RemoveLight(NQLight* light);
    // The n-th renderer light, or null.
    NQLight* GetLight(unsigned n);
    // Replaces the n-th renderer light (its slot stays) and sends it.
    void SetLight(unsigned n, NQLight* light);
    // The lights for drawing at position: the renderer lights (keys -100,
    // -99, ...), then the linked point and cone lights of a parentless
    // object in reach (key: squared distance); sorted by key from 11 on.
    // With a nearest-lights limit, only that many linked lights are kept,
    // the nearest, and the list is sorted whenever the limit drops some.
    int GatherLights(const GVector* position, NQLightList* out, NQMeshObject* object, float radius);
    // The client's nearest-lights limit ("-maxnearestlights"); 0 or less:
    // none. Process-wide.
    static void SetNearestLightLimit(int limit);
    // The first lights of the current light list, at most max.
    int GetCurrentLights(NQLight** out, unsigned max);
    // Once per frame, in this order: re-file moved local lights and mesh
    // objects and link them again.
    void UpdateLocalLights();
    void UpdateLightLinks();
    void LinkObject(NQMeshObject* object);
    void UnlinkObject(NQMeshObject* object);
    // Empties the lights, links and octrees (demo playback).
    void ResetLighting();
    // After a driver switch: every renderer light gets a new slot.
    void RestoreRendererLights();

    // ---- materials, textures and the image cache (supermat.cpp). Get adds
    // a reference, Release gives one back; names are exact.
    // A registered material with one more reference, or a new one; without
    // a name a new unnamed material that belongs to the caller.
    NQMaterial* GetMaterial(const char* name);
    // A registered material with one more reference, or null.
    NQMaterial* FindMaterial(const char* name);
    void AddMaterialRef(NQMaterial* material);
    void ReleaseMaterial(NQMaterial* material);
    // Shutdown: destroys every registered material whatever its count.
    void ReleaseAllMaterials();
    // The texture of that image file (or special name) with one more
    // reference; null when it cannot be loaded (then nothing is registered).
    NQTexture* GetTexture(const char* name, uint32_t flags);
    // 1 when a renderer texture was made (its handle may still be null).
    int LoadTexture(NQTexture* texture);
    // The count after the release; -1 for null or an unregistered texture.
    int ReleaseTexture(NQTexture* texture);
    int ReleaseTextureByName(const char* name);
    // Deletes the renderer texture, keeps the record; 1 (-1: unknown name).
    int EvictTexture(NQTexture* texture);
    int EvictTextureByName(const char* name);
    // Named textures only.
    void EvictAllTextures();
    // A texture from an image in memory; null renderer: the current one.
    NQTexture* SetTextureImage(GImage* image, uint32_t flags, const char* name, NQGL* renderer);
    NQTexture* UpdateTextureImage(GImage* image, NQTexture* texture, NQGL* renderer);
    // Shutdown: frees the records without deleting renderer textures.
    void FreeAllTextures();
    // After the render driver lost its textures: makes all of them again.
    void ReloadTextures();
    void RecreateRenderTargets();
    void DispatchDriverEvent();
    // Decoded images by file name; the cache owns them.
    GImage* GetCachedImage(const char* name);
    void ReleaseCachedImage(const char* name);
    void ClearImageCache();
    const char* FindCachedImageName(const GImage* image);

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
    // Definitions, voices and music (sounddefs.cpp); game thread.
    int LoadSoundDefinitions(const char* path);
    int DefineSound(const char* name, const char* filename, int preload, int flags, int loopstart, float rate,
                    float biasdist);
    NQSoundHandle* NewSound(const char* name);
    NQSoundHandle* StartSound(const char* name);
    void PlaySound(NQSoundHandle* handle);
    void StopSound(NQSoundHandle* handle);
    void PauseSound(NQSoundHandle* handle);
    void AddPlayingSound(NQSoundHandle* handle);
    void ReapSounds();
    void FadeOutSounds(float seconds);
    void LoadPlaylist(const char* name, bool isPlaylist, bool loop, int loopStart, float volume);
    void FadeOutMusic(uint8_t seconds);
    const char* GetMusicName();

    // ---- shader programs and the effect registry (shaders.cpp, shaders.h)
    // Records a program's vertex (kind 0) or fragment (kind 1) factory,
    // replacing an earlier one; other kinds add the name only.
    void RegisterProgramFactory(const char* name, ProgramFactory factory, int kind);
    // The program file's text, NUL-terminated, for the caller to NQFree; null
    // and length 0 when no file opens or it cannot be read whole.
    char* LoadShaderSource(const char* name, int* length);
    // Gives an effect without a program its program on the real driver and
    // acquires its parameters; a linked pair links its parts' programs.
    void CompileEffect(NQEffect* effect, const char* text, int length);
    // A compiled effect of the program's factory, or null (no factory, no
    // text, refused by the driver).
    NQEffect* CreateEffect(const char* name, int kind, const char* text, int length);
    NQEffect* CreateLinkedEffect(NQEffect* vertex, NQEffect* fragment);
    // Compiles and registers every program not registered yet; 0 when the
    // progress ticker asked to stop.
    int LoadShaders();
    // After the driver lost its programs: every effect compiled again.
    void ReloadShaders();
    // The registered effect with one more reference, or null.
    NQEffect* FindEffect(const char* name, int kind);
    // The registered linked pair of the two with one more reference, or null;
    // never links.
    NQEffect* LinkEffects(NQEffect* vertex, NQEffect* fragment);
    // Effects live until FreeEffects: nothing.
    void ReleaseEffect(NQEffect* effect);
    void FreeEffects();
    // Multithreaded mode: every compiled program wrapped for the main proxy;
    // before a driver switch the wrappers deleted and every program cleared.
    void WrapEffectsForProxy();
    void ReleaseEffectPrograms();

    // ---- the frame (superrender.cpp), game thread, in this order per frame
    // Update(dt) on every stepped list; nothing unless dt > 0.
    void UpdateObjects(float dt);
    // Advances the spin angle and animates (dt > 0); always re-files and
    // re-links moved lights and mesh objects.
    void AnimateObjects(float dt);
    // PrepareFrame on the mesh objects the fog volumes let through, then the
    // blended list sorted far first and the opaque list near first.
    void PrepareMeshObjects(float dt);
    void RenderShadowMaps();
    void WaitShadowMaps();
    // Re-creates lost glow targets, then RenderScene on the renderer.
    void RenderFrame();
    void RenderScene(NQGL* gl);
    void RenderBackgroundPass(int keepLights, NQGL* gl);
    void RenderOpaquePass(int mode, NQGL* gl);
    void RenderTransparentPass(int mode, NQGL* gl);

    // ---- cascaded shadow maps (supershadow.cpp), game thread
    // Start-up: no shadow textures, identity cascade light matrices.
    void ResetShadowState();
    // The shadow materials, the atlas and the blur scratch texture; shadows
    // stay off when the shadow programs are missing.
    void InitShadows();
    // "rshadowmapsize" changed: a new atlas, else the old size back, else
    // shadows off; 0.
    int SetShadowMapSize();
    // A split distance changed: each positive distance at least the one
    // before it; the cascade radii are computed again. Process-wide state
    // only, so the console may run it before a supervisor exists.
    static void ClampCascadeDistances();
    // Releases the atlas, the blur scratch and both shadow materials.
    void FreeShadows();
    // Clears the engine-wide depth-texture binding of the programs.
    void ClearShadowMapRefs();
    // Shutdown: stops and joins the cascade workers.
    void StopShadowWorkers();

    // ---- glow (superglow.cpp), game thread
    // Level 0: 256-line targets and 4 blur passes; above 0: 512 lines and 5.
    // Nothing when the level is the current one; else free, store, create.
    void SetGlowQuality(int level);
    // Makes the missing targets of the pairs in use (and lost renderer
    // textures again), the glow effects on the linked program, the material
    // and the quads. A target that cannot be made even square frees all.
    void CreateGlowTargets();
    void FreeGlowTargets();
    // Shutdown of the texture records: forgets the targets without
    // releasing them.
    void ClearGlowTargetRefs();
    // Draws the glow passes into the eye's first target and blurs them.
    void RenderGlowSource(NQGL* gl);
    // Blurs target pair p (0 or 2) between its two targets.
    void BlurGlow(int pair, NQGL* gl);
    // Draws the blurred result over the frame with one screen quad.
    void CompositeGlow(NQGL* gl);
    // "rglow" set, the glow material made and its fragment program
    // compiled; otherwise "rglow" goes to 0.
    bool GlowReady();
    // Target 0 exists but its renderer texture is gone: the pairs in use are
    // released and made again.
    void RestoreLostGlowTargets();
    // Targets of the pairs in use: 2, or 4 in stereo mode.
    int GlowTargetsInUse() const;

    int m_glowLevel = 2;
    int m_glowSamplesPerPass = 4;
    NQTexture* m_glowTargets[4] = {};
    NQEffect* m_glowVertexEffect = nullptr;
    NQEffect* m_glowFragmentEffect = nullptr;
    NQEffect* m_glowLinkedEffect = nullptr;
    NQGLEffect* m_glowSavedVertexProgram = nullptr;
    NQGLEffect* m_glowSavedFragmentProgram = nullptr;
    NQMaterial* m_glowMaterial = nullptr;
    NQGlowQuads* m_glowQuads = nullptr;  // owned; exists with the material
    float m_glowTexelSize[2] = {0, 0};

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

    // ---- materials, textures and images (supermat.cpp)
    NQMaterialMap m_materials;
    NQTextureMap m_textures;
    std::vector<NQTexture*> m_unnamedTextures;  // creation order
    NQImageCache m_imageCache;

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
    enum { kTopLeft, kBottomLeft, kTopRight, kBottomRight };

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

    // ---- scene lists: post lists, update list, mesh objects, fog volumes
    NQSceneList m_backgroundList{ForgetPostNode};
    NQSceneList m_sceneEffectList{ForgetPostNode};
    NQSceneList m_overlayList{ForgetPostNode};
    NQSceneList m_2dList{ForgetPostNode};
    NQSceneList m_updateList{ForgetUpdateNode};
    NQSceneList m_meshobjectList{ForgetMeshNode};
    NQSceneList m_fogvolumeobjectList{ForgetMeshNode};

    // ---- lights
    struct LightSlot {
        NQLight* light;
        int slot;  // driver slot; -1 for local lights
    };
    typedef std::set<std::pair<RenderOctreeEntry*, RenderOctreeEntry*>> LinkSet;
    std::vector<LightSlot> m_rendererLights;  // insertion order
    std::vector<LightSlot> m_localLights;
    LinkSet m_objectLightLinks;  // (mesh-object entry, light entry)
    LinkSet m_lightObjectLinks;  // (light entry, mesh-object entry)
    const NQLightList* m_currentLights = nullptr;  // of the object being drawn

    // ---- shader programs and effects
    NQProgramFactoryMap m_programFactories;
    NQEffectRegistry m_effects;       // owns the effects and their names
    int m_programCapability23 = 0;    // driver states 23 and 24 when a source was last loaded
    int m_programCapability24 = 0;

    // ---- shadow maps
    NQTexture* m_shadowAtlas = nullptr;        // 2S x 2S, one quadrant per cascade
    NQTexture* m_shadowBlurScratch = nullptr;
    NQMaterial* m_shadowMaterial = nullptr;      // "shadowmaterial"
    NQMaterial* m_shadowBlurMaterial = nullptr;  // "shadowblurmaterial"
    NQTexture* m_shadowTextures[4] = {};         // the slots programs read; slot 0 the atlas
    NQShadowWorkers* m_shadowWorkers = nullptr;  // made by the first multithreaded shadow pass

    // ---- primitive lists of the registered mesh objects (superrender.h)
    NQPrimLists m_primLists;

    // ---- octrees
    RenderOctree m_lightOctree;
    RenderOctree m_meshOctree;

private:
    struct SceneView {
        float viewport[4];
        float aspect;
        bool viewportChanged;
    };
    bool PassesFog(NQObject* meshObject) const;
    SceneView BeginSceneView(NQGL* gl, int targetWidth, int targetHeight);
    void EndSceneView(NQGL* gl, const SceneView& saved);
    void RenderScene3D(NQGL* gl);
    void RenderFlatBackground(NQGL* gl);
    void BeginEye(NQGL* gl);
    void SendSceneCameras(NQGL* gl);
    void RenderEdgeLinePass(NQGL* gl);
    // Proxy orders by slot (0 main, 1 shadow, 2 + i worker i + 1): binding
    // after creation and after a driver switch.
    static constexpr int kProxyBindOrder[7] = {2, 3, 4, 5, 6, 1, 0};
    static constexpr int kProxyRebindOrder[7] = {5, 6, 2, 3, 4, 1, 0};

    void SaveSettings();
    bool ReloadRegisteredTextures();
    void ClearDriverState();
    void SetViewDefaults();
    void NearPlaneCorners(unsigned view, GVector corners[4]) const;
    int CameraFogRelation(unsigned view);
    void AddLink(RenderOctreeEntry* object, RenderOctreeEntry* light);
    void LinkLight(NQLight* light);
    void UnlinkLight(NQLight* light);
    static void Unlink(LinkSet& from, LinkSet& mirror, RenderOctreeEntry* first);
    void GatherLinkedLight(NQLight* light, const GVector& position, float radius, NQLightList* out);
    void RegisterShaderFactories();
    RaylibFile* OpenShaderSource(const char* name, char* fileName, size_t size);
    NQEffect* RegisteredEffect(int kind, const char* name);
    NQEffect* LoadEffect(const char* name, int kind, const char* text, int length);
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
