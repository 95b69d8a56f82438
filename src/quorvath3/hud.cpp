// The radar's 3D HUD overlay: a marker with name and distance for every nav
// point of other nodes, the destination arrows beside the destination's
// marker, corner brackets (or the root box) around the selected object and
// the aim-direction icon. Everything is drawn in screen pixels through the
// HUD viewport (on the middle screen of the three-screen layout) but the 3D
// root box, which is drawn in the world under the target's pose; points
// behind the viewer are not drawn.
//
// Projection of a point relative to the view position: rotated into the
// view frame (right, up, forward), put through the driver's projection
// matrix 2 and divided by twice the forward distance, which gives u and v
// in [-0.5, 0.5] across the viewport (v flipped unless the driver's name
// starts with "V").
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/input/inputmanager.h"
#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqscrollbar.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/matrix4.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/radar.h"

namespace {

constexpr uint32_t kScreenLines = 32771;
constexpr uint32_t kWorldLines = NQPRIM_LINES;
constexpr uint32_t kScreenStrip = 16389;
constexpr uint32_t kTextureFlags = 0xe8000110;
constexpr int kMaxNavIcons = 3;
const char* const kArrowMaterials[3] = {"HUD_Desination_Arrow_1", "HUD_Desination_Arrow_2",
                                        "HUD_Desination_Arrow_3"};

FXMaterial* EffectsMaterial(const char* name)
{
    FXInfo* info = GetFXInfo();
    FXManager* manager = GetFXManager();
    const FXInfoObject* object = info && name ? info->FindObject(name) : nullptr;
    return object && manager ? manager->GetMaterial(object) : nullptr;
}

NQMaterial* NewMaterial(const float* colour, uint32_t flags)
{
    auto* m = new NQMaterial;
    memset(m, 0, sizeof *m);
    memcpy(m->diffuse, colour, sizeof m->diffuse);
    m->flags = flags;
    return m;
}

void FreeMaterial(NQMaterial* m)
{
    if (!m)
        return;
    if (NQSupervisor* sv = CurrentSupervisor(); sv && m->texturemap)
        sv->ReleaseTexture(m->texturemap);
    delete m;
}

// One textured quad of 4 vertices in the order top-right, bottom-right,
// top-left, bottom-left.
void DrawQuad(NQGL* gl, NQMaterial* material, float x0, float y0, float x1, float y1)
{
    float positions[4][3] = {{x1, y0, 0}, {x1, y1, 0}, {x0, y0, 0}, {x0, y1, 0}};
    float uv[4][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
    NQPrimitive quad;
    memset(&quad, 0, sizeof quad);
    quad.material = material;
    quad.kind = kScreenStrip;
    quad.count = 4;
    quad.data.strip = {&positions[0][0], nullptr, &uv[0][0], nullptr};
    gl->SetMaterial(material ? material->LoadTextures() : nullptr);
    gl->DrawPrimitive(&quad, 1);
}

// Corner c (bit k set: the + side of axis k) of a tree box in the tree's
// own coordinates, the half-extents scaled per axis by the object's scale.
GVector BoxCorner(const OBBNode& node, int c, const float* scale)
{
    GVector corner = node.centre;
    for (int k = 0; k < 3; ++k)
        corner = corner + node.axes[k] * (node.halfExtents[k] * ((c >> k) & 1 ? 1.0f : -1.0f) * scale[k]);
    return corner;
}

// A point given in the rows of m (right, up, forward) taken into them.
GVector IntoFrame(const Matrix3& m, const GVector& d)
{
    return {m.m[0] * d.x + m.m[1] * d.y + m.m[2] * d.z, m.m[3] * d.x + m.m[4] * d.y + m.m[5] * d.z,
            m.m[6] * d.x + m.m[7] * d.y + m.m[8] * d.z};
}

// The inverse of IntoFrame: a point in the rows' frame back into the world.
GVector OutOfFrame(const Matrix3& m, const GVector& d)
{
    return {m.m[0] * d.x + m.m[3] * d.y + m.m[6] * d.z, m.m[1] * d.x + m.m[4] * d.y + m.m[7] * d.z,
            m.m[2] * d.x + m.m[5] * d.y + m.m[8] * d.z};
}

}  // namespace

// What DrawMarker draws; the texts may be null.
struct Radar::Marker {
    GVector relative;        // to the view position
    const char* label;       // below the quad
    const char* radiusText;  // in place of the distance when that is 0
    const char* topText;     // above the quad
    float radius;
    float size;              // half the quad's edge, pixels
    FXMaterial* icon;
    bool arrows;
    NQMaterial* material;    // without an icon
    bool clamp;              // keep on screen instead of dropping
};

void Radar::LoadHUDMaterials()
{
    char skin[901];
    GetSkinDirectory(skin, sizeof skin);
    const std::string image = std::string(skin) + "hud_nav_target.png";
    m_destinationIcon = new NQIcon(image.c_str(), nullptr, nullptr);
    const float iconSize = GetHUDSettings().destArrowIconSize;
    m_destinationIcon->SetSize(iconSize, iconSize);
    const int32_t iconFlags = 3;
    m_destinationIcon->SetProperty(PROP_MATERIAL_FLAGS, &iconFlags);
    if (FXInfo* info = GetFXInfo())
        if (FXInfoList* list = info->FindList("navicons"))
            for (int i = 0; i < std::min(list->Count(), kMaxNavIcons); ++i)
                m_navIcons[m_navIconCount++] = EffectsMaterial(list->GetItem(i)->GetString(0));
    for (int i = 0; i < 3; ++i)
        m_arrowMaterials[i] = EffectsMaterial(kArrowMaterials[i]);
    const float white[4] = {1, 1, 1, 1};
    m_aimMaterial = NewMaterial(white, 15);
    SetAimTexture("images/station/hud_aimdir.png");
    m_selectionMaterial = NewMaterial(white, 12);
    m_text = new CTextDraw(nullptr, nullptr);
    m_text->SetFontSize(GetHUDSettings().navFontHeight);
}

void Radar::FreeHUDMaterials()
{
    FreeMaterial(m_aimMaterial);
    FreeMaterial(m_selectionMaterial);
    delete m_text;
    delete m_destinationIcon;
    m_aimMaterial = m_selectionMaterial = nullptr;
    m_text = nullptr;
    m_destinationIcon = nullptr;
}

void Radar::SetAimTexture(const char* name)
{
    NQSupervisor* sv = CurrentSupervisor();
    NQTexture* texture = sv && name ? sv->GetTexture(name, kTextureFlags) : nullptr;
    if (!texture || !m_aimMaterial)
        return;
    if (m_aimMaterial->texturemap)
        sv->ReleaseTexture(m_aimMaterial->texturemap);
    m_aimMaterial->texturemap = texture;
}

bool Radar::SetNavIconTexture(int index, const char* name)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (index < 0 || index >= m_navIconCount || !m_navIcons[index] || !sv)
        return false;
    NQTexture* texture = sv->GetTexture(name, kTextureFlags);
    NQMaterial* m = texture ? m_navIcons[index]->GetMaterial() : nullptr;
    if (!m)
        return false;
    if (m->texturemap)
        sv->ReleaseTexture(m->texturemap);
    m->texturemap = texture;
    return true;
}

