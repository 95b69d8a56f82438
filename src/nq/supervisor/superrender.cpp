// The frame: stepping the scene lists and the fixed sequence of passes.
//
// Per frame (game thread): UpdateObjects, camera set-up, AnimateObjects,
// PrepareMeshObjects, RenderShadowMaps, RenderScene (or RenderFrame), HUD
// and user interface, WaitShadowMaps. RenderScene draws:
//   [glow source]  background  opaque  transparent  [edge lines]  [glow]
//   2D list, overlay list, [shadow atlas]
// Each pass leaves render mode (driver state 25) at 0.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/allflares.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supershadow.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// File name that NQAssertFail receives from the walks when a scene node holds no object.
constexpr const char* kSourcePath = "nq/supervisor/superrender";
// Divisor that wraps the spin angle. Because fmod keeps the sign of its first argument, a
// decreasing angle stays negative: from -6.0 with dt 0.5, fmod(-6.5, 6.2831855) gives about
// -0.2168.
constexpr float kTwoPi = 6.2831855f;
// Far clip used only while the background list draws. RenderBackgroundPass saves the driver's far
// clip and puts it back afterwards.
constexpr float kBackgroundFarClip = 60000;

// Runs fn(object) by the walk protocol; a node without an object is fatal.
template <class Fn>
void WalkObjects(NQSceneList& list, Fn&& fn)
{
    // The list's own Walk does the traversal. Hitting a node with a null object fails the
    // assertion before fn runs.
    list.Walk([&](NQObject* object) {
        if (!object)
            NQAssertFail("tmpobjectnode!=NULL", kSourcePath, __LINE__);
        fn(object);
    });
}

// Drawing walks: the successor is taken before the object is called.
template <class Fn>
void DrawObjects(NQSceneList& list, Fn&& fn)
{
    for (NQSceneNode* node = list.First(); node != list.End();) {
        // Reading next before fn runs means the loop never touches the current node after the
        // call. The object may therefore unlink its own node while drawing, but not its successor.
        NQSceneNode* next = node->next;
        if (!node->object)
            NQAssertFail("tmpobjectnode!=NULL", kSourcePath, __LINE__);
        fn(node->object);
        node = next;
    }
}

// Every object of the list is drawn with the same pass number, one object after another.
void RenderAll(NQSceneList& list, NQGL* gl, int pass)
{
    DrawObjects(list, [&](NQObject* o) { o->Render(gl, pass); });
}

// Unbinds the fragment, vertex and linked programs. This keeps the 2D and overlay lists from
// drawing with whatever program the scene left bound.
void ClearPrograms(NQGL* gl)
{
    gl->SetFragmentProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->SetProgram(nullptr);
}

// Fetches the installed hooks anew on each call, so hooks installed with SetFrameHooks take effect
// at the next call.
NQFrameHooks* Frame()
{
    return GetFrameHooks();
}

} // namespace

bool NQSupervisor::PassesFog(NQObject* object) const
{
    // Casts to NQMeshObject without a check, so it may only be given objects from the mesh object
    // list.
    return PassesFogFilter(m_cameraFogRelation, static_cast<NQMeshObject*>(object)->m_fogrelation);
}

void NQSupervisor::UpdateObjects(float dt)
{
    // The negated test also rejects NaN. A zero, negative or NaN dt updates no list.
    if (!(dt > 0))
        return;
    auto update = [dt](NQObject* o) { o->Update(dt); };
    NQSceneList* lists[] = {&m_updateList,         &m_backgroundList,  &m_meshobjectList,
                            &m_fogvolumeobjectList, &m_sceneEffectList, &m_overlayList};
    for (NQSceneList* list : lists)
        WalkObjects(*list, update);
}

