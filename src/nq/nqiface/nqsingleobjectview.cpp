// The single-object view (see nqsingleobjectview.h).
#include "nq/nqiface/nqsingleobjectview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kFourPi = 12.566370614359172f;
constexpr float kTwoPi = 6.2831855f;
// Spin angles below this fly the model in under mode 0; the fly-in ends at the angle 0.5, where
// the model reaches its normal place and size.
constexpr float kFlyIn = 0.5f;
// The spin axis: y tipped by 0.15 radian, (0, cos 0.15, -sin 0.15).
constexpr float kAxisY = 0.98877108f;
constexpr float kAxisZ = -0.14943813f;
// Quaternions here are (x, y, z, w) with w last, so this is no rotation.
constexpr Quaternion kIdentity{0, 0, 0, 1};

// Stops SetModel from being entered again while it runs, across all views.
uint8_t g_settingModel = 0;

}  // namespace

NQSingleObjectView::NQSingleObjectView(CmdTarget* owner, NQWnd* parent)
    : NQ3DView(owner, parent), m_model(nullptr), m_spinangle(kHalfPi), m_spinmode(0), m_modelcolor{1, 1, 1, 1},
      m_buttons(0), m_trackstart{0, 0, 0}, m_trackcurrent{0, 0, 0}, m_dragstart(kIdentity), m_current(kIdentity),
      m_spinspeed(0.5f), m_dragging(0)
{
}

NQSingleObjectView::~NQSingleObjectView()
{
    if (m_model) {
        // The model leaves the object list before it is deleted, so the list never holds a freed
        // object.
        RemoveObject(m_model);
        delete m_model;
    }
}

// ---- the model -------------------------------------------------------------

void NQSingleObjectView::SetModel(const char* name, const char* file)
{
    // A nested call returns at once; every path out below clears the flag again.
    if (g_settingModel)
        return;
    g_settingModel = 1;
    if (m_model) {
        RemoveObject(m_model);
        delete m_model;
        m_model = nullptr;
    }
    NQMesh* mesh = GetMesh(file, name, nullptr);
    if (!mesh) {
        g_settingModel = 0;
        return;
    }
    m_model = NewMeshObject(mesh, nullptr, nullptr);
    m_model->m_orientation = kIdentity;
    if (StereoMode) {
        // Stereo places the model at the widget's centre with y negated, scaled so its radius is
        // half the shorter side; e.g. a 200 x 100 widget and radius 5 give scale 50 / 5 = 10.
        m_model->m_position = {m_pos[0] + m_size[0] / 2, -(m_pos[1] + m_size[1] / 2), 0};
        const float s = std::min(m_size[0], m_size[1]) * 0.5f / m_model->m_radius;
        m_model->m_scale = {s, s, s};
        m_model->m_flags |= NQ3D_SCALED;
    } else
        m_model->m_position = {0, 0, 2 * mesh->m_radius};
    // The stored colour is applied to each new model, so a colour set earlier carries over.
    std::copy(m_modelcolor, m_modelcolor + 4, m_model->m_tint);
    AddObject(m_model);
    g_settingModel = 0;
}

void NQSingleObjectView::SetModelSpec(const char* spec)
{
    // Null becomes an empty string, which has no ':' and only removes the model; "f:n" gives file
    // "f" and name "n", while "f:" has nothing after the colon and also only removes it.
    const std::string copy = spec ? spec : "";
    const size_t colon = copy.find(':');
    if (colon == std::string::npos || colon + 1 >= copy.size()) {
        SetModel(nullptr, nullptr);
        return;
    }
    const std::string file = copy.substr(0, colon), name = copy.substr(colon + 1);
    SetModel(name.c_str(), file.c_str());
}

void NQSingleObjectView::ReplaceModelMaterials(const char* suffix)
{
    if (!m_model || !suffix)
        return;
    NQMeshObject* copy = m_model->CloneWithSpec(suffix);
    if (!copy)
        return;
    // The copy takes the old model's place in the list, and the old model leaves the list before
    // it is deleted.
    RemoveObject(m_model);
    delete m_model;
    m_model = copy;
    AddObject(copy);
}

