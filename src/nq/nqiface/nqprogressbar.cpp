// The progress bar (see nqprogressbar.h).
#include "nq/nqiface/nqprogressbar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr uint32_t kTriangleKind = 16390;   // indexed triangles, driver bit set
constexpr uint32_t kImageFlags = 0xe8000111;

const uint16_t kGridIndices[54] = {0, 1, 4,  4,  1,  5,  1,  2,  5,  5,  2,  6,  2,  3,  6,  6,  3,  7,
                                   4, 5, 8,  8,  5,  9,  5,  6,  9,  9,  6,  10, 6,  7,  10, 10, 7,  11,
                                   8, 9, 12, 12, 9,  13, 9,  10, 13, 13, 10, 14, 10, 11, 14, 14, 11, 15};
// The single quad, corners in the order of SetQuadRect.
const uint16_t kQuadIndices[6] = {0, 1, 3, 3, 1, 2};

// A split fraction in [0, 1]; not a number counts as 0.
float Fraction(float value, float minimum, float scale)
{
    // Example: value 30, minimum 10 and scale 0.01 give 0.2; value 150 gives 1.4, clamped to 1.
    float t = (value - minimum) * scale;
    // std::clamp passes a NaN through unchanged, so without this test it would reach the vertex
    // positions.
    if (std::isnan(t))
        return 0;
    return std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

// Each of the four material slots gets its own material, or null without a supervisor.
NQProgressbar::NQProgressbar(CmdTarget* owner, NQWnd* parent) : NQWnd(owner, parent, WK_SEGMENTED), m_records{}
{
    m_flags = WF_SHOWN;
    NQSupervisor* sv = CurrentSupervisor();
    for (NQMaterial*& material : m_materials)
        material = sv ? sv->GetMaterial(nullptr) : nullptr;
    // Only three records exist: Draw swaps the fourth material into record 2. Each record starts
    // as one quad over its own position and texcoord arrays, and FillPart may switch it to the
    // grid.
    for (int part = 0; part < 3; ++part) {
        Record& r = m_records[part];
        r.primitive.material = m_materials[part];
        r.primitive.kind = kTriangleKind;
        r.primitive.count = 4;
        r.primitive.data.trianglearray = {&r.positions[0][0], nullptr, &r.texcoords[0][0], nullptr, 6,
                                          const_cast<uint16_t*>(kQuadIndices)};
    }
}

NQProgressbar::~NQProgressbar()
{
    // Only materials that were actually obtained are released.
    if (NQSupervisor* sv = CurrentSupervisor())
        for (NQMaterial* material : m_materials)
            if (material)
                sv->ReleaseMaterial(material);
}

void NQProgressbar::SetImage(int part, const char* name)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (part < 0 || part > 3 || !m_materials[part] || !sv)
        return;
    // The old texture is released only after the new one is fetched; a null or empty name leaves
    // the part untextured.
    NQTexture* old = m_materials[part]->texturemap;
    m_materials[part]->texturemap = name && *name ? sv->GetTexture(name, kImageFlags) : nullptr;
    if (old)
        sv->ReleaseTexture(old);
    // The geometry is rebuilt at the next Draw, not here.
    m_dirty = 1;
}

void NQProgressbar::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    // Position and size feed every quad corner, so either change forces a rebuild at the next
    // Draw.
    m_dirty = 1;
}

void NQProgressbar::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    m_dirty = 1;
}

void NQProgressbar::SetProperty(int code, const void* value)
{
    switch (code) {
    // Orientation set as a property stops here and never reaches NQWnd.
    case PROP_ORIENTATION:
        return;
    case PROP_BACKCOLOR: {
        const float* rgba = static_cast<const WndFloats*>(value)->values;
        // Target -1 colours all four materials, otherwise only that one; for example, 3 tints the
        // middle material Draw uses when m_value is not above m_secondvalue.
        for (int part = 0; part < 4; ++part)
            if ((m_colortarget == -1 || m_colortarget == part) && m_materials[part])
                memcpy(m_materials[part]->diffuse, rgba, 4 * sizeof(float));
        return;
    }
    case PROP_MATERIAL_FLAGS: {
        const auto flags = uint32_t(*static_cast<const int32_t*>(value));
        // Target -1 gives every material the flags as passed; a single target gets them with 0xc
        // added.
        for (int part = 0; part < 4; ++part)
            if (m_materials[part] && m_colortarget == -1)
                m_materials[part]->flags = flags;
            else if (m_materials[part] && m_colortarget == part)
                m_materials[part]->flags = flags | 0xc;
        return;
    }
    default:
        NQWnd::SetProperty(code, value);
    }
}

