// Nine-slice images and framed windows (see nqsegmentedicon.h).
#include "nq/nqiface/nqsegmentedicon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Primitive kind for the indexed 16-vertex grid built by RebuildGrid.
constexpr uint32_t kGridKind = 16390;
// Primitive kind for the single four-vertex quad.
constexpr uint32_t kQuadKind = 16389;
// OR-ed into the caller's flags for every image SetImage loads.
constexpr uint32_t kImageFlags = 0xe8000510;

// Two triangles per cell of the 4 x 4 grid. The eight border cells come first and the centre cell
// (5, 6, 9, 10) last, so the first 48 indices draw the frame without its centre.
const uint16_t kGridIndices[54] = {0, 1, 4,  4,  1, 5,  1, 2,  5,  5,  2,  6,  2,  3,  6,  6,  3,  7,
                                   4, 5, 8,  8,  5, 9,  6, 7,  10, 10, 7,  11, 8,  9,  12, 12, 9,  13,
                                   9, 10, 13, 13, 10, 14, 10, 11, 14, 14, 11, 15, 5, 6, 9,  9,  6,  10};

// centre is the inner rectangle in texture coordinates (x0, y0, x1, y1), and segment is the border
// scale in pixels per texture unit. The two inset sets hold the plain and mirrored frame margins.
struct FrameType {
    float centre[4];
    const char* image;
    float segment;
    GWindowInsets insets;
    GWindowInsets mirrored;
};

// Indexed by frame type. A null image keeps the window's current texture, and the mirrored insets
// swap the first and third values.
const FrameType kFrameTypes[] = {
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {44, 92, 20, 76}, {20, 92, 44, 76}},
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {44, 36, 20, 76}, {20, 36, 44, 76}},
    {{0.5f, 0.375f, 0.625f, 0.625f}, nullptr, 256, {44, 36, 20, 20}, {20, 36, 44, 20}},
    {{0.40625f, 0.40625f, 0.59375f, 0.59375f}, nullptr, 64, {18, 18, 18, 18}, {18, 18, 18, 18}},
    {{0.5f, 0.375f, 0.8125f, 0.625f}, "images/station/hud_display.png", 64, {18, 12, 8, 8}, {8, 12, 18, 8}},
    {{0.515625f, 0.375f, 0.609375f, 0.625f}, "images/station/hud_logpanel_display.tga", 64, {13, 7, 13, 3},
     {13, 7, 13, 3}},
};

}  // namespace

NQSegmentedIcon::NQSegmentedIcon(const char* image, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_SEGMENTED), m_positions{}, m_texcoords{}, m_orientation(0), m_uv{0, 0, 1, 1},
      m_centre{0, 0, 1, 1}, m_segment{0, 0}
{
    // RebuildGrid points the primitive at this per-window copy of the indices. The window starts
    // as a 32 x 32 plain quad with zero segment scale.
    memcpy(m_indices, kGridIndices, sizeof m_indices);
    memset(&m_primitive, 0, sizeof m_primitive);
    memset(&m_material, 0, sizeof m_material);
    m_material.diffuse[0] = m_material.diffuse[1] = m_material.diffuse[2] = m_material.diffuse[3] = 1;
    m_material.flags = 12;
    m_primitive.material = &m_material;
    m_primitive.kind = kQuadKind;
    NQWnd::SetSize(32, 32);
    Rebuild();
    SetImage(image);
}

NQSegmentedIcon::~NQSegmentedIcon() { SetTexture(nullptr); }

void NQSegmentedIcon::SetTexture(NQTexture* texture)
{
    SetMaterialTexture(m_material, texture);
}