void NQSupervisor::AnimateObjects(float dt)
{
    if (dt > 0) {
        // The angle falls by dt radians each frame and is wrapped by kTwoPi.
        SetSpinAngle(std::fmod(GetSpinAngle() - dt, kTwoPi));
        auto animate = [dt](NQObject* o) { o->Animate(dt); };
        WalkObjects(m_updateList, animate);
        WalkObjects(m_backgroundList, animate);
        // Mesh objects skip animation when the fog-volume filter rejects them for the camera's
        // relation.
        WalkObjects(m_meshobjectList, [&](NQObject* o) {
            if (PassesFog(o))
                o->Animate(dt);
        });
        WalkObjects(m_fogvolumeobjectList, animate);
        WalkObjects(m_sceneEffectList, animate);
        WalkObjects(m_overlayList, animate);
    }
    // Lights and light links are updated even when dt is not positive.
    UpdateLocalLights();
    UpdateLightLinks();
}

void NQSupervisor::PrepareMeshObjects(float dt)
{
    WalkObjects(m_meshobjectList, [&](NQObject* o) {
        if (PassesFog(o))
            static_cast<NQMeshObject*>(o)->PrepareFrame(dt);
    });
    // Sorted only after every PrepareFrame call, so pairs added this frame are ordered too.
    // Blended primitives go farthest first and opaque ones nearest first.
    m_primLists.blended.sort(CompareFarFirst);
    m_primLists.opaque.sort(CompareNearFirst);
}

void NQSupervisor::RenderShadowMaps()
{
    Frame()->RenderShadowMaps(this);
}

void NQSupervisor::WaitShadowMaps()
{
    Frame()->WaitShadowMaps(this);
}

void NQSupervisor::RenderFrame()
{
    DepthTextureBinding() = nullptr;
    // Lost glow targets are re-created before any drawing, and only when the glow can run this
    // frame.
    if (Frame()->GlowReady(this))
        Frame()->RestoreLostGlowTargets(this);
    RenderScene(m_renderer);
}

void NQSupervisor::RenderScene(NQGL* gl)
{
    gl->LoadIdentity();
    // Any nonzero m_draw3dscene takes the 3D path. The opaque and transparent passes, however,
    // draw only when it is exactly 1.
    if (m_draw3dscene)
        RenderScene3D(gl);
    else
        RenderFlatBackground(gl);
    ClearPrograms(gl);
    DrawObjects(m_2dList, [&](NQObject* o) { o->Draw(gl); });
    ClearPrograms(gl);
    // Each overlay object draws pass 0 and then pass 1 before the next object starts. The
    // background pass instead runs pass 0 over the whole list, then pass 1.
    DrawObjects(m_overlayList, [&](NQObject* o) {
        o->Render(gl, 0);
        o->Render(gl, 1);
    });
    // Shows atlas entries 0 to 3 when driver support and "rshowshadowmaps" are both set.
    if (Frame()->ShowShadowMaps(this))
        for (int i = 0; i < 4; ++i)
            Frame()->DrawShadowAtlas(this, gl, i);
    if (Frame()->FrozenFrustums(this))
        Frame()->DrawFrozenFrustums(this, gl);
}

// The supervisor's viewport, aspect, cameras and field of view on gl, for
// the scene; restored by EndSceneView.
NQSupervisor::SceneView NQSupervisor::BeginSceneView(NQGL* gl, int targetWidth, int targetHeight)
{
    SceneView saved;
    gl->GetViewport(saved.viewport);
    saved.aspect = m_aspect;
    // The viewport is changed, and later restored, only when the current one differs from
    // m_viewport3D.
    saved.viewportChanged = !std::equal(saved.viewport, saved.viewport + 4, m_viewport3D);
    if (saved.viewportChanged)
        gl->SetViewport(m_viewport3D[0], m_viewport3D[1], m_viewport3D[2], m_viewport3D[3]);
    float aspect = (m_viewport3D[3] / m_viewport3D[2]) * float(targetHeight) / float(targetWidth);
    // Cameras for all three views are sent, even when only view 0 is in use.
    for (int view = 0; view < 3; ++view)
        gl->SetCamera(view, &m_eye[view], &m_direction[view], &m_up[view]);
    gl->SetAspect(aspect);
    m_aspect = aspect;
    // Re-applied after m_aspect changes. EndSceneView does the same after restoring the saved
    // aspect.
    SetFieldOfView(m_fov);
    return saved;
}

