// The 3D view (see nq3dview.h).
#include "nq/nqiface/nq3dview.h"

#include <algorithm>

#include "nq/display/gimage.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supervisor.h"

namespace {

// 2 tan 30 degrees: the 60-degree field of view.
constexpr float kTwoTanHalfFov = 1.1547005f;
constexpr float kFieldOfView = 60;
// The view's light comes from (1, 2, -1) / sqrt 6 (a directional light's
// position is its direction).
constexpr GVector kLightDirection{0.408248f, 0.816497f, -0.408248f};

// Render-state slots read and set through the driver's GetState and SetState.
enum : int {
    STATE_STEREO_EYE = 10,
    STATE_STEREO_SHIFT = 13,
    STATE_CLIP = 14,
    STATE_PANEL = 26,
};

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

GVector ToGVector(const float* v) { return {v[0], v[1], v[2]}; }

}  // namespace

// Flags are reset to shown alone; per-frame updates stay on for the view's life so Animate reaches
// the objects. The view owns its light and deletes it in the destructor; the mesh objects are
// never deleted here.
NQ3DView::NQ3DView(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_3DVIEW), m_camerapos{0, 0, 0}, m_forward{0, 0, 1}, m_up{0, 1, 0}, m_light(nullptr)
{
    m_flags = WF_SHOWN;
    m_pointertarget = 0;
    Show(true);
    EnableUpdates();
    m_light = new NQLight();
    m_light->m_position = kLightDirection;
    m_light->m_orientation = {1, 0, 0, 0};
    std::fill(std::begin(m_light->m_colour), std::end(m_light->m_colour), 1.0f);
}

NQ3DView::~NQ3DView()
{
    DisableUpdates();
    delete m_light;
}

void NQ3DView::AddObject(NQMeshObject* object) { m_objects.push_back(object); }

void NQ3DView::RemoveObject(NQMeshObject* object) { m_objects.remove(object); }

void NQ3DView::Animate(float dt)
{
    for (NQMeshObject* object : m_objects)
        object->Animate(dt);
}

// Both item codes take a record whose size field must be 8; any other size is ignored. All other
// codes go to the base widget.
void NQ3DView::SetProperty(int code, const void* value)
{
    if (code == PROP_ADD_ITEM || code == PROP_REMOVE_ITEM) {
        const auto* record = static_cast<const ObjectRecord*>(value);
        if (record->size != 8)
            return;
        if (code == PROP_ADD_ITEM)
            AddObject(record->object);
        else
            RemoveObject(record->object);
        return;
    }
    NQWnd::SetProperty(code, value);
}

int NQ3DView::GetProperty(int code, void* out) { return NQWnd::GetProperty(code, out); }

// g is the depth along the forward axis; a point with g <= 0 maps to the view's centre, and out[2]
// = g lets the caller tell. Up gives the vertical fraction and the cross product of up and forward
// the horizontal one, scaled by height over width so both use the vertical field.
void NQ3DView::ProjectPoint(const float* p, float* out)
{
    const float* F = m_forward;
    const float* U = m_up;
    const float g = Dot(F, p);
    float m = 0.5f, o = 0.5f;
    if (g > 0) {
        const float v = 1 / (kTwoTanHalfFov * g);
        const float side[3] = {U[1] * F[2] - U[2] * F[1], U[2] * F[0] - U[0] * F[2], U[0] * F[1] - U[1] * F[0]};
        o = 0.5f - v * Dot(U, p);
        // With forward (0, 0, 1), up (0, 1, 0) and p = (1, 0, 2): v = 0.433 and side = (1, 0, 0),
        // so a square view puts the point at 0.933 of its width and half its height.
        m = 0.5f + (m_size[1] / m_size[0]) * v * Dot(side, p);
    }
    out[0] = m_pos[0] + m_size[0] * m;
    out[1] = m_pos[1] + m_size[1] * o;
    out[2] = g;
}

// ---- drawing ---------------------------------------------------------------

NQ3DView::Borrowed NQ3DView::BeginLighting(NQGL* gl)
{
    // Saves the scene ambient, both driver light slots and the shadow setting into the returned
    // record; EndLighting must get that record back, or the scene keeps the grey ambient, the
    // view's light and shadows off.
    Borrowed saved{};
    NQSupervisor* sv = CurrentSupervisor();
    if (sv) {
        std::copy(sv->m_sceneAmbient, sv->m_sceneAmbient + 3, saved.ambient);
        // The grey 0.3 is given in sRGB and converted to linear before use.
        float grey[4] = {0.3f, 0.3f, 0.3f, 1};
        SRGBToLinearColor(grey, grey);
        sv->SetAmbientColor(grey[0], grey[1], grey[2]);
    }
    saved.light0 = gl->GetLight(0);
    gl->RemoveLight(0);
    saved.light1 = gl->GetLight(1);
    gl->RemoveLight(1);
    gl->AddLight(m_light);
    if (sv)
        sv->m_backgroundPassLights = 1;   // objects are lit by the driver's light 0 alone
    saved.rdoshadows = GetShadowConsole()->rdoshadows;
    GetShadowConsole()->rdoshadows = 0;
    return saved;
}