void Radar::DrawLabel(NQGL* gl, const char* text, float x, float y, const float* colour)
{
    if (!m_text || !text || !*text)
        return;
    m_text->SetFontSize(GetHUDSettings().navFontHeight);
    m_text->SetText(text);
    if (colour)
        m_text->SetColor(colour);
    m_text->SetPosition(x - m_text->GetTextWidth() * 0.5f, y);
    m_text->Draw(gl);
}

void Radar::DrawHUD(NQGL* gl)
{
    if (!shown || !gl)
        return;
    float saved[4];
    gl->GetViewport(saved);
    bool changed = false;
    if (gl->GetState(10)) {
        gl->SetViewport(saved[0] + viewport[0] * saved[2], saved[1] + viewport[1] * saved[3], viewport[2] * saved[2],
                        viewport[3] * saved[3]);
        changed = true;
    } else if (memcmp(saved, viewport, sizeof saved) != 0) {
        gl->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        changed = true;
    }
    DrawNavPoints(gl);
    DrawTargetBox(gl);
    DrawAimDirection(gl);
    if (changed)
        gl->SetViewport(saved[0], saved[1], saved[2], saved[3]);
}

void Radar::DrawNavPoints(NQGL* gl)
{
    if (!TheObjectEngine)
        return;
    ObjectTable& remote = TheObjectEngine->remote_objects;
    for (ObjectTableNode* n = remote.First(); n != remote.End(); n = n->next) {
        Object* o = n->object;
        if (o->collision_class != kKindNavPoint)
            continue;
        const char* name = "NavPoint";
        o->Do(5, &name);
        float radius = 0;
        o->Do(90, &radius);
        int32_t type = 2;
        o->Do(84, &type);
        uint32_t icon = 0;
        o->Do(88, &icon);
        if (icon >= static_cast<uint32_t>(m_navIconCount))
            icon = 0;
        if (type == 13) {
            if (!show3000mNavPoint)
                continue;
            if (publishedNearest < 0 || publishedNearest >= 3000)
                radius = 1e9f;
        }
        const bool navType = type == 12 || type == 13 || type == 21;
        const bool destination = type == destinationType && navType;
        Marker m{o->position - m_viewPosition,
                 name,
                 navType ? "Activate now." : nullptr,
                 destination ? destinationName : nullptr,
                 radius,
                 GetHUDSettings().navMarkerSize,
                 m_navIconCount > 0 ? m_navIcons[icon] : nullptr,
                 type == destinationType,
                 nullptr,
                 false};
        DrawMarker(gl, m);
    }
}