void NQSupervisor::EndSceneView(NQGL* gl, const SceneView& saved)
{
    m_aspect = saved.aspect;
    gl->SetAspect(m_aspect);
    SetFieldOfView(m_fov);
    if (saved.viewportChanged)
        gl->SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
}

void NQSupervisor::RenderScene3D(NQGL* gl)
{
    // Zeroed so that hooks which leave the outputs unwritten pass 0 rather than garbage.
    int width = 0, height = 0;
    Frame()->TargetSize(&width, &height);
    SceneView saved = BeginSceneView(gl, width, height);
    bool glow = Frame()->GlowReady(this);
    // The glow source is drawn in render mode 1 before the eye begins. Mode returns to 0 so the
    // scene passes draw normally.
    if (glow) {
        gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_GLOW);
        Frame()->RenderGlowSource(this, gl);
        gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);
    }
    BeginEye(gl);
    RenderBackgroundPass(0, gl);
    RenderOpaquePass(0, gl);
    RenderTransparentPass(0, gl);
    RenderEdgeLinePass(gl);
    if (glow)
        Frame()->CompositeGlow(this, gl);
    EndSceneView(gl, saved);
}

void NQSupervisor::BeginEye(NQGL* gl)
{
    // In stereo mode the eye ends through the hook and nothing is cleared here. Cascade matrices
    // are computed only when shadows are enabled.
    if (GetSupervisorHooks()->StereoMode()) {
        Frame()->VREndEye(gl);
        if (Frame()->ShadowsEnabled(this))
            Frame()->ComputeCascadeMatrices(this);
        return;
    }
    GetSupervisorHooks()->BindFixedResolutionTarget(gl);
    gl->Clear(6);
}

void NQSupervisor::RenderFlatBackground(NQGL* gl)
{
    if (!GetSupervisorHooks()->StereoMode()) {
        GetSupervisorHooks()->BindFixedResolutionTarget(gl);
        gl->Clear(6);
        return;
    }
    SceneView saved = BeginSceneView(gl, GetSupervisorHooks()->GetScreenWidth(),
                                     GetSupervisorHooks()->GetScreenHeight());
    Frame()->VREndEye(gl);
    EndSceneView(gl, saved);
}

void NQSupervisor::SendSceneCameras(NQGL* gl)
{
    // Camera 1 is sent only in stereo mode, unlike BeginSceneView, which sends all three views.
    gl->SetCamera(0, &m_eye[0], &m_direction[0], &m_up[0]);
    if (GetSupervisorHooks()->StereoMode())
        gl->SetCamera(1, &m_eye[1], &m_direction[1], &m_up[1]);
}

void NQSupervisor::RenderEdgeLinePass(NQGL* gl)
{
    float far = Frame()->RadarRange(this);
    // Runs only with fog on and a radar range beyond the fog end. The default RadarRange of 0
    // skips it unless the fog end is negative.
    if (!m_fogOn || !(far > m_fogEnd))
        return;
    gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_EDGES);
    float nearClip = m_nearClip;
    // With fog 1000 to 3000 and range 5000, the ramp is start 2600, middle 3800 and far 5000.
    float start = m_fogStart + 0.8f * (m_fogEnd - m_fogStart);
    SetEdgeLineDistances(start, start + 0.5f * (far - start), far);
    float halfFov = m_fov * 0.5f * float(M_PI) / 180.0f;
    // Near clip from the start distance and the horizontal half-angle. With a fov of 90 and aspect
    // 1, cos(atan(1)) * 2600 is about 1838.
    SetNearClip(std::cos(std::atan(std::tan(halfFov) / m_aspect)) * start);
    gl->SetFogEnable(0);
    gl->SetNearClip(nearClip + 0.008f);
    // Cameras are re-sent after each change of the supervisor's near clip, and again after it is
    // restored.
    SendSceneCameras(gl);
    ResetEdgeLines();
    // Mode 2 runs the opaque pass without its background-copy list. The lines collected are drawn
    // by FlushEdgeLines.
    RenderOpaquePass(2, gl);
    FlushEdgeLines(gl);
    SetNearClip(nearClip);
    SendSceneCameras(gl);
    gl->SetFogEnable(m_fogOn);
    gl->SetState(NQGL_STATE_RENDER_MODE, NQGL_RENDER_NORMAL);
}

