#include "nq/supervisor/supervisorseams.h"

#include <atomic>

#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Stand-in for an effect class that does not exist yet: makes no effect.
// One instantiation per factory, so each name keeps a factory of its own.
template <int N>
NQEffect* StandInFactory()
{
    return nullptr;
}

} // namespace

const ProgramFactoryEntry kProgramFactories[kProgramFactoryCount] = {
    {"GenericVPClassFactory", StandInFactory<0>},
    {"GenericV2PClassFactory", StandInFactory<1>},
    {"Dot3ClassFactory", StandInFactory<2>},
    {"Dot3V2PClassFactory", StandInFactory<3>},
    {"GenericFPClassFactory", StandInFactory<4>},
    {"GlowVPClassFactory", StandInFactory<5>},
    {"GlowFPClassFactory", StandInFactory<6>},
    {"ShadowBlurVPClassFactory", StandInFactory<7>},
    {"ShadowBlurFPClassFactory", StandInFactory<8>},
    {"OculusRiftDistortionVPClassFactory", StandInFactory<9>},
    {"OculusRiftDistortionFPClassFactory", StandInFactory<10>},
};

int NQSupervisorSeams::FXListCount(const char*) { return -1; }
const char* NQSupervisorSeams::FXListWord(const char*, int, int) { return nullptr; }

void NQSupervisorSeams::RegisterProgramFactory(NQSupervisor*, const char*, ProgramFactory, int) {}
void NQSupervisorSeams::WrapEffectsForProxy(NQSupervisor*) {}
void NQSupervisorSeams::ReleaseEffectPrograms(NQSupervisor*) {}
void NQSupervisorSeams::FreeEffects(NQSupervisor*) {}
void NQSupervisorSeams::ReloadShaders(NQSupervisor*) {}

NQGL_Proxy* NQSupervisorSeams::CreateProxy() { return new NQGL_Proxy; }
void NQSupervisorSeams::DeleteProxy(NQGL_Proxy* proxy) { delete proxy; }
NQGL* NQSupervisorSeams::ProxyRenderer(NQGL_Proxy* proxy) { return proxy; }
void NQSupervisorSeams::ProxySetDriver(NQGL_Proxy* proxy, NQGL* driver) { proxy->SetDriver(driver); }
void NQSupervisorSeams::ProxyAttachDriver(NQGL_Proxy* proxy, NQGL* driver) { proxy->AttachDriver(driver); }
void NQSupervisorSeams::ProxyLock(NQGL_Proxy* proxy) { proxy->Lock(); }
void NQSupervisorSeams::ProxyNotifyDisplayChanged(NQGL_Proxy* proxy) { proxy->NotifyDisplayChanged(); }
void NQSupervisorSeams::ProxyNotifyDriverEvent(NQGL_Proxy* proxy) { proxy->NotifyDriverEvent(); }

int NQSupervisorSeams::RunOnRenderThread(NQSupervisor*, NQGL_Proxy* proxy, NQDriverInfo* record,
                                         const NQGLVideoMode* mode)
{
    return proxy->RunOnRenderThread(record, mode);
}

void NQSupervisorSeams::CreateGlowTargets(NQSupervisor*) {}
void NQSupervisorSeams::FreeGlowTargets(NQSupervisor*) {}
void NQSupervisorSeams::ResetShadowState(NQSupervisor*) {}
void NQSupervisorSeams::InitShadows(NQSupervisor*) {}
void NQSupervisorSeams::ClearShadowMapRefs(NQSupervisor*) {}
void NQSupervisorSeams::FreeShadows(NQSupervisor*) {}

NQTexture* NQSupervisorSeams::GetTexture(NQSupervisor*, const char*, unsigned) { return nullptr; }
void NQSupervisorSeams::ReleaseTexture(NQSupervisor*, NQTexture*) {}
void NQSupervisorSeams::ReleaseAllMaterials(NQSupervisor*) {}
void NQSupervisorSeams::ClearImageCache(NQSupervisor*) {}
void NQSupervisorSeams::FreeAllTextures(NQSupervisor*) {}
void NQSupervisorSeams::ReloadTextures(NQSupervisor*) {}

void NQSupervisorSeams::ReleaseMeshBuffers() {}
void NQSupervisorSeams::RestoreRendererLights(NQSupervisor* sv) { sv->RestoreRendererLights(); }
int NQSupervisorSeams::MaxShaderLights() { return 10; }
void NQSupervisorSeams::CreateFlares() {}
void NQSupervisorSeams::DeleteFlares() {}

void NQSupervisorSeams::SetLinearColourMode(bool) {}
void NQSupervisorSeams::SetZPrepass(int) {}

int NQSupervisorSeams::GetScreenWidth() { return 1920; }
int NQSupervisorSeams::GetScreenHeight() { return 1080; }

namespace {

NQSupervisorSeams g_defaultSeams;
// Installed on the main thread before the supervisor exists; read from the
// game thread and the render thread.
std::atomic<NQSupervisorSeams*> g_seams{&g_defaultSeams};

} // namespace

NQSupervisorSeams* GetSupervisorSeams()
{
    return g_seams.load(std::memory_order_acquire);
}

void SetSupervisorSeams(NQSupervisorSeams* seams)
{
    g_seams.store(seams ? seams : &g_defaultSeams, std::memory_order_release);
}