void NQProgressbar::SetQuadUV(int part, float u0, float u1, float v0, float v1)
{
    if (part < 0 || part > 2)
        return;
    float (*t)[2] = m_records[part].texcoords;
    // Corners run (u0,v0), (u1,v0), (u1,v1), (u0,v1), the order kQuadIndices expects; note the
    // argument order u0, u1, v0, v1.
    const float corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    memcpy(t, corners, sizeof corners);
}

void NQProgressbar::SetQuadRect(int part, float x0, float x1, float y0, float y1)
{
    if (part < 0 || part > 2)
        return;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int v = 0; v < 4; ++v) {
        m_records[part].positions[v][0] = corners[v][0];
        m_records[part].positions[v][1] = corners[v][1];
        m_records[part].positions[v][2] = 0;
    }
}

// One part: with scale 0 a single stretched quad cut at the clip rectangle,
// otherwise the shared nine-slice grid whose borders are their texture
// share times scale pixels, the centre taking what is left.
void NQProgressbar::FillPart(Record& record, float x0, float y0, float x1, float y1, float scale)
{
    NQTriangleArray& array = record.primitive.data.trianglearray;
    // Scale is 0 when the bar is not segmented.
    if (scale == 0) {
        const float rect[4] = {x0, y0, x1, y1};
        ClipQuadFan(rect, m_uv, m_clip, record.positions, record.texcoords);
        for (int v = 0; v < 4; ++v)
            record.positions[v][2] = 0;
        record.primitive.count = 4;
        array.numindices = 6;
        array.index = const_cast<uint16_t*>(kQuadIndices);
        return;
    }
    // Unlike the corner rectangle above, this one is x, y, width, height; a 4 by 4 grid gives 16
    // vertices and 9 cells of two triangles, 54 indices.
    const float rect[4] = {x0, y0, x1 - x0, y1 - y0}, borders[2] = {scale, scale};
    BuildNineSliceGrid(rect, m_uv, m_centre, borders, 0, m_clip, record.positions, record.texcoords);
    record.primitive.count = 16;
    array.numindices = 54;
    array.index = const_cast<uint16_t*>(kGridIndices);
}

void NQProgressbar::RebuildGeometry()
{
    m_dirty = 0;
    ++m_rebuilds;
    const float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    // In trinary mode, lo and hi order the two values, so a second value below the first still
    // spans correctly.
    const float t = Fraction(m_value, m_minimum, m_scale);
    float lo = t, hi = t;
    if (m_trinary) {
        const float t2 = Fraction(m_secondvalue, m_minimum, m_scale);
        lo = std::min(t, t2);
        hi = std::max(t, t2);
    }
    // Borders are the bar's thickness: a 200 by 20 horizontal bar gets 20-pixel borders.
    const float s = m_segmented ? (m_orientation == 0 ? h : w) : 0;
    Record& upper = m_records[0];
    Record& lower = m_records[1];
    Record& middle = m_records[2];
    // Horizontal: lower fills from the left edge to lo, upper from hi to the right edge; w 200 and
    // t 0.25 give 50 and 150 pixels.
    if (m_orientation == 0) {
        FillPart(lower, x, y, x + lo * w, y + h, s);
        if (m_trinary)
            FillPart(middle, x + lo * w, y, x + hi * w, y + h, s);
        FillPart(upper, x + hi * w, y, x + w, y + h, s);
    } else {
        // Vertical: lower sits at the y + h end, upper at the y end, with the middle between the
        // two fractions.
        FillPart(upper, x, y, x + w, y + h - hi * h, s);
        if (m_trinary)
            FillPart(middle, x, y + h - hi * h, x + w, y + h - lo * h, s);
        FillPart(lower, x, y + h - lo * h, x + w, y + h, s);
    }
}

void NQProgressbar::Draw(NQGL* gl)
{
    if (!IsVisible())
        return;
    if (m_dirty)
        RebuildGeometry();
    // Part 2 takes material 2 when m_value exceeds m_secondvalue, else material 3, so the middle's
    // look follows the order of the two values.
    const int parts = m_trinary ? 3 : 2;
    for (int part = 0; part < parts; ++part) {
        NQMaterial* material = m_materials[part];
        if (part == 2)
            material = m_value > m_secondvalue ? m_materials[2] : m_materials[3];
        if (!material)
            continue;
        // The material is set on every draw because record 2 alternates between two materials.
        m_records[part].primitive.material = material;
        gl->SetMaterial(material->LoadTextures());
        gl->DrawPrimitive(&m_records[part].primitive, 1);
    }
    DrawChildren(gl);
}
