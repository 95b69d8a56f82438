/*
 * Routes the engine's calls into the supervisor, the GL proxy, the FX material system and the
 * global renderer helpers through one seams object. Most NQSupervisorSeams methods forward to a
 * member of the NQSupervisor passed in, or to a global function of the same name or job. The FX
 * queries made through the supervisor seams all go through GetFXSeams(), so they follow whichever
 * NQFXSeams object is installed at the time of the call. The active seams objects live in two
 * atomic pointers that start at file-level defaults. SetSupervisorSeams and SetFXSeams install a
 * replacement, and GetSupervisorSeams and GetFXSeams read it from any thread.
 */
#include "nq/supervisor/supervisorseams.h"

#include <algorithm>
#include <atomic>

#include "nq/display/gimage.h"
#include "nq/supervisor/allflares.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

// GetFXSeams() is read on each call, so a newly installed FX seams object takes effect at once;
// with the default one, ListCount is -1 and ListWord is null.
int NQSupervisorSeams::FXListCount(const char* listName) { return GetFXSeams()->ListCount(listName); }
const char* NQSupervisorSeams::FXListWord(const char* listName, int item, int word)
{
    return GetFXSeams()->ListWord(listName, item, word);
}

void NQSupervisorSeams::RegisterProgramFactory(NQSupervisor* sv, const char* program, ProgramFactory factory,
                                               int kind)
{
    sv->RegisterProgramFactory(program, factory, kind);
}
void NQSupervisorSeams::WrapEffectsForProxy(NQSupervisor* sv) { sv->WrapEffectsForProxy(); }
void NQSupervisorSeams::ReleaseEffectPrograms(NQSupervisor* sv) { sv->ReleaseEffectPrograms(); }
void NQSupervisorSeams::FreeEffects(NQSupervisor* sv) { sv->FreeEffects(); }
void NQSupervisorSeams::ReloadShaders(NQSupervisor* sv) { sv->ReloadShaders(); }

// The caller owns the new proxy and must free it with DeleteProxy, which deletes it.
NQGL_Proxy* NQSupervisorSeams::CreateProxy() { return new NQGL_Proxy; }
void NQSupervisorSeams::DeleteProxy(NQGL_Proxy* proxy) { delete proxy; }
// The proxy is itself an NQGL, so the same pointer comes back as the renderer interface and no new
// object is made.
NQGL* NQSupervisorSeams::ProxyRenderer(NQGL_Proxy* proxy) { return proxy; }
void NQSupervisorSeams::ProxySetDriver(NQGL_Proxy* proxy, NQGL* driver) { proxy->SetDriver(driver); }
void NQSupervisorSeams::ProxyAttachDriver(NQGL_Proxy* proxy, NQGL* driver) { proxy->AttachDriver(driver); }
void NQSupervisorSeams::ProxyLock(NQGL_Proxy* proxy) { proxy->Lock(); }
void NQSupervisorSeams::ProxyNotifyDisplayChanged(NQGL_Proxy* proxy) { proxy->NotifyDisplayChanged(); }
void NQSupervisorSeams::ProxyNotifyDriverEvent(NQGL_Proxy* proxy) { proxy->NotifyDriverEvent(); }

// Hands the driver record and video mode to the proxy and returns the proxy's result.
int NQSupervisorSeams::RunOnRenderThread(NQSupervisor*, NQGL_Proxy* proxy, NQDriverInfo* record,
                                         const NQGLVideoMode* mode)
{
    return proxy->RunOnRenderThread(record, mode);
}

void NQSupervisorSeams::CreateGlowTargets(NQSupervisor* sv) { sv->CreateGlowTargets(); }
void NQSupervisorSeams::FreeGlowTargets(NQSupervisor* sv) { sv->FreeGlowTargets(); }
void NQSupervisorSeams::ResetShadowState(NQSupervisor* sv) { sv->ResetShadowState(); }
void NQSupervisorSeams::InitShadows(NQSupervisor* sv) { sv->InitShadows(); }
void NQSupervisorSeams::ClearShadowMapRefs(NQSupervisor* sv) { sv->ClearShadowMapRefs(); }
void NQSupervisorSeams::FreeShadows(NQSupervisor* sv) { sv->FreeShadows(); }