bool Radar::ProjectToScreen(NQGL* gl, const GVector& relative, bool clamp, float* x, float* y) const
{
    const GVector view = IntoFrame(m_viewOrientation, relative);
    if (view.z <= 0)
        return false;
    Matrix4 projection;
    gl->GetProjectionMatrix(2, &projection);
    GVector p;
    Matrix4TransformPoint(projection, view, &p);
    NQSupervisor* sv = CurrentSupervisor();
    const char* driver = sv ? sv->GetVideoDriverName() : nullptr;
    const float flip = driver && driver[0] == 'V' ? 1.0f : -1.0f;
    float u = 0.5f / view.z * p.x, v = flip * 0.5f / view.z * p.y;
    if (clamp) {
        u = std::clamp(u, -0.5f, 0.5f);
        v = std::clamp(v, -0.5f, 0.5f);
    } else if (std::fabs(u) > 0.5f || std::fabs(v) > 0.5f) {
        return false;
    }
    ViewportToScreen(u, v, x, y);
    return true;
}

// In the three-screen layout the HUD lives on the middle screen: a third of
// the screen width comes off x (for a fraction f of the width the same as
// mapping f through 3f - 1 onto a third of it).
void Radar::ViewportToScreen(float u, float v, float* x, float* y) const
{
    const float screenW = static_cast<float>(GetScreenWidth()), screenH = static_cast<float>(GetScreenHeight());
    *x = (viewport[0] + (u + 0.5f) * viewport[2]) * screenW;
    *y = (viewport[1] + (v + 0.5f) * viewport[3]) * screenH;
    if (NQSupervisor* sv = CurrentSupervisor(); sv && sv->GetRendererCap7())
        *x -= screenW / 3;
}

void Radar::DrawMarker(NQGL* gl, const Marker& marker)
{
    float x, y;
    if (!ProjectToScreen(gl, marker.relative, marker.clamp, &x, &y))
        return;
    const GVector& d = marker.relative;
    const float screenH = static_cast<float>(GetScreenHeight());
    const float s = marker.size;
    const float distance = std::max(0.0f, Length(d) - marker.radius);
    NQMaterial* material = marker.material;
    if (marker.icon) {
        marker.icon->SetAge(distance == 0 ? 1.0f : 0.0f);
        material = marker.icon->GetMaterial();
    }
    DrawQuad(gl, material, x - s, y - s, x + s, y + s);
    if (marker.arrows)
        DrawArrows(gl, x - s, x + s, y);
    const float* colour = material ? material->diffuse : nullptr;
    if (marker.label && y + s < screenH)
        DrawLabel(gl, marker.label, x, y + s, colour);
    char text[32];
    snprintf(text, sizeof text, "%dm", static_cast<int>(distance));
    const char* below = distance == 0 && marker.radiusText ? marker.radiusText : text;
    if (marker.label)
        DrawLabel(gl, below, x, y + s + GetHUDSettings().navFontHeight, colour);
    if (marker.topText && y - s - GetHUDSettings().navFontHeight > 0)
        DrawLabel(gl, marker.topText, x, y - s - GetHUDSettings().navFontHeight, colour);
}