void NQSegmentedIcon::SetImage(const char* name, uint32_t flags)
{
    int r, g, b;
    NQTexture* texture = nullptr;
    // A name of the form c<r>,<g>,<b> sets the diffuse colour instead of loading a file:
    // "c255,128,0" gives 1, 0.502, 0, keeps alpha and clears the texture. A c-name without three
    // numbers is loaded as a file, and a null or empty name clears the texture.
    if (name && name[0] == 'c' && sscanf(name, "c%d,%d,%d", &r, &g, &b) == 3) {
        m_material.diffuse[0] = float(r) / 255.0f;
        m_material.diffuse[1] = float(g) / 255.0f;
        m_material.diffuse[2] = float(b) / 255.0f;
    } else if (name && *name && CurrentSupervisor()) {
        texture = CurrentSupervisor()->GetTexture(name, flags | kImageFlags);
    }
    SetTexture(texture);
    if (texture)
        --texture->refcount;   // GetTexture's reference is the one kept
}

void NQSegmentedIcon::SetSegments(float x0, float x1, float y0, float y1)
{
    // Arguments arrive as x0, x1, y0, y1 but are stored as x0, y0, x1, y1. Both scales drop to
    // zero, so the icon draws as a plain quad until a segment width or height is set; nothing is
    // rebuilt here.
    m_centre[0] = x0;
    m_centre[1] = y0;
    m_centre[2] = x1;
    m_centre[3] = y1;
    m_segment[0] = m_segment[1] = 0;
}

void NQSegmentedIcon::SetUV(float u0, float v0, float u1, float v1)
{
    m_uv[0] = u0;
    m_uv[1] = v0;
    m_uv[2] = u1;
    m_uv[3] = v1;
    Rebuild();
}

void NQSegmentedIcon::Rebuild()
{
    float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    // A window wholly outside the clip keeps its previous geometry.
    if (m_clip[3] < y || m_clip[1] > y + h || m_clip[2] < x || m_clip[0] > x + w)
        return;
    if (m_segment[0] == 0 && m_segment[1] == 0) {
        const float rect[4] = {x, y, x + w, y + h};
        ClipQuad(rect, m_uv, m_clip, m_orientation, m_positions, m_texcoords);
        for (int v = 0; v < 4; ++v)
            m_positions[v][2] = 0;
        m_primitive.kind = kQuadKind;
        m_primitive.count = 4;
        m_primitive.data.strip = {&m_positions[0][0], nullptr, &m_texcoords[0][0], nullptr};
        return;
    }
    RebuildGrid();
}

void BuildNineSliceGrid(const float* rect, const float* uv, const float* centre, const float* scale,
                        int orientation, const float* clip, float (*positions)[3], float (*texcoords)[2])
{
    const float u0 = uv[0], v0 = uv[1], u1 = uv[2], v1 = uv[3];
    const float x0 = centre[0], y0 = centre[1], x1 = centre[2], y1 = centre[3];
    // Each border is the texture share outside the centre times the scale. With uv 0..1, centre
    // 0.5, 0.375, 0.625, 0.625 and scale 256, L is 128 and R, T and B are 96. A 400-wide rect then
    // leaves a centre column of 176, clamped at 0 when too small. Here rect holds x, y, width,
    // height.
    const float L = (x0 - u0) * scale[0], R = (u1 - x1) * scale[0];
    const float T = (y0 - v0) * scale[1], B = (v1 - y1) * scale[1];
    const float w = rect[2], h = rect[3];
    // Orientations 2 and 4 are quarter turns, where screen columns take the vertical borders and
    // texture v and rows take u. Orientation 1 mirrors left to right, and 3 turns the grid half
    // way.
    bool quarter = orientation == 2 || orientation == 4;
    float cw = std::max(0.0f, quarter ? w - (T + B) : w - (L + R));
    float ch = std::max(0.0f, quarter ? h - (L + R) : h - (T + B));
    float cols[3] = {L, cw, R}, rows[3] = {T, ch, B};
    float colValues[4] = {u0, x0, x1, u1}, rowValues[4] = {v0, y0, y1, v1};
    auto set = [](float* out, std::initializer_list<float> values) { std::copy(values.begin(), values.end(), out); };
    switch (orientation) {
    case 1:
        set(cols, {R, cw, L});
        set(colValues, {u1, x1, x0, u0});
        break;
    case 3:
        set(cols, {R, cw, L});
        set(colValues, {u1, x1, x0, u0});
        set(rows, {B, ch, T});
        set(rowValues, {v1, y1, y0, v0});
        break;
    case 2:
        set(cols, {B, cw, T});
        set(colValues, {v1, y1, y0, v0});
        set(rows, {L, ch, R});
        set(rowValues, {u0, x0, x1, u1});
        break;
    case 4:
        set(cols, {T, cw, B});
        set(colValues, {v0, y0, y1, v1});
        set(rows, {R, ch, L});
        set(rowValues, {u1, x1, x0, u0});
        break;
    default:
        break;
    }
    // Grid lines are running sums of the column and row sizes from the rect's corner, clipped
    // together with their texture values.
    float xs[4] = {rect[0], 0, 0, 0}, ys[4] = {rect[1], 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        xs[i + 1] = xs[i] + cols[i];
        ys[i + 1] = ys[i] + rows[i];
    }
    ClipGridLines(xs, colValues, clip[0], clip[2]);
    ClipGridLines(ys, rowValues, clip[1], clip[3]);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int v = r * 4 + c;
            positions[v][0] = xs[c];
            positions[v][1] = ys[r];
            positions[v][2] = 0;
            texcoords[v][0] = quarter ? rowValues[r] : colValues[c];
            texcoords[v][1] = quarter ? colValues[c] : rowValues[r];
        }
}