NQTexture* NQSupervisorSeams::GetTexture(NQSupervisor* sv, const char* name, unsigned flags)
{
    return sv->GetTexture(name, flags);
}
void NQSupervisorSeams::ReleaseTexture(NQSupervisor* sv, NQTexture* texture) { sv->ReleaseTexture(texture); }
void NQSupervisorSeams::ReleaseAllMaterials(NQSupervisor* sv) { sv->ReleaseAllMaterials(); }
void NQSupervisorSeams::ClearImageCache(NQSupervisor* sv) { sv->ClearImageCache(); }
void NQSupervisorSeams::FreeAllTextures(NQSupervisor* sv) { sv->FreeAllTextures(); }
void NQSupervisorSeams::ReloadTextures(NQSupervisor* sv) { sv->ReloadTextures(); }

void NQSupervisorSeams::ReleaseMeshBuffers() { ReleaseAllMeshBuffers(); }
void NQSupervisorSeams::RestoreRendererLights(NQSupervisor* sv) { sv->RestoreRendererLights(); }
int NQSupervisorSeams::MaxShaderLights() { return NQMaxShaderLights(); }
void NQSupervisorSeams::CreateFlares() { CreateAllFlares(); }
void NQSupervisorSeams::DeleteFlares() { DeleteAllFlares(); }

void NQSupervisorSeams::SetLinearColourMode(bool linear) { ::SetLinearColourMode(linear); }
void NQSupervisorSeams::SetZPrepass(int) {}

// The default seams report a fixed 1920 by 1080 screen, and UIScreenWidth and UIScreenHeight
// return these same values.
int NQSupervisorSeams::GetScreenWidth() { return 1920; }
int NQSupervisorSeams::GetScreenHeight() { return 1080; }

// sv must not be null: it is dereferenced without a check, unlike PrepareEffectPrimitive and the
// primitive-list seams.
bool NQSupervisorSeams::HasEffects(NQSupervisor* sv) { return !sv->m_effects.empty(); }
void NQSupervisorSeams::ReleaseEffect(NQSupervisor* sv, NQEffect* effect) { sv->ReleaseEffect(effect); }
bool NQSupervisorSeams::PrepareEffectPrimitive(NQSupervisor* sv, NQEffect* vertexProgram, NQOPrimitive* binding)
{
    // Returns false without touching the binding for a missing supervisor, a missing effect, or an
    // effect whose m_program is null; true only after PreparePrimitive has run.
    if (!sv || !vertexProgram || !vertexProgram->m_program)
        return false;
    // Preparation uses the supervisor's own m_renderer, and the supervisor itself is passed along.
    vertexProgram->PreparePrimitive(sv->m_renderer, binding, sv);
    return true;
}

NQMaterial* NQSupervisorSeams::FXEngineMaterial(FXMaterial* fx) { return GetFXSeams()->EngineMaterial(fx); }
const char* NQSupervisorSeams::FXMaterialName(FXMaterial* fx) { return GetFXSeams()->MaterialName(fx); }
void NQSupervisorSeams::FXReloadMaterials() { GetFXSeams()->ReloadMaterials(); }
bool NQSupervisorSeams::FXObjectExists(const char* name) { return GetFXSeams()->ObjectExists(name); }
void NQSupervisorSeams::FXDefine(const char* kind, const char* entry, const char* parameter, const char* value)
{
    GetFXSeams()->Define(kind, entry, parameter, value);
}
const char* NQSupervisorSeams::FXGetParam(const char* object, const char* parameter)
{
    return GetFXSeams()->GetParam(object, parameter);
}
FXMaterial* NQSupervisorSeams::FXGetMaterial(const char* object) { return GetFXSeams()->GetMaterial(object); }

// Default FX answers: lists report -1 entries, lookups give null or false, Define, SetAge,
// SetObjectConstants and ReloadMaterials do nothing, BeginPass returns false, and InstanceLimit
// returns 1 whatever it is given.
int NQFXSeams::ListCount(const char*) { return -1; }
const char* NQFXSeams::ListWord(const char*, int, int) { return nullptr; }
bool NQFXSeams::ObjectExists(const char*) { return false; }
void NQFXSeams::Define(const char*, const char*, const char*, const char*) {}
const char* NQFXSeams::GetParam(const char*, const char*) { return nullptr; }
NQMaterial* NQFXSeams::EngineMaterial(FXMaterial*) { return nullptr; }
const char* NQFXSeams::MaterialName(FXMaterial*) { return nullptr; }
FXMaterial* NQFXSeams::GetMaterial(const char*) { return nullptr; }
void NQFXSeams::ReloadMaterials() {}
int NQFXSeams::InstanceLimit(FXMaterial*, int) { return 1; }
void NQFXSeams::SetObjectConstants(FXMaterial*, NQMeshObject*, int, NQGL*) {}
void NQFXSeams::SetAge(FXMaterial*, float) {}
bool NQFXSeams::BeginPass(FXMaterial*, NQGL*, int, int, int) { return false; }
void NQFXSeams::EndPass(FXMaterial*, NQGL*, int) {}

