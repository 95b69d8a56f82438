// The radar's 3D HUD overlay: a marker with name and distance for every nav
// point of other nodes, the destination arrows beside the destination's
// marker, corner brackets (or the root box) around the selected object and
// the aim-direction icon. Everything is drawn in screen pixels through the
// HUD viewport; points behind the viewer are not drawn.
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

#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmanager.h"
#include "nq/fx/fxmaterial.h"
#include "nq/input/inputmanager.h"
#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nqifaceseams.h"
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
    m_aimMaterial = m_selectionMaterial = nullptr;
    m_text = nullptr;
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
    const Matrix3& r = m_viewOrientation;
    const GVector& d = relative;
    const GVector view{r.m[0] * d.x + r.m[1] * d.y + r.m[2] * d.z, r.m[3] * d.x + r.m[4] * d.y + r.m[5] * d.z,
                       r.m[6] * d.x + r.m[7] * d.y + r.m[8] * d.z};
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
    const float screenW = static_cast<float>(GetScreenWidth()), screenH = static_cast<float>(GetScreenHeight());
    *x = (viewport[0] + (u + 0.5f) * viewport[2]) * screenW;
    *y = (viewport[1] + (v + 0.5f) * viewport[3]) * screenH;
    if (sv && sv->GetRendererCap7())
        *x -= screenW / 3;
    return true;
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

// Three arrows on each side of the marker, pointing at it; each arrow's
// size comes from its material's colour curve at the animation time.
void Radar::DrawArrows(NQGL* gl, float left, float right, float y)
{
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
    for (int i = 0; i < 3; ++i) {
        NQMaterial* m = m_arrowMaterials[i] ? m_arrowMaterials[i]->GetMaterial() : nullptr;
        DrawQuad(gl, m, leftX[i] + w[i], y - w[i] / 2, leftX[i], y + w[i] / 2);  // mirrored: points right
        DrawQuad(gl, m, rightX[i], y - w[i] / 2, rightX[i] + w[i], y + w[i] / 2);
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

// Eight corner brackets around the projected boxes of the selected object's
// collision tree (three levels deep), each a quarter of the rectangle's side.
void Radar::DrawTargetBox(NQGL* gl)
{
    Object* target = GetSelectedObjectUnchecked();
    if (!target || target->shape.kind != 1 || !target->shape.tree || target->shape.tree->numNodes == 0)
        return;
    const Matrix3& r = m_viewOrientation;
    Matrix3 pose;
    QuatToMatrix3(&pose, target->orientation);
    Matrix4 projection;
    gl->GetProjectionMatrix(2, &projection);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    bool any = false;
    const OBBNode* level[16] = {&target->shape.tree->nodes[0]};
    int count = 1;
    for (int depth = 0; depth < 4 && count > 0; ++depth) {
        const OBBNode* next[16];
        int nextCount = 0;
        for (int i = 0; i < count; ++i) {
            const OBBNode* node = level[i];
            for (int c = 0; c < 8; ++c) {
                GVector corner = node->centre;
                for (int k = 0; k < 3; ++k)
                    corner = corner + node->axes[k] * (node->halfExtents[k] * ((c >> k) & 1 ? 1.0f : -1.0f) *
                                                       target->shape.scale[k]);
                GVector world{pose.m[0] * corner.x + pose.m[3] * corner.y + pose.m[6] * corner.z,
                              pose.m[1] * corner.x + pose.m[4] * corner.y + pose.m[7] * corner.z,
                              pose.m[2] * corner.x + pose.m[5] * corner.y + pose.m[8] * corner.z};
                const GVector d = target->position + world - m_viewPosition;
                const GVector view{r.m[0] * d.x + r.m[1] * d.y + r.m[2] * d.z, r.m[3] * d.x + r.m[4] * d.y + r.m[5] * d.z,
                                   r.m[6] * d.x + r.m[7] * d.y + r.m[8] * d.z};
                if (view.z <= 0)
                    return;
                GVector p;
                Matrix4TransformPoint(projection, view, &p);
                const float u = 0.5f / view.z * p.x, v = -0.5f / view.z * p.y;
                lo[0] = std::min(lo[0], u);
                hi[0] = std::max(hi[0], u);
                lo[1] = std::min(lo[1], v);
                hi[1] = std::max(hi[1], v);
                any = true;
            }
            if (!node->IsLeaf() && nextCount + 2 <= 16) {
                next[nextCount++] = node->childA;
                next[nextCount++] = node->ChildB();
            }
        }
        std::copy(next, next + nextCount, level);
        count = nextCount;
    }
    if (!any)
        return;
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
    const float screenW = static_cast<float>(GetScreenWidth()), screenH = static_cast<float>(GetScreenHeight());
    auto px = [&](float u) { return (viewport[0] + (u + 0.5f) * viewport[2]) * screenW; };
    auto py = [&](float v) { return (viewport[1] + (v + 0.5f) * viewport[3]) * screenH; };
    const float x0 = px(lo[0]), x1 = px(hi[0]), y0 = py(lo[1]), y1 = py(hi[1]);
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
    memcpy(m_selectionMaterial->diffuse, selectionColour, sizeof selectionColour);
    NQPrimitive batch;
    memset(&batch, 0, sizeof batch);
    batch.material = m_selectionMaterial;
    batch.kind = kScreenLines;
    batch.count = 16;
    batch.data.linearray = {&lines[0][0], &colours[0][0]};
    gl->SetMaterial(m_selectionMaterial);
    gl->DrawPrimitive(&batch, 1);
}