void NQSupervisor::RenderBackgroundPass(int keepLights, NQGL* gl)
{
    float farClip = gl->GetFarClip();
    // The background draws with a far clip of 60000 and no fog. Both settings are restored at the
    // end.
    gl->SetFarClip(kBackgroundFarClip);
    if (m_fogOn)
        gl->SetFogEnable(0);
    if (!m_backgroundList.Empty()) {
        NQLight* light1 = nullptr;
        // RenderScene3D passes 0. Light 1 is removed and the background ambient set, and
        // m_backgroundPassLights stays 1 while the list draws.
        if (!keepLights) {
            light1 = gl->GetLight(1);
            gl->RemoveLight(1);
            gl->SetAmbient(m_backgroundAmbient[0], m_backgroundAmbient[1], m_backgroundAmbient[2]);
            m_backgroundPassLights = 1;
        }
        // Flares draw immediately only while the background list renders.
        Frame()->FlaresImmediate(true);
        RenderAll(m_backgroundList, gl, 0);
        RenderAll(m_backgroundList, gl, 1);
        Frame()->FlaresImmediate(false);
        // Clears again once the background is drawn, before the opaque pass.
        gl->Clear(6);
        if (!keepLights) {
            // Light 1 is added back only if it existed before the pass.
            if (light1)
                gl->AddLight(light1);
            m_backgroundPassLights = 0;
        }
    }
    if (m_fogOn)
        gl->SetFogEnable(1);
    gl->SetFarClip(farClip);
}

void NQSupervisor::RenderOpaquePass(int mode, NQGL* gl)
{
    // Anything other than exactly 1 draws nothing here.
    if (m_draw3dscene != 1)
        return;
    RenderAll(m_sceneEffectList, gl, 0);
    // Flares are drawn for pass 0 and then animated with a zero step, here and again in the
    // transparent pass.
    Frame()->FlaresRender(gl, 0);
    Frame()->FlaresAnimate(0);
    RenderAll(m_meshobjectList, gl, 0);
    render_prim_container(m_primLists.opaque, nullptr, gl, nullptr, nullptr);
    // The background-copy primitives draw after the opaque list and only in mode 0.
    if (mode == 0 && !m_primLists.bgcopy.empty())
        render_prim_container(m_primLists.bgcopy, nullptr, gl, nullptr, nullptr);
}

void NQSupervisor::RenderTransparentPass(int, NQGL* gl)
{
    if (m_draw3dscene != 1)
        return;
    RenderAll(m_meshobjectList, gl, 1);
    render_prim_container(m_primLists.blended, nullptr, gl, nullptr, nullptr);
    RenderAll(m_sceneEffectList, gl, 1);
    Frame()->FlaresRender(gl, 1);
    Frame()->FlaresAnimate(0);
}

// ---------------------------------------------------------------------------
// Stand-ins for the parts that come later.

