/*
 * Supplies the default bodies of the supervisor hooks and the effects hooks, and holds the
 * pointers to whichever hooks are installed. Most methods forward one to one to an NQSupervisor
 * member, to the render-command proxy or to an engine-wide free function. The FX methods forward
 * once more, through GetFXHooks, so an effects system installed on its own answers them. Work that
 * belongs to the client, such as UI drawing, stereo and presenting, has empty bodies or fixed
 * answers. Both installed-hook pointers are atomics that start at static default objects, so the
 * getters never return null, and passing null to a setter restores the default.
 */
#include "nq/supervisor/supervisorhooks.h"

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

// The FX hooks pointer is read again on every call, so effects hooks installed later with
// SetFXHooks take over without replacing these supervisor hooks.
int NQSupervisorHooks::FXListCount(const char* listName) { return GetFXHooks()->ListCount(listName); }
const char* NQSupervisorHooks::FXListWord(const char* listName, int item, int word)
{
    return GetFXHooks()->ListWord(listName, item, word);
}

void NQSupervisorHooks::RegisterProgramFactory(NQSupervisor* sv, const char* program, ProgramFactory factory,
                                               int kind)
{
    sv->RegisterProgramFactory(program, factory, kind);
}
void NQSupervisorHooks::WrapEffectsForProxy(NQSupervisor* sv) { sv->WrapEffectsForProxy(); }
void NQSupervisorHooks::ReleaseEffectPrograms(NQSupervisor* sv) { sv->ReleaseEffectPrograms(); }
void NQSupervisorHooks::FreeEffects(NQSupervisor* sv) { sv->FreeEffects(); }
void NQSupervisorHooks::ReloadShaders(NQSupervisor* sv) { sv->ReloadShaders(); }

// The proxy is made with new, and DeleteProxy frees it with delete, so a proxy from one hooks
// object should go back to the DeleteProxy of the same object.
NQGL_Proxy* NQSupervisorHooks::CreateProxy() { return new NQGL_Proxy; }
void NQSupervisorHooks::DeleteProxy(NQGL_Proxy* proxy) { delete proxy; }
// The proxy is returned as an NQGL pointer through the implicit derived-to-base conversion, which
// requires NQGL_Proxy to derive from NQGL.
NQGL* NQSupervisorHooks::ProxyRenderer(NQGL_Proxy* proxy) { return proxy; }
void NQSupervisorHooks::ProxySetDriver(NQGL_Proxy* proxy, NQGL* driver) { proxy->SetDriver(driver); }
void NQSupervisorHooks::ProxyAttachDriver(NQGL_Proxy* proxy, NQGL* driver) { proxy->AttachDriver(driver); }
void NQSupervisorHooks::ProxyLock(NQGL_Proxy* proxy) { proxy->Lock(); }
void NQSupervisorHooks::ProxyNotifyDisplayChanged(NQGL_Proxy* proxy) { proxy->NotifyDisplayChanged(); }
void NQSupervisorHooks::ProxyNotifyDriverEvent(NQGL_Proxy* proxy) { proxy->NotifyDriverEvent(); }

// This body does not use the supervisor argument. The record and mode go to the proxy, and the
// proxy's result comes back unchanged.
int NQSupervisorHooks::RunOnRenderThread(NQSupervisor*, NQGL_Proxy* proxy, NQDriverInfo* record,
                                         const NQGLVideoMode* mode)
{
    return proxy->RunOnRenderThread(record, mode);
}

void NQSupervisorHooks::CreateGlowTargets(NQSupervisor* sv) { sv->CreateGlowTargets(); }
void NQSupervisorHooks::FreeGlowTargets(NQSupervisor* sv) { sv->FreeGlowTargets(); }
void NQSupervisorHooks::ResetShadowState(NQSupervisor* sv) { sv->ResetShadowState(); }
void NQSupervisorHooks::InitShadows(NQSupervisor* sv) { sv->InitShadows(); }
void NQSupervisorHooks::ClearShadowMapRefs(NQSupervisor* sv) { sv->ClearShadowMapRefs(); }
void NQSupervisorHooks::FreeShadows(NQSupervisor* sv) { sv->FreeShadows(); }