void NQ3DView::EndLighting(NQGL* gl, const Borrowed& saved)
{
    GetShadowConsole()->rdoshadows = saved.rdoshadows;
    // Slot 0 holds the view's light at this point; it is removed before the saved lights are put
    // back.
    gl->RemoveLight(0);
    // An empty slot stays empty: the driver is handed no null light.
    if (saved.light0)
        gl->AddLight(saved.light0);
    if (saved.light1)
        gl->AddLight(saved.light1);
    if (NQSupervisor* sv = CurrentSupervisor()) {
        sv->m_backgroundPassLights = 0;
        sv->SetAmbientColor(saved.ambient[0], saved.ambient[1], saved.ambient[2]);
    }
}

void NQ3DView::Draw(NQGL* gl)
{
    // A hidden or empty view still draws its children.
    if (!IsVisible() || m_objects.empty()) {
        DrawChildren(gl);
        return;
    }
    if (gl->GetState(STATE_PANEL) != 0) {
        DrawPanel(gl);
        return;
    }
    DrawNormal(gl);
}

// Panel mode: straight into the current transform, y flipped; no children.
void NQ3DView::DrawPanel(NQGL* gl)
{
    gl->PushMatrix();
    GVector flip{1, -1, 1};
    gl->Scale(&flip);
    Borrowed saved = BeginLighting(gl);
    for (NQMeshObject* object : m_objects) {
        NQMeshObject::RenderMesh(object, gl, 0, true);
        NQMeshObject::RenderMesh(object, gl, 1, true);
    }
    EndLighting(gl, saved);
    gl->PopMatrix();
}

// The view's rectangle as a part of the current viewport. The window size
// is the render driver's display size; in stereo each eye is shifted by the
// driver's pixel shift, one to each side.
void NQ3DView::ViewViewport(NQGL* gl, int stereo, const float* vp, float* out)
{
    const float W = float(gl->displayWidth), H = float(gl->displayHeight);
    // Each value is a fraction of the display with half a pixel added: x 100 on a 1280-wide
    // display gives 100.5 / 1280, about 0.0785. The renderer capability adds a third of the width.
    float fx = (m_pos[0] + 0.5f) / W;
    if (CurrentSupervisor() && CurrentSupervisor()->GetRendererCap7())
        fx += 0.33333334f;
    const float fy = (m_pos[1] + 0.5f) / H, fw = (m_size[0] + 0.5f) / W, fh = (m_size[1] + 0.5f) / H;
    if (stereo != 0) {
        const float e = float(gl->GetState(STATE_STEREO_SHIFT));
        // Eye 1 moves left by the shift, any other eye right.
        fx += stereo == 1 ? -e / W : e / W;
    }
    out[0] = vp[0] + vp[2] * fx;
    out[1] = vp[1] + vp[3] * fy;
    out[2] = vp[2] * fw;
    out[3] = vp[3] * fh;
}

void NQ3DView::DrawNormal(NQGL* gl)
{
    float saved[4];
    gl->GetViewport(saved);
    const int stereo = gl->GetState(STATE_STEREO_EYE);
    float view[4];
    ViewViewport(gl, stereo, saved, view);
    Borrowed borrowed = BeginLighting(gl);
    NQSupervisor* sv = CurrentSupervisor();
    if (sv)
        sv->SetFieldOfView(kFieldOfView);
    gl->SetViewport(view[0], view[1], view[2], view[3]);
    if (sv) {
        const GVector eye = ToGVector(m_camerapos), forward = ToGVector(m_forward), up = ToGVector(m_up);
        sv->SetCamera(0, &eye, &forward, &up);
    }
    if (stereo != 0) {
        // The view rectangle is scaled by the display-to-screen size ratio before it becomes the
        // scissor, which is turned on only in stereo.
        const float sx = float(gl->displayWidth) / float(GetScreenWidth());
        const float sy = float(gl->displayHeight) / float(GetScreenHeight());
        gl->SetScissor(view[0] * sx, view[1] * sy, view[2] * sx, view[3] * sy);
        gl->SetState(STATE_CLIP, 1);
    }
    for (int list = 0; list < 2; ++list) {
        for (NQMeshObject* object : m_objects)
            NQMeshObject::RenderMesh(object, gl, list, false);
        // Programs are cleared after each list so the next list and later drawing do not start
        // with the last object's programs bound.
        gl->SetFragmentProgram(nullptr);
        gl->SetVertexProgram(nullptr);
        gl->SetProgram(nullptr);
    }
    EndLighting(gl, borrowed);
    gl->SetViewport(saved[0], saved[1], saved[2], saved[3]);
    if (stereo != 0)
        gl->SetState(STATE_CLIP, 0);
    // Children come last, in the restored viewport.
    DrawChildren(gl);
}