// Three arrows on each side of the marker, pointing at it, drawn by the
// destination icon (mirrored on the left); each arrow's size comes from its
// material's colour curve at the animation time.
void Radar::DrawArrows(NQGL* gl, float left, float right, float y)
{
    if (!m_destinationIcon)
        return;
    float w[3];
    for (int i = 0; i < 3; ++i) {
        float rgba[4] = {GetHUDSettings().destArrowIconSize, 0, 0, 0};
        if (m_arrowMaterials[i])
            m_arrowMaterials[i]->GetColorAtAge(rgba, destinationArrowTime);
        w[i] = rgba[0];
    }
    const float a = GetHUDSettings().destArrowIconSize;
    const float leftX[3] = {left - 3 * w[0], left - 2 * w[1], left - a};
    const float rightX[3] = {right + 2 * w[0], right + w[1], right};
    NQIcon& icon = *m_destinationIcon;
    for (int side = 0; side < 2; ++side) {
        icon.SetOrientation(side == 0 ? 1 : 0);
        for (int i = 2; i >= 0; --i) {
            icon.SetPosition(side == 0 ? leftX[i] : rightX[i], y - w[i] / 2);
            icon.SetSize(w[i], w[i]);
            icon.Draw(gl);
        }
    }
}

void Radar::DrawAimDirection(NQGL* gl)
{
    const int mode = GetClientVariableStorage().flightCameraMode;
    InputManager* im = GetInputManager();
    if (!(mode == 2 || (mode == 0 && im && im->GetMouseLookMode())))
        return;
    HUDSettings& hud = GetHUDSettings();
    memcpy(m_aimMaterial->diffuse, hud.aimDirColour, sizeof hud.aimDirColour);
    m_aimMaterial->flags = hud.aimDirFlags;
    GVector camera{0, 0, 0};
    if (NQSupervisor* sv = CurrentSupervisor())
        camera = sv->m_eye[0];
    Marker m{m_viewPosition - camera + aimOffset, nullptr, nullptr, nullptr, 0, hud.aimDirIconSize, nullptr, false,
             m_aimMaterial, true};
    DrawMarker(gl, m);
}

// The box around the selected object: corner brackets on the screen, or
// with "rTargetBoxMode" the edges of its root box in the world. Only a
// tree of kind 1 with a root box has one.
void Radar::DrawTargetBox(NQGL* gl)
{
    Object* target = GetSelectedObjectUnchecked();
    if (!target || target->shape.kind != 1 || !target->shape.tree || target->shape.tree->numNodes == 0)
        return;
    GVector position;
    Quaternion orientation;
    WorldPose(target, &position, &orientation);
    if (GetClientVariableStorage().rTargetBoxMode != 0) {
        DrawTargetBox3D(gl, target->shape.tree->nodes[0], target->shape.scale, position, orientation);
        return;
    }
    Matrix3 pose;
    QuatToMatrix3(&pose, orientation);
    DrawTargetBrackets(gl, target, position, pose);
}

// The twelve edges of the root box as 24 line ends, drawn with the pose
// as the driver's world transform on top of its current matrix.
void Radar::DrawTargetBox3D(NQGL* gl, const OBBNode& root, const float* scale, const GVector& position,
                            const Quaternion& orientation)
{
    float ends[24][3];
    int n = 0;
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 3; ++k) {
            if ((c >> k) & 1)
                continue;
            for (int corner : {c, c | (1 << k)}) {
                const GVector p = BoxCorner(root, corner, scale);
                ends[n][0] = p.x, ends[n][1] = p.y, ends[n][2] = p.z;
                ++n;
            }
        }
    gl->PushMatrix();
    gl->Translate(&position);
    gl->RotateQuaternion(&orientation);
    DrawSelectionLines(gl, kWorldLines, 24, &ends[0][0], nullptr);
    gl->PopMatrix();
}