NQTexture* NQSupervisorHooks::GetTexture(NQSupervisor* sv, const char* name, unsigned flags)
{
    return sv->GetTexture(name, flags);
}
void NQSupervisorHooks::ReleaseTexture(NQSupervisor* sv, NQTexture* texture) { sv->ReleaseTexture(texture); }
void NQSupervisorHooks::ReleaseAllMaterials(NQSupervisor* sv) { sv->ReleaseAllMaterials(); }
void NQSupervisorHooks::ClearImageCache(NQSupervisor* sv) { sv->ClearImageCache(); }
void NQSupervisorHooks::FreeAllTextures(NQSupervisor* sv) { sv->FreeAllTextures(); }
void NQSupervisorHooks::ReloadTextures(NQSupervisor* sv) { sv->ReloadTextures(); }

void NQSupervisorHooks::ReleaseMeshBuffers() { ReleaseAllMeshBuffers(); }
void NQSupervisorHooks::RestoreRendererLights(NQSupervisor* sv) { sv->RestoreRendererLights(); }
int NQSupervisorHooks::MaxShaderLights() { return NQMaxShaderLights(); }
void NQSupervisorHooks::CreateFlares() { CreateAllFlares(); }
void NQSupervisorHooks::DeleteFlares() { DeleteAllFlares(); }

void NQSupervisorHooks::SetLinearColourMode(bool linear) { ::SetLinearColourMode(linear); }
// The value is dropped because the default keeps no prepass setting.
void NQSupervisorHooks::SetZPrepass(int) {}

// Fixed answers until a client override supplies the real size. UIScreenWidth and UIScreenHeight
// call these virtually, so overriding them also changes the UI size.
int NQSupervisorHooks::GetScreenWidth() { return 1920; }
int NQSupervisorHooks::GetScreenHeight() { return 1080; }

// Reads the registry container directly instead of going through a supervisor method.
bool NQSupervisorHooks::HasEffects(NQSupervisor* sv) { return !sv->m_effects.empty(); }
void NQSupervisorHooks::ReleaseEffect(NQSupervisor* sv, NQEffect* effect) { sv->ReleaseEffect(effect); }
bool NQSupervisorHooks::PrepareEffectPrimitive(NQSupervisor* sv, NQEffect* vertexProgram, NQOPrimitive* binding)
{
    // Returns false without touching the binding when there is no supervisor, no effect, or the
    // effect has no driver program.
    if (!sv || !vertexProgram || !vertexProgram->m_program)
        return false;
    vertexProgram->PreparePrimitive(sv->m_renderer, binding, sv);
    return true;
}

NQMaterial* NQSupervisorHooks::FXEngineMaterial(FXMaterial* fx) { return GetFXHooks()->EngineMaterial(fx); }
const char* NQSupervisorHooks::FXMaterialName(FXMaterial* fx) { return GetFXHooks()->MaterialName(fx); }
void NQSupervisorHooks::FXReloadMaterials() { GetFXHooks()->ReloadMaterials(); }
bool NQSupervisorHooks::FXObjectExists(const char* name) { return GetFXHooks()->ObjectExists(name); }
void NQSupervisorHooks::FXDefine(const char* kind, const char* entry, const char* parameter, const char* value)
{
    GetFXHooks()->Define(kind, entry, parameter, value);
}
const char* NQSupervisorHooks::FXGetParam(const char* object, const char* parameter)
{
    return GetFXHooks()->GetParam(object, parameter);
}
FXMaterial* NQSupervisorHooks::FXGetMaterial(const char* object) { return GetFXHooks()->GetMaterial(object); }

// The answers when no effects system is present: -1 for every list, null for strings and
// materials, false for existence, and no side effects.
int NQFXHooks::ListCount(const char*) { return -1; }
const char* NQFXHooks::ListWord(const char*, int, int) { return nullptr; }
bool NQFXHooks::ObjectExists(const char*) { return false; }
void NQFXHooks::Define(const char*, const char*, const char*, const char*) {}
const char* NQFXHooks::GetParam(const char*, const char*) { return nullptr; }
NQMaterial* NQFXHooks::EngineMaterial(FXMaterial*) { return nullptr; }
const char* NQFXHooks::MaterialName(FXMaterial*) { return nullptr; }
FXMaterial* NQFXHooks::GetMaterial(const char*) { return nullptr; }
void NQFXHooks::ReloadMaterials() {}
// A limit of 1 means one instance per draw.
int NQFXHooks::InstanceLimit(FXMaterial*, int) { return 1; }
void NQFXHooks::SetObjectConstants(FXMaterial*, NQMeshObject*, int, NQGL*) {}
void NQFXHooks::SetAge(FXMaterial*, float) {}
// Returns false, so no technique pass is begun.
bool NQFXHooks::BeginPass(FXMaterial*, NQGL*, int, int, int) { return false; }
void NQFXHooks::EndPass(FXMaterial*, NQGL*, int) {}

