/*
 * Gives the engine frame's hooks the client's answers through one static ClientFrameHooks object.
 * Install points the engine at it, and uninstall clears the hooks only when they still point at
 * it. The cockpit is stored in RenderShadowMaps before the base pass runs, and published through
 * an atomic with release/acquire ordering. This way ActiveCockpit, called on a shadow worker, sees
 * the pointer stored for this pass.
 */
#include "quorvath3/framehooks.h"

#include <atomic>

#include "nq/supervisor/superrender.h"
#include "quorvath3/cockpit.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/immediatedraw.h"
#include "quorvath3/radar.h"

namespace {

class ClientFrameHooks : public NQFrameHooks {
public:
    void RenderShadowMaps(NQSupervisor* sv) override
    {
        m_cockpit.store(GetActiveCockpitObject(), std::memory_order_release);
        NQFrameHooks::RenderShadowMaps(sv);
    }
    // Read by the shadow pass, on a worker in multithreaded mode.
    NQMeshObject* ActiveCockpit() override { return m_cockpit.load(std::memory_order_acquire); }
    void DrawLine(NQGL* gl, const GVector& from, const GVector& to, const float colour[4]) override
    {
        SetImmediateColor(colour[0], colour[1], colour[2], colour[3]);
        DrawImmediateLine3D(from, to, gl);
    }
    float RadarRange(NQSupervisor*) override { return GetPlayerRadarRange(); }
    // Writes both outputs, so neither pointer may be null.
    void TargetSize(int* width, int* height) override
    {
        *width = GetSceneTargetWidth();
        *height = GetSceneTargetHeight();
    }

private:
    std::atomic<NQMeshObject*> m_cockpit{nullptr};
};

ClientFrameHooks g_frameHooks;

}  // namespace

void InstallClientFrameHooks() { SetFrameHooks(&g_frameHooks); }

void UninstallClientFrameHooks()
{
    if (GetFrameHooks() == &g_frameHooks)
        SetFrameHooks(nullptr);
}