bool NQFrameHooks::GlowReady(NQSupervisor* sv) { return sv->GlowReady(); }
void NQFrameHooks::RenderGlowSource(NQSupervisor* sv, NQGL* gl) { sv->RenderGlowSource(gl); }
void NQFrameHooks::CompositeGlow(NQSupervisor* sv, NQGL* gl) { sv->CompositeGlow(gl); }
void NQFrameHooks::RestoreLostGlowTargets(NQSupervisor* sv) { sv->RestoreLostGlowTargets(); }
void NQFrameHooks::FlaresImmediate(bool on)
{
    // Without a flare renderer, the flare hooks do nothing.
    if (AllFlares* flares = GetAllFlares())
        flares->m_immediate = on ? 1 : 0;
}
void NQFrameHooks::FlaresRender(NQGL* gl, int pass)
{
    if (AllFlares* flares = GetAllFlares())
        flares->Render(gl, pass);
}
void NQFrameHooks::FlaresAnimate(float dt)
{
    if (AllFlares* flares = GetAllFlares())
        flares->Animate(dt);
}
// Shadow maps (supershadow.cpp).
void NQFrameHooks::RenderShadowMaps(NQSupervisor* sv) { RenderShadowMapsPass(sv); }
void NQFrameHooks::WaitShadowMaps(NQSupervisor* sv) { WaitShadowMapsPass(sv); }
// Uses the supervisor's own renderer, not a gl passed by the caller.
void NQFrameHooks::ComputeCascadeMatrices(NQSupervisor* sv) { ::ComputeCascadeMatrices(sv, sv->m_renderer); }
bool NQFrameHooks::ShadowsEnabled(NQSupervisor* sv)
{
    // Needs both the driver capability and the "rdoshadows" console setting.
    return sv->m_programCapability23 && GetShadowConsole()->rdoshadows;
}
bool NQFrameHooks::ShowShadowMaps(NQSupervisor* sv)
{
    return sv->m_programCapability23 && GetShadowConsole()->rshowshadowmaps;
}
void NQFrameHooks::DrawShadowAtlas(NQSupervisor* sv, NQGL* gl, int index) { ::DrawShadowAtlas(sv, gl, index); }
bool NQFrameHooks::FrozenFrustums(NQSupervisor*) { return GetShadowConsole()->freezefrustums != 0; }
void NQFrameHooks::DrawFrozenFrustums(NQSupervisor* sv, NQGL* gl) { ::DrawFrozenFrustums(sv, gl); }
// No client: no cockpit and no immediate lines.
NQMeshObject* NQFrameHooks::ActiveCockpit() { return nullptr; }
void NQFrameHooks::DrawLine(NQGL*, const GVector&, const GVector&, const float*) {}
// No client: no radar range, so no edge-line pass.
float NQFrameHooks::RadarRange(NQSupervisor*) { return 0; }
void NQFrameHooks::TargetSize(int* width, int* height)
{
    *width = GetSupervisorHooks()->GetScreenWidth();
    *height = GetSupervisorHooks()->GetScreenHeight();
}
void NQFrameHooks::VREndEye(NQGL*) {}
// Effects materials: whatever the effects system installed (supervisorhooks.h).
int NQFrameHooks::FXPassCount(FXMaterial* fx, int mode) { return GetFXHooks()->InstanceLimit(fx, mode); }
void NQFrameHooks::FXSetObjectConstants(FXMaterial* fx, NQMeshObject* object, int mode, NQGL* gl)
{
    GetFXHooks()->SetObjectConstants(fx, object, mode, gl);
}
void NQFrameHooks::FXSetAge(FXMaterial* fx, float seconds) { GetFXHooks()->SetAge(fx, seconds); }
bool NQFrameHooks::FXBeginPass(FXMaterial* fx, NQGL* gl, int pass, int mode, int instance)
{
    return GetFXHooks()->BeginPass(fx, gl, pass, mode, instance);
}
void NQFrameHooks::FXEndPass(FXMaterial* fx, NQGL* gl, int mode) { GetFXHooks()->EndPass(fx, gl, mode); }

namespace {

// Fallback hooks, used at start and whenever null is installed.
NQFrameHooks g_defaultFrameHooks;
// Installed before the frames run; read by the game thread and the workers.
std::atomic<NQFrameHooks*> g_frameHooks{&g_defaultFrameHooks};

} // namespace

NQFrameHooks* GetFrameHooks()
{
    // The acquire load pairs with the release store in SetFrameHooks. A worker therefore sees the
    // hooks object as it was when it was installed.
    return g_frameHooks.load(std::memory_order_acquire);
}

void SetFrameHooks(NQFrameHooks* hooks)
{
    // Null maps back to the defaults, so GetFrameHooks never returns null. Installed hooks must
    // outlive their installation.
    g_frameHooks.store(hooks ? hooks : &g_defaultFrameHooks, std::memory_order_release);
}