// Client-owned work: these bodies do nothing until a client override supplies them.
void NQSupervisorHooks::ReloadFontTextures() {}
// Goes through the virtual GetScreenWidth and GetScreenHeight, so an override of only those also
// sets the UI size.
int NQSupervisorHooks::UIScreenWidth() { return GetScreenWidth(); }
int NQSupervisorHooks::UIScreenHeight() { return GetScreenHeight(); }
void NQSupervisorHooks::DrawTextLine(NQGL*, const char*, float, float, float) {}
void NQSupervisorHooks::DrawIcon(NQGL*, NQTexture*, const float*) {}
bool NQSupervisorHooks::StereoMode() { return false; }
void NQSupervisorHooks::BindFixedResolutionTarget(NQGL*) {}
void NQSupervisorHooks::PresentFixedResolutionTarget(NQGL*) {}
void NQSupervisorHooks::PresentFrame(NQGL*, int, int) {}

// The supervisor's primitive lists and the frame's drawing routines.
void* NQSupervisorHooks::AddPrimitivePair(NQSupervisor* sv, const NQOPrimitive* binding, NQMeshObject* object)
{
    // With no supervisor, nothing is entered and the handle returned is null.
    return sv ? sv->m_primLists.Add(binding, object) : nullptr;
}

void NQSupervisorHooks::RemovePrimitivePair(NQSupervisor* sv, void* handle)
{
    // A null supervisor makes removal a no-op, which matches the null handle that AddPrimitivePair
    // returns in that case.
    if (sv)
        sv->m_primLists.Remove(handle);
}

void NQSupervisorHooks::RenderPrimitiveFX(const NQOPrimitive* binding, NQMeshObject* object, bool instancing,
                                          NQGL* gl, void* batch)
{
    // The batch is passed through the hook interface as void* and cast back to NQInstanceBatch
    // here. A null gl draws nothing, while a null batch is passed on.
    if (gl)
        ::RenderPrimitiveFX(binding, object, instancing, gl, static_cast<NQInstanceBatch*>(batch));
}

void NQSupervisorHooks::RenderPrimitive(NQMaterial* material, int instanceLimit, const NQOPrimitive* binding,
                                        NQMeshObject* object, bool instancing, NQGL* gl, void* batch)
{
    if (gl)
        ::RenderPrimitive(material, instanceLimit, binding, object, instancing, gl,
                          static_cast<NQInstanceBatch*>(batch));
}

namespace {

// A static default object that the pointer starts at and that every null install falls back to. It
// lives for the whole program.
NQFXHooks g_defaultFXHooks;
// Installed at start-up; read by the game thread and the shadow workers.
std::atomic<NQFXHooks*> g_fxHooks{&g_defaultFXHooks};

} // namespace

NQFXHooks* GetFXHooks()
{
    // This acquire load pairs with the release store in SetFXHooks, so a thread that sees new
    // hooks also sees what was written before they were installed.
    return g_fxHooks.load(std::memory_order_acquire);
}

void SetFXHooks(NQFXHooks* hooks)
{
    // The previous hooks are neither deleted nor waited for, so a thread that loaded them just
    // before this store may still be calling them.
    g_fxHooks.store(hooks ? hooks : &g_defaultFXHooks, std::memory_order_release);
}

namespace {

// The fallback supervisor hooks, used before any install and after a null install.
NQSupervisorHooks g_defaultSupervisorHooks;
// Installed on the main thread before the supervisor exists; read from the
// game thread and the render thread.
std::atomic<NQSupervisorHooks*> g_supervisorHooks{&g_defaultSupervisorHooks};

} // namespace

NQSupervisorHooks* GetSupervisorHooks()
{
    // The acquire load pairs with the release store in SetSupervisorHooks, in the same way as
    // GetFXHooks.
    return g_supervisorHooks.load(std::memory_order_acquire);
}

void SetSupervisorHooks(NQSupervisorHooks* hooks)
{
    // The old hooks stay with their owner, and threads that loaded them just before this store may
    // still be using them.
    g_supervisorHooks.store(hooks ? hooks : &g_defaultSupervisorHooks, std::memory_order_release);
}