// The default UI seams draw and present nothing and report no stereo mode.
void NQSupervisorSeams::ReloadFontTextures() {}
int NQSupervisorSeams::UIScreenWidth() { return GetScreenWidth(); }
int NQSupervisorSeams::UIScreenHeight() { return GetScreenHeight(); }
void NQSupervisorSeams::DrawTextLine(NQGL*, const char*, float, float, float) {}
void NQSupervisorSeams::DrawIcon(NQGL*, NQTexture*, const float*) {}
bool NQSupervisorSeams::StereoMode() { return false; }
void NQSupervisorSeams::BindFixedResolutionTarget(NQGL*) {}
void NQSupervisorSeams::PresentFixedResolutionTarget(NQGL*) {}
void NQSupervisorSeams::PresentFrame(NQGL*, int, int) {}

// The supervisor's primitive lists and the frame's drawing routines.
void* NQSupervisorSeams::AddPrimitivePair(NQSupervisor* sv, const NQOPrimitive* binding, NQMeshObject* object)
{
    // The returned handle is what RemovePrimitivePair takes back; with no supervisor nothing is
    // added and the handle is null.
    return sv ? sv->m_primLists.Add(binding, object) : nullptr;
}

void NQSupervisorSeams::RemovePrimitivePair(NQSupervisor* sv, void* handle)
{
    // A null supervisor makes removal do nothing.
    if (sv)
        sv->m_primLists.Remove(handle);
}

void NQSupervisorSeams::RenderPrimitiveFX(const NQOPrimitive* binding, NQMeshObject* object, bool instancing,
                                          NQGL* gl, void* batch)
{
    // With no GL nothing is drawn; batch is cast from void* without a check, so a non-null batch
    // must point at an NQInstanceBatch.
    if (gl)
        ::RenderPrimitiveFX(binding, object, instancing, gl, static_cast<NQInstanceBatch*>(batch));
}

void NQSupervisorSeams::RenderPrimitive(NQMaterial* material, int instanceLimit, const NQOPrimitive* binding,
                                        NQMeshObject* object, bool instancing, NQGL* gl, void* batch)
{
    // Like RenderPrimitiveFX, but for an engine material with an instance limit; the same gl and
    // batch rules hold.
    if (gl)
        ::RenderPrimitive(material, instanceLimit, binding, object, instancing, gl,
                          static_cast<NQInstanceBatch*>(batch));
}

namespace {

// The fallback when null is installed; static storage keeps the pointer valid for the life of the
// program.
NQFXSeams g_defaultFXSeams;
// Installed at start-up; read by the game thread and the shadow workers.
std::atomic<NQFXSeams*> g_fxSeams{&g_defaultFXSeams};

} // namespace

NQFXSeams* GetFXSeams()
{
    // The acquire load pairs with the release store in SetFXSeams, so a thread that sees a newly
    // installed object also sees the writes made to it before installation.
    return g_fxSeams.load(std::memory_order_acquire);
}

void SetFXSeams(NQFXSeams* seams)
{
    // Null puts the default back, so GetFXSeams never returns null.
    g_fxSeams.store(seams ? seams : &g_defaultFXSeams, std::memory_order_release);
}

namespace {

// The same pattern as the FX seams: a static fallback behind an atomic pointer.
NQSupervisorSeams g_defaultSeams;
// Installed on the main thread before the supervisor exists; read from the
// game thread and the render thread.
std::atomic<NQSupervisorSeams*> g_seams{&g_defaultSeams};

} // namespace

NQSupervisorSeams* GetSupervisorSeams()
{
    // The acquire load pairs with the release store in SetSupervisorSeams.
    return g_seams.load(std::memory_order_acquire);
}

void SetSupervisorSeams(NQSupervisorSeams* seams)
{
    // A null argument restores the default, so GetSupervisorSeams never returns null; the replaced
    // object is not deleted, and its owner must keep it alive while other threads may still hold
    // it.
    g_seams.store(seams ? seams : &g_defaultSeams, std::memory_order_release);
}