// Line pairs in the selection colour; colours (RGBA per end) may be null.
void Radar::DrawSelectionLines(NQGL* gl, uint32_t kind, int count, float* ends, float* colours)
{
    memcpy(m_selectionMaterial->diffuse, selectionColour, sizeof selectionColour);
    NQPrimitive batch;
    memset(&batch, 0, sizeof batch);
    batch.material = m_selectionMaterial;
    batch.kind = kind;
    batch.count = count;
    batch.data.linearray = {ends, colours};
    gl->SetMaterial(m_selectionMaterial);
    gl->DrawPrimitive(&batch, 1);
}

// Eight corner brackets around the projected boxes of the selected object's
// collision tree (three levels deep), each a quarter of the rectangle's side.
void Radar::DrawTargetBrackets(NQGL* gl, Object* target, const GVector& position, const Matrix3& pose)
{
    Matrix4 projection;
    gl->GetProjectionMatrix(2, &projection);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    const OBBNode* level[16] = {&target->shape.tree->nodes[0]};
    int count = 1;
    for (int depth = 0; depth < 4 && count > 0; ++depth) {
        const OBBNode* next[16];
        int nextCount = 0;
        for (int i = 0; i < count; ++i) {
            const OBBNode* node = level[i];
            for (int c = 0; c < 8; ++c) {
                const GVector world = OutOfFrame(pose, BoxCorner(*node, c, target->shape.scale));
                const GVector view = IntoFrame(m_viewOrientation, position + world - m_viewPosition);
                if (view.z <= 0)
                    return;
                GVector p;
                Matrix4TransformPoint(projection, view, &p);
                const float u = 0.5f / view.z * p.x, v = -0.5f / view.z * p.y;
                lo[0] = std::min(lo[0], u);
                hi[0] = std::max(hi[0], u);
                lo[1] = std::min(lo[1], v);
                hi[1] = std::max(hi[1], v);
            }
            if (!node->IsLeaf() && nextCount + 2 <= 16) {
                next[nextCount++] = node->childA;
                next[nextCount++] = node->ChildB();
            }
        }
        std::copy(next, next + nextCount, level);
        count = nextCount;
    }
    // Too small a box is widened about its centre.
    float vp[4];
    gl->GetViewport(vp);
    NQSupervisor* sv = CurrentSupervisor();
    const float factor = vp[2] > 0 ? vp[3] / vp[2] * (sv ? sv->m_aspect : 1.0f) : 1.0f;
    if (hi[0] - lo[0] < 0.02f * factor) {
        lo[0] -= 0.01f * factor;
        hi[0] += 0.01f * factor;
    }
    if (hi[1] - lo[1] < 0.02f) {
        lo[1] -= 0.01f;
        hi[1] += 0.01f;
    }
    float x0, x1, y0, y1;
    ViewportToScreen(lo[0], lo[1], &x0, &y0);
    ViewportToScreen(hi[0], hi[1], &x1, &y1);
    const float qx = (x1 - x0) / 4, qy = (y1 - y0) / 4;
    float lines[16][3] = {
        {x0, y0, 0}, {x0 + qx, y0, 0}, {x0, y0, 0}, {x0, y0 + qy, 0},  // top left
        {x1, y0, 0}, {x1 - qx, y0, 0}, {x1, y0, 0}, {x1, y0 + qy, 0},  // top right
        {x0, y1, 0}, {x0 + qx, y1, 0}, {x0, y1, 0}, {x0, y1 - qy, 0},  // bottom left
        {x1, y1, 0}, {x1 - qx, y1, 0}, {x1, y1, 0}, {x1, y1 - qy, 0},  // bottom right
    };
    float colours[16][4];
    for (auto& c : colours)
        memcpy(c, selectionColour, sizeof c);
    DrawSelectionLines(gl, kScreenLines, 16, &lines[0][0], &colours[0][0]);
}
