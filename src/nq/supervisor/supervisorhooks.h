// The supervisor's calls into the other engine parts and the client: the
// render-command proxies, the effects table and registry, glow, shadows,
// materials, textures and images, the mesh manager, lights, flares, the
// linear-colour mode, the console variable "rdozprepass" and the client's
// logical screen size.
//
// Each call goes through one virtual of NQSupervisorHooks. The default bodies
// (supervisorhooks.cpp) reach the engine's own parts, or give the documented
// default where the answer belongs to the client. The client installs an
// override at start-up (InstallClientSupervisorHooks); tests install one to
// observe the calls.
#pragma once

class NQGL;
class NQGL_Proxy;
class NQEffect;
class NQSupervisor;
class NQMeshObject;
class FXMaterial;
struct NQDriverInfo;
struct NQMaterial;
struct NQOPrimitive;
struct NQTexture;
struct NQGLVideoMode;

// Makes a new effect object of one program class (shader programs).
typedef NQEffect* (*ProgramFactory)();

// The eleven program-factory names the effects table may name in its
// "ShaderList", with the factory of each.
struct ProgramFactoryEntry {
    const char* name;
    ProgramFactory factory;
};
constexpr int kProgramFactoryCount = 11;
extern const ProgramFactoryEntry kProgramFactories[kProgramFactoryCount];

class NQSupervisorHooks {
public:
    virtual ~NQSupervisorHooks() = default;

    // Effects table: the number of items of the named list, -1 when the
    // table has no such list; word `word` of item `item`, or null.
    virtual int FXListCount(const char* listName);
    virtual const char* FXListWord(const char* listName, int item, int word);

    // Shader programs and the effect registry.
    virtual void RegisterProgramFactory(NQSupervisor* sv, const char* program, ProgramFactory factory,
                                        int kind);
    // Wraps every registered effect's driver program for the main proxy.
    virtual void WrapEffectsForProxy(NQSupervisor* sv);
    // Releases every effect's parameters and deletes its driver program
    // through the main proxy (before a render-driver switch).
    virtual void ReleaseEffectPrograms(NQSupervisor* sv);
    virtual void FreeEffects(NQSupervisor* sv);
    virtual void ReloadShaders(NQSupervisor* sv);

    // Render-command proxies (nqgl_proxy.h). An override whose CreateProxy
    // returns null keeps the supervisor single-threaded.
    virtual NQGL_Proxy* CreateProxy();
    virtual void DeleteProxy(NQGL_Proxy* proxy);
    // The proxy as the renderer the game thread calls.
    virtual NQGL* ProxyRenderer(NQGL_Proxy* proxy);
    // Full bind: copies the driver's state and registers the queue callbacks.
    virtual void ProxySetDriver(NQGL_Proxy* proxy, NQGL* driver);
    // Points the proxy at a new driver without refreshing from it.
    virtual void ProxyAttachDriver(NQGL_Proxy* proxy, NQGL* driver);
    virtual void ProxyLock(NQGL_Proxy* proxy);
    virtual void ProxyNotifyDisplayChanged(NQGL_Proxy* proxy);
    virtual void ProxyNotifyDriverEvent(NQGL_Proxy* proxy);
    // Runs sv->SwitchVideoDriverDirect(record, mode) on the render thread
    // after the real driver finished, and returns its result; the caller
    // waits until the main thread has replayed it.
    virtual int RunOnRenderThread(NQSupervisor* sv, NQGL_Proxy* proxy, NQDriverInfo* record,
                                  const NQGLVideoMode* mode);

    // Glow and shadows.
    virtual void CreateGlowTargets(NQSupervisor* sv);
    virtual void FreeGlowTargets(NQSupervisor* sv);
    // Clears the shadow-map texture references and sets both sets of
    // cascade matrices to identity.
    virtual void ResetShadowState(NQSupervisor* sv);
    virtual void InitShadows(NQSupervisor* sv);
    virtual void ClearShadowMapRefs(NQSupervisor* sv);
    virtual void FreeShadows(NQSupervisor* sv);

    // Materials, textures and images.
    virtual NQTexture* GetTexture(NQSupervisor* sv, const char* name, unsigned flags);
    virtual void ReleaseTexture(NQSupervisor* sv, NQTexture* texture);
    virtual void ReleaseAllMaterials(NQSupervisor* sv);
    virtual void ClearImageCache(NQSupervisor* sv);
    virtual void FreeAllTextures(NQSupervisor* sv);
    virtual void ReloadTextures(NQSupervisor* sv);

    // Mesh manager: drops the driver buffers of every loaded mesh.
    virtual void ReleaseMeshBuffers();
    // Gives every renderer light a new driver slot after a switch
    // (NQSupervisor::RestoreRendererLights).
    virtual void RestoreRendererLights(NQSupervisor* sv);
    // Shader programs: the maximum number of lights a program takes; 10
    // until a program source has been loaded.
    virtual int MaxShaderLights();
    // Flare renderer: made at start-up, deleted at shutdown.
    virtual void CreateFlares();
    virtual void DeleteFlares();