void NQSingleObjectView::SetModelPosition(const float* position)
{
    if (m_model)
        m_model->m_position = {position[0], position[1], position[2]};
}

void NQSingleObjectView::SetModelOrientation(const Quaternion& orientation)
{
    if (m_model)
        m_model->m_orientation = orientation;
}

// ---- per frame -------------------------------------------------------------

void NQSingleObjectView::Animate(float dt)
{
    NQ3DView::Animate(dt);
    if (!m_model)
        return;
    if (!IsVisible()) {
        // A hidden view moves the model far aside and rewinds the spin, so the spin starts again
        // from pi/2 when the view is shown.
        m_model->m_position = {999, 0, 0};
        m_spinangle = kHalfPi;
        return;
    }
    m_model->Animate(dt);   // also listed: the model advances twice a frame
    // Placement needs the first level's mesh radius; without that mesh the model keeps its place
    // and does not spin.
    if (m_model->m_levels.empty() || !m_model->m_levels[0].mesh)
        return;
    const float r = m_model->m_levels[0].mesh->m_radius;
    float scale = 0;
    if (StereoMode) {
        m_model->m_position = {m_pos[0] + m_size[0] / 2, -(m_pos[1] + m_size[1] / 2), 0};
        // scale stays 0 outside stereo mode, where Spin does not use it.
        scale = std::min(m_size[0], m_size[1]) * 0.5f / r;
        m_model->m_scale = {scale, scale, scale};
        m_model->m_flags |= NQ3D_SCALED;
    } else
        m_model->m_position = {0, 0, 2 * r};
    Spin(dt, r, scale);
    // During a drag the drag's orientation overrides the spin; otherwise m_current follows the
    // shown orientation, so the next drag starts from it.
    if (m_dragging)
        m_model->m_orientation = m_current;
    else
        m_current = m_model->m_orientation;
}

void NQSingleObjectView::Spin(float dt, float r, float scale)
{
    // Only modes 0 and 2 move the model.
    if (m_spinmode != 0 && m_spinmode != 2)
        return;
    const float a = m_spinangle;
    // Outside stereo mode the fly-in distance falls from 20 r at a = 0 to 2 r at a = 0.5, the
    // normal place.
    if (m_spinmode == 0 && a < kFlyIn) {
        if (StereoMode) {
            // Stereo fly-in grows the scale from 0 to full: at a = 0.25 it is half of scale, and
            // at 0.5 all of it.
            const float s = 2 * a * scale;
            m_model->m_scale = {s, s, s};
            m_model->m_flags |= NQ3D_SCALED;
        } else
            m_model->m_position = {0, 0, (36 * (kFlyIn - a) + 2) * r};
    }
    // The quaternion turns the model by twice the angle about the tipped axis; a drag keeps this
    // from being applied.
    if (!m_dragging)
        m_model->m_orientation = {0, kAxisY * std::sin(a), kAxisZ * std::sin(a), std::cos(a)};
    // The angle keeps advancing during a drag.
    m_spinangle = a + dt * m_spinspeed;
    // Subtracting 2 pi gives the same rotation, because a + pi only negates the quaternion. It
    // also keeps the angle above 2 pi, so the fly-in never runs again after a wrap.
    if (m_spinangle > kFourPi)
        m_spinangle -= kTwoPi;
}

// ---- properties ------------------------------------------------------------

void NQSingleObjectView::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_ORIENTATION:
        // PROP_ORIENTATION carries the spin mode.
        m_spinmode = *static_cast<const int32_t*>(value);
        return;
    case PROP_FORECOLOR: {
        const float* rgba = static_cast<const WndFloats*>(value)->values;
        std::copy(rgba, rgba + 4, m_modelcolor);
        if (m_model)
            std::copy(rgba, rgba + 4, m_model->m_tint);
        return;
    }
    case PROP_TEXT:
        SetModelSpec(*static_cast<const char* const*>(value));
        return;
    case PROP_IMAGE:
        ReplaceModelMaterials(*static_cast<const char* const*>(value));
        return;
    case PROP_ROW_WIDGET:
        // PROP_ROW_WIDGET carries the spin speed.
        m_spinspeed = *static_cast<const float*>(value);
        return;
    default:
        NQ3DView::SetProperty(code, value);   // the object records, then the base
    }
}