void NQSegmentedIcon::RebuildGrid()
{
    const float rect[4] = {m_pos[0], m_pos[1], m_size[0], m_size[1]};
    BuildNineSliceGrid(rect, m_uv, m_centre, m_segment, m_orientation, m_clip, m_positions, m_texcoords);
    m_primitive.kind = kGridKind;
    m_primitive.count = 16;
    // 54 indices include the centre cell; 48 leave it out.
    m_primitive.data.trianglearray = {&m_positions[0][0], nullptr, &m_texcoords[0][0], nullptr,
                                      m_centrecell ? 54 : 48, m_indices};
}

void NQSegmentedIcon::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    Rebuild();
}

void NQSegmentedIcon::SetSize(float width, float height)
{
    // The window cannot shrink below its two borders. Frame type 0 at scale 256 needs (1 - 0.125)
    // * 256 = 224 wide and (1 - 0.25) * 256 = 192 high; quarter turns swap the two.
    float borderW = (m_uv[2] - m_uv[0] - (m_centre[2] - m_centre[0])) * m_segment[0];
    float borderH = (m_uv[3] - m_uv[1] - (m_centre[3] - m_centre[1])) * m_segment[1];
    if (m_orientation == 2 || m_orientation == 4)
        std::swap(borderW, borderH);
    NQWnd::SetSize(std::max(width, borderW), std::max(height, borderH));
    Rebuild();
}

void NQSegmentedIcon::UpdateClipRects()
{
    Rebuild();
    NQWnd::UpdateClipRects();
}

void NQSegmentedIcon::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_ORIENTATION: {
        int32_t o = *static_cast<const int32_t*>(value);
        // Rebuilds only when the orientation actually changes.
        if (o != m_orientation) {
            m_orientation = o;
            Rebuild();
        }
        return;
    }
    case PROP_IMAGE:
        SetImage(*static_cast<const char* const*>(value), 0);
        return;
    case PROP_SEGMENT_WIDTH:
    case PROP_SEGMENT_HEIGHT:
        // Index 0 is width and 1 is height. SetSize re-applies the minimum size and rebuilds.
        m_segment[code == PROP_SEGMENT_HEIGHT] = *static_cast<const float*>(value);
        SetSize(m_size[0], m_size[1]);
        return;
    case PROP_SEGMENT_MODE:
        // Mode 0 resets the centre to the full texture and the scales to zero; other values are
        // ignored.
        if (*static_cast<const int32_t*>(value) == 0) {
            SetSegments(0, 1, 0, 1);
            SetSize(m_size[0], m_size[1]);
        }
        return;
    default:
        // Material properties take precedence over the base window's.
        if (!SetMaterialProperty(m_material, code, value))
            NQWnd::SetProperty(code, value);
    }
}