    // Images: whether colours are handled as linear.
    virtual void SetLinearColourMode(bool linear);
    // The console variable "rdozprepass".
    virtual void SetZPrepass(int value);

    // The client's logical screen size; 1920 x 1080 until the client exists.
    virtual int GetScreenWidth();
    virtual int GetScreenHeight();

    // ---- What materials, meshes and mesh objects use of later parts.
    // Effect registry: whether it holds any effect; gives one reference back
    // (NQSupervisor::ReleaseEffect).
    virtual bool HasEffects(NQSupervisor* sv);
    virtual void ReleaseEffect(NQSupervisor* sv, NQEffect* effect);
    // When the vertex program has a driver program: its PreparePrimitive
    // fills the binding's buffers, and true. False: the mesh builds them.
    virtual bool PrepareEffectPrimitive(NQSupervisor* sv, NQEffect* vertexProgram, NQOPrimitive* binding);
    // Effects materials: the engine material and the name of one; reload
    // the textures of every cached one (FXManager::ReloadMaterials).
    virtual NQMaterial* FXEngineMaterial(FXMaterial* fx);
    virtual const char* FXMaterialName(FXMaterial* fx);
    virtual void FXReloadMaterials();
    // Effects database: whether an object of that name exists; defining an
    // "FXMat" entry (value null: create it based on the object named by
    // parameter); a parameter's raw text or null; the shared effects
    // material of the named object (FXManager::GetMaterial) or null.
    virtual bool FXObjectExists(const char* name);
    virtual void FXDefine(const char* kind, const char* entry, const char* parameter, const char* value);
    virtual const char* FXGetParam(const char* object, const char* parameter);
    virtual FXMaterial* FXGetMaterial(const char* object);
    // Widget kit and UI driver: the fonts' page textures made again; the
    // user-interface screen size (qdGetScreenWidth / qdGetScreenHeight);
    // drawing one text line (CTextDraw) and one icon (NQIcon).
    virtual void ReloadFontTextures();
    virtual int UIScreenWidth();
    virtual int UIScreenHeight();
    virtual void DrawTextLine(NQGL* gl, const char* text, float x, float y, float size);
    virtual void DrawIcon(NQGL* gl, NQTexture* texture, const float rect[4]);
    // Client: the stereo flag and the fixed-resolution target.
    virtual bool StereoMode();
    virtual void BindFixedResolutionTarget(NQGL* gl);
    virtual void PresentFixedResolutionTarget(NQGL* gl);
    virtual void PresentFrame(NQGL* gl, int sceneBegun, int arg);
    // Frame passes: a (binding, object) pair entered in the primitive list
    // its material chooses (the handle), and removed by its handle.
    virtual void* AddPrimitivePair(NQSupervisor* sv, const NQOPrimitive* binding, NQMeshObject* object);
    virtual void RemovePrimitivePair(NQSupervisor* sv, void* handle);
    // Frame passes: one binding drawn with its effects material (or its own
    // material), or with a replacement material. batch may be null.
    virtual void RenderPrimitiveFX(const NQOPrimitive* binding, NQMeshObject* object, bool instancing, NQGL* gl,
                                   void* batch);
    virtual void RenderPrimitive(NQMaterial* material, int instanceLimit, const NQOPrimitive* binding,
                                 NQMeshObject* object, bool instancing, NQGL* gl, void* batch);
};

// The effects system's answers to the FX questions of NQSupervisorHooks and
// NQFrameHooks (superrender.h): the default bodies of those FX methods
// forward here, so the effects system plugs in without replacing hooks that
// other parts installed. The defaults below stand for "no effects system":
// no lists, no objects, one instance per draw and no technique passes.
class NQFXHooks {
public:
    virtual ~NQFXHooks() = default;

    // Effects database.
    virtual int ListCount(const char* listName);
    virtual const char* ListWord(const char* listName, int item, int word);
    virtual bool ObjectExists(const char* name);
    virtual void Define(const char* kind, const char* entry, const char* parameter, const char* value);
    virtual const char* GetParam(const char* object, const char* parameter);
    // Effects materials.
    virtual NQMaterial* EngineMaterial(FXMaterial* fx);
    virtual const char* MaterialName(FXMaterial* fx);
    virtual FXMaterial* GetMaterial(const char* object);
    virtual void ReloadMaterials();
    virtual int InstanceLimit(FXMaterial* fx, int mode);
    virtual void SetObjectConstants(FXMaterial* fx, NQMeshObject* object, int mode, NQGL* gl);
    virtual void SetAge(FXMaterial* fx, float seconds);
    virtual bool BeginPass(FXMaterial* fx, NQGL* gl, int pass, int mode, int instance);
    virtual void EndPass(FXMaterial* fx, NQGL* gl, int mode);
};

// The effects hooks in use; never null.
NQFXHooks* GetFXHooks();
// Installs them (null puts back the defaults); the caller keeps ownership.
void SetFXHooks(NQFXHooks* hooks);

// The hooks in use; never null (the defaults when nothing was installed).
NQSupervisorHooks* GetSupervisorHooks();
// Installs hooks (null puts back the defaults); the caller keeps ownership.
void SetSupervisorHooks(NQSupervisorHooks* hooks);
