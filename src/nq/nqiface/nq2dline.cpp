// 2D lines (see nq2dline.h).
#include "nq/nqiface/nq2dline.h"

#include <cmath>
#include <cstring>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr uint32_t kPlainKind = 16387;
constexpr uint32_t kBandKind = 16389;
constexpr uint32_t kLineTextureFlags = 257;

}  // namespace

// Hidden until UpdateGeometry finds a visible part. A textured line is a four-vertex strip with
// texture coordinates; a plain line is two vertices with none.
NQ2DLine::NQ2DLine(bool textured, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_LINE), m_positions{}, m_texcoords{}, m_hidden(1), m_texturelength(1.0f),
      m_halfwidth(0.004f), m_textured(textured ? 1 : 0), m_texstart(0), m_texend(0), m_phase(0)
{
    memset(&m_primitive, 0, sizeof m_primitive);
    memset(&m_material, 0, sizeof m_material);
    const float colour[4] = {0.02f, 0.6f, 0.9f, 1.0f};
    memcpy(m_material.diffuse, colour, sizeof colour);
    m_material.flags = textured ? 15 : 12;
    m_primitive.material = &m_material;
    m_primitive.kind = textured ? kBandKind : kPlainKind;
    m_primitive.count = textured ? 4 : 2;
    if (textured)
        m_primitive.data.strip = {&m_positions[0][0], nullptr, &m_texcoords[0][0], nullptr};
    else
        m_primitive.data.linearray = {&m_positions[0][0], nullptr};
}

NQ2DLine::~NQ2DLine()
{
    // Going through SetTexture releases the texture reference and also turns the per-frame updates
    // off.
    if (m_material.texturemap)
        SetTexture(nullptr);
}

void NQ2DLine::SetTexture(const char* name)
{
    if (!m_textured)
        return;
    NQSupervisor* sv = CurrentSupervisor();
    NQTexture* previous = m_material.texturemap;
    if (!name) {
        if (previous && sv)
            sv->ReleaseTexture(previous);
        m_material.texturemap = nullptr;
        DisableUpdates();
        return;
    }
    // The new texture is fetched before the old one is released. Updates start only when a line
    // without a texture gains one and stop whenever the result is null, so a failed load leaves no
    // texture and no updates.
    NQTexture* texture = sv ? sv->GetTexture(name, kLineTextureFlags) : nullptr;
    if (previous && sv)
        sv->ReleaseTexture(previous);
    m_material.texturemap = texture;
    if (!previous && texture)
        EnableUpdates();
    if (!texture)
        DisableUpdates();
}

// Position, size and the parent's clip all feed the cut, so each of these changes recomputes the
// geometry.
void NQ2DLine::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    UpdateGeometry();
}

void NQ2DLine::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    UpdateGeometry();
}

void NQ2DLine::UpdateClipRects()
{
    NQWnd::UpdateClipRects();
    UpdateGeometry();
}

void NQ2DLine::SetTexcoords()
{
    // Across the band u runs 0 to 1; along it v runs from the start value to the end value, both
    // shifted by the scrolling phase.
    const float s = m_texstart + m_phase, e = m_texend + m_phase;
    const float uv[4][2] = {{0, s}, {1, s}, {0, e}, {1, e}};
    memcpy(m_texcoords, uv, sizeof uv);
}

void NQ2DLine::Animate(float seconds)
{
    m_phase += seconds;
    // For frame steps under a second the phase stays in [0, 1).
    if (m_phase >= 1)
        m_phase -= 1;
    SetTexcoords();
}

// The segment is cut at the clip lines x = left, x = right, y = top,
// y = bottom in turn; the end outside a line moves to the crossing and its
// texture value follows linearly.
void NQ2DLine::UpdateGeometry()
{
    // Unclipped, v runs from 10 times the texture length at the start to 0 at the far end; with
    // the default length 1, from 10 to 0.
    m_texstart = 10 * m_texturelength;
    m_texend = 0;
    // Without a parent there is no clip rectangle; the geometry and the hidden flag keep their
    // last values.
    if (!m_parent)
        return;
    const float left = m_parent->m_clip[0], top = m_parent->m_clip[1];
    const float right = m_parent->m_clip[2] - 1, bottom = m_parent->m_clip[3] - 1;
    if (left > right || top > bottom) {
        m_hidden = 1;
        return;
    }
    float p[2][2] = {{m_pos[0], m_pos[1]}, {m_pos[0] + m_size[0], m_pos[1] + m_size[1]}};
    float tex[2] = {m_texstart, m_texend};
    struct Edge {
        int axis;
        float at;
        bool keepAbove;   // the inside lies at values >= at
    } edges[4] = {{0, left, true}, {0, right, false}, {1, top, true}, {1, bottom, false}};
    bool outside = false;
    for (const Edge& e : edges) {
        bool in0 = e.keepAbove ? p[0][e.axis] >= e.at : p[0][e.axis] <= e.at;
        bool in1 = e.keepAbove ? p[1][e.axis] >= e.at : p[1][e.axis] <= e.at;
        if (!in0 && !in1) {
            outside = true;
            break;
        }
        if (in0 == in1)
            continue;
        // in0 and in1 differ only when the ends lie on opposite sides of the line, so the divisor
        // is non-zero. From (-10, 5) with size (20, 0) and left 0: t = 0.5, the start moves to (0,
        // 5) and its texture value from 10 to 5.
        float t = (e.at - p[0][e.axis]) / (p[1][e.axis] - p[0][e.axis]);
        int moved = in0 ? 1 : 0;
        float crossing[2] = {p[0][0] + (p[1][0] - p[0][0]) * t, p[0][1] + (p[1][1] - p[0][1]) * t};
        float value = tex[0] + (tex[1] - tex[0]) * t;
        p[moved][0] = crossing[0];
        p[moved][1] = crossing[1];
        p[moved][e.axis] = e.at;
        tex[moved] = value;
    }
    // Hidden when both ends lie outside one clip line or the cut leaves a single point, as with a
    // zero size.
    m_hidden = outside || (p[0][0] == p[1][0] && p[0][1] == p[1][1]);
    if (m_hidden)
        return;
    m_texstart = tex[0];
    m_texend = tex[1];
    if (m_textured) {
        // The offset is perpendicular to the whole line's direction and half-width long, added to
        // and taken from each end: size (10, 0) gives (0, -m_halfwidth).
        float length = std::sqrt(m_size[0] * m_size[0] + m_size[1] * m_size[1]);
        float nx = m_size[1] / length * m_halfwidth, ny = -m_size[0] / length * m_halfwidth;
        const float v[4][3] = {{p[0][0] - nx, p[0][1] - ny, 0}, {p[0][0] + nx, p[0][1] + ny, 0},
                               {p[1][0] - nx, p[1][1] - ny, 0}, {p[1][0] + nx, p[1][1] + ny, 0}};
        memcpy(m_positions, v, sizeof v);
        SetTexcoords();
        return;
    }
    for (int i = 0; i < 2; ++i) {
        // Floor plus one half puts each end on a pixel centre: 3.7 becomes 3.5.
        m_positions[i][0] = std::floor(p[i][0]) + 0.5f;
        m_positions[i][1] = std::floor(p[i][1]) + 0.5f;
        m_positions[i][2] = 0;
    }
}

void NQ2DLine::Draw(NQGL* gl)
{
    if (m_hidden)
        return;
    gl->SetMaterial(m_material.LoadTextures());
    gl->DrawPrimitive(&m_primitive, 1);
}