int NQSegmentedIcon::GetProperty(int code, void* out)
{
    switch (code) {
    case PROP_ORIENTATION:
        *static_cast<int32_t*>(out) = m_orientation;
        return PT_INT;
    case PROP_SEGMENT_WIDTH:
    case PROP_SEGMENT_HEIGHT:
        *static_cast<float*>(out) = m_segment[code == PROP_SEGMENT_HEIGHT];
        return PT_FLOAT;
    default:
        if (int type = GetMaterialProperty(m_material, code, out))
            return type;
        return NQWnd::GetProperty(code, out);
    }
}

void NQSegmentedIcon::Draw(NQGL* gl)
{
    float x = m_pos[0], y = m_pos[1];
    // A strict overlap test, so a window touching the clip only at an edge is skipped.
    if (!(x < m_clip[2] && x + m_size[0] > m_clip[0] && y < m_clip[3] && y + m_size[1] > m_clip[1]))
        return;
    // With zero alpha and flag bit 0x1 the window's own image is skipped, but its children still
    // draw.
    if (!(m_material.diffuse[3] == 0 && (m_material.flags & 0x1))) {
        gl->SetMaterial(m_material.LoadTextures());
        gl->DrawPrimitive(&m_primitive, 1);
    }
    DrawChildren(gl);
}

// ---- GWindow ----------------------------------------------------------------------------

GWindow::GWindow(CmdTarget* owner, NQWnd* parent)
    : NQSegmentedIcon(nullptr, owner, parent), m_style(0), m_insets(kFrameTypes[0].insets)
{
    // A frame window starts as frame type 0 at scale 256 with flags 31.
    m_material.flags = 31;
    m_segment[0] = m_segment[1] = 256;
    memcpy(m_centre, kFrameTypes[0].centre, sizeof m_centre);
    Rebuild();
}

void GWindow::SetFrameStyle(int type, bool mirrored)
{
    // Mirroring goes in bit 0 and the type from bit 4 up, so type 4 mirrored gives 0x41. An
    // out-of-range type uses entry 0 but is still stored as given.
    m_style = int32_t(mirrored ? 1 : 0) | type << 4;
    // Mirroring uses orientation 1, the grid's left-right flip.
    m_orientation = mirrored ? 1 : 0;
    const FrameType& t = kFrameTypes[type >= 0 && type < int(std::size(kFrameTypes)) ? type : 0];
    memcpy(m_centre, t.centre, sizeof m_centre);
    if (t.image)
        SetImage(t.image);
    m_segment[0] = m_segment[1] = t.segment;
    m_insets = mirrored ? t.mirrored : t.insets;
    // Re-applies the minimum size for the new borders and rebuilds.
    SetSize(m_size[0], m_size[1]);
}

void GWindow::SetDrawCentre(bool on)
{
    m_centrecell = on;
    Rebuild();
}

// The record is x0, y0, x1, y1, reordered into the base's argument order.
void GWindow::SetSegments(const float* record) { NQSegmentedIcon::SetSegments(record[0], record[2], record[1], record[3]); }

void GWindow::SetProperty(int code, const void* value)
{
    if (code == PROP_ORIENTATION) {
        // Only the low byte counts, and values of 12 and above become 0. Even values are plain and
        // odd ones mirrored: 9 is type 4 mirrored.
        int s = *static_cast<const int32_t*>(value) & 0xff;
        if (s >= 12)
            s = 0;
        SetFrameStyle(s / 2, s % 2 != 0);
        return;
    }
    NQSegmentedIcon::SetProperty(code, value);
}

int GWindow::GetProperty(int code, void* out)
{
    if (code == PROP_ORIENTATION) {
        *static_cast<int32_t*>(out) = m_style;
        return PT_INT;
    }
    return NQSegmentedIcon::GetProperty(code, out);
}
