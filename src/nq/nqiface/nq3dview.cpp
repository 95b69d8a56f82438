// The 3D view (see nq3dview.h).
#include "nq/nqiface/nq3dview.h"

#include <algorithm>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"

namespace {

// 2 tan 30 degrees: the 60-degree field of view.
constexpr float kTwoTanHalfFov = 1.1547005f;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

NQ3DView::NQ3DView(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_3DVIEW), m_camerapos{0, 0, 0}, m_forward{0, 0, 1}, m_up{0, 1, 0}
{
    m_flags = WF_SHOWN;
    m_pointertarget = 0;
    Show(true);
    EnableUpdates();
}

NQ3DView::~NQ3DView() { DisableUpdates(); }

void NQ3DView::AddObject(NQMeshObject* object) { m_objects.push_back(object); }

void NQ3DView::RemoveObject(NQMeshObject* object) { m_objects.remove(object); }

void NQ3DView::Animate(float dt)
{
    for (NQMeshObject* object : m_objects)
        object->Animate(dt);
}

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
        m = 0.5f + (m_size[1] / m_size[0]) * v * Dot(side, p);
    }
    out[0] = m_pos[0] + m_size[0] * m;
    out[1] = m_pos[1] + m_size[1] * o;
    out[2] = g;
}

void NQ3DView::Draw(NQGL* gl)
{
    if (!IsVisible() || m_objects.empty()) {
        DrawChildren(gl);
        return;
    }
    if (gl->GetState(26) != 0) {
        gl->PushMatrix();
        GVector flip{1, -1, 1};
        gl->Scale(&flip);
        for (NQMeshObject* object : m_objects) {
            NQMeshObject::RenderMesh(object, gl, 0, true);
            NQMeshObject::RenderMesh(object, gl, 1, true);
        }
        gl->PopMatrix();
        return;
    }
    float saved[4];
    gl->GetViewport(saved);
    for (NQMeshObject* object : m_objects)
        NQMeshObject::RenderMesh(object, gl, 0, false);
    for (NQMeshObject* object : m_objects)
        NQMeshObject::RenderMesh(object, gl, 1, false);
    gl->SetViewport(saved[0], saved[1], saved[2], saved[3]);
    DrawChildren(gl);
}