int NQSingleObjectView::GetProperty(int code, void* out)
{
    if (code == PROP_TEXT) {
        *static_cast<const char**>(out) = "";
        return PT_STRING;
    }
    if (code == PROP_ROW_WIDGET) {
        *static_cast<float*>(out) = m_spinspeed;
        return PT_FLOAT;
    }
    return NQWnd::GetProperty(code, out);
}

// ---- the trackball ---------------------------------------------------------

GVector NQSingleObjectView::SpherePoint(float x, float y) const
{
    GVector p;
    // Maps the pointer to [-1, 1] across the widget with y up: the left edge gives -1, the right
    // 1, the top 1 and the bottom -1.
    MapToSphere(&p, 2 * (x - m_pos[0]) / m_size[0] - 1, 1 - 2 * (y - m_pos[1]) / m_size[1]);
    return p;
}

int NQSingleObjectView::OnMouseButton(uint32_t buttons, uint32_t, float x, float y)
{
    if (m_flags & WF_DISABLED)
        return 0;
    // Kept so OnMouseMove knows whether the first button started the drag.
    m_buttons = buttons;
    // Any release ends the drag and the pointer capture.
    if (!(buttons & MB_DOWN)) {
        m_dragging = 0;
        ReleaseCapture();
        return 1;
    }
    // Any press starts a drag, but only the first button takes the capture and records the start
    // point and orientation.
    m_dragging = 1;
    if (!(buttons & MB_LEFT))
        return 1;
    SetCapture();
    m_trackstart = SpherePoint(x, y);
    m_dragstart = m_current;
    return 1;
}

int NQSingleObjectView::OnMouseMove(uint32_t, float x, float y)
{
    if (m_flags & WF_DISABLED)
        return 0;
    // The head offset is applied before the drag check.
    if (StereoMode && HeadMouseMode) {
        x += HeadMouseOffset[0];
        y += HeadMouseOffset[1];
    }
    if (!m_dragging)
        return 0;
    if (!(m_buttons & MB_LEFT))
        return 1;
    m_trackcurrent = SpherePoint(x, y);
    Quaternion q;
    // The rotation from the start point to the current point on the sphere, normalised unless its
    // length is 0.
    QuatFromCrossDot(&q, m_trackstart, m_trackcurrent);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 0)
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
    // Each move starts again from the orientation at the press, so rotations are not summed move
    // by move.
    m_current = m_dragstart;
    QuatMultiply(&m_current, q);
    return 1;
}

// ---- projection ------------------------------------------------------------

void NQSingleObjectView::ProjectPoint(const float* p, float* out)
{
    if (!m_model) {
        NQ3DView::ProjectPoint(p, out);
        return;
    }
    Matrix3 M;
    QuatToMatrix3(&M, m_model->m_orientation);
    float q[3];
    for (int i = 0; i < 3; ++i)   // the transpose of M applied to P
        q[i] = M.m[i] * p[0] + M.m[3 + i] * p[1] + M.m[6 + i] * p[2];
    // Stereo gives screen coordinates directly from the widget centre: y goes down because the
    // model's position was stored with y negated, and each axis is scaled.
    if (StereoMode) {
        const GVector& s = m_model->m_scale;
        out[0] = m_pos[0] + m_size[0] / 2 + q[0] * s.x;
        out[1] = m_pos[1] + m_size[1] / 2 - q[1] * s.y;
        out[2] = (q[2] + m_model->m_position.z) * s.z;
        return;
    }
    // Outside stereo mode the rotated point moves to the model's place and the base view projects
    // it.
    const GVector& at = m_model->m_position;
    const float world[3] = {q[0] + at.x, q[1] + at.y, q[2] + at.z};
    NQ3DView::ProjectPoint(world, out);
}
