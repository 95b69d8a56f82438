/*
 * Draws single triangles, rectangles and lines at once, through one shared material, one
 * four-point array and one primitive record, all file-static. SetImmediateColor changes the
 * material that every later draw uses until the next call. Each Draw call overwrites the points,
 * fills the primitive and hands both to the renderer. The records are shared, so one draw must
 * finish before the next call refills them.
 */
#include "quorvath3/immediatedraw.h"

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"
#include "nq/utils/gvector.h"

namespace {

constexpr uint32_t kBlendTranslucent = 45;
constexpr uint32_t kBlendOpaque = 12;
constexpr uint32_t kScreenStrip4 = 0x4004;
constexpr uint32_t kScreenStrip = 0x4005;
constexpr uint32_t kScreenLines = 0x4002;
constexpr uint32_t kWorldLines = 2;

NQMaterial& Material()
{
    // Built once, on first use: white, fully opaque, with the opaque blend code.
    static NQMaterial material = [] {
        NQMaterial m{};
        for (float& c : m.diffuse)
            c = 1.0f;
        m.flags = kBlendOpaque;
        return m;
    }();
    return material;
}

float g_points[4][3];
NQPrimitive g_primitive{};

void Draw(NQGL* gl, uint32_t kind, int count)
{
    g_primitive.material = &Material();
    g_primitive.kind = kind;
    g_primitive.count = count;
    // The data union is reset before a layout is chosen, so nothing from the previous kind is left
    // in it.
    g_primitive.data.strip = NQTriangleStrip{};
    // Both layouts start with the position array.
    if ((kind & NQPRIM_KIND_MASK) == NQPRIM_LINE_STRIP)
        g_primitive.data.linearray = NQLineArray{&g_points[0][0], nullptr};
    else
        g_primitive.data.strip.vertex = &g_points[0][0];
    // With no renderer the records are still filled, so GetImmediatePrimitive shows the last call
    // either way.
    if (!gl)
        return;
    gl->SetMaterial(&Material());
    gl->DrawPrimitive(&g_primitive, 0);
}

void SetPoint(int i, float x, float y, float z = 0.0f)
{
    g_points[i][0] = x;
    g_points[i][1] = y;
    g_points[i][2] = z;
}

}  // namespace

void SetImmediateColor(float r, float g, float b, float a)
{
    NQMaterial& m = Material();
    m.diffuse[0] = r;
    m.diffuse[1] = g;
    m.diffuse[2] = b;
    m.diffuse[3] = a;
    // An alpha of 0.5 selects the translucent code; an alpha of 1 or more selects the opaque one.
    m.flags = a < 1.0f ? kBlendTranslucent : kBlendOpaque;
}

void DrawImmediateTriangle(NQGL* gl, int x1, int y1, int x2, int y2, int x3, int y3)
{
    SetPoint(0, float(x1), float(y1));
    SetPoint(1, float(x2), float(y2));
    SetPoint(2, float(x3), float(y3));
    Draw(gl, kScreenStrip, 3);
}

void DrawImmediateRect(NQGL* gl, int x1, int y1, int x2, int y2)
{
    // The corners go round the rectangle in order, starting at (x1, y1).
    SetPoint(0, float(x1), float(y1));
    SetPoint(1, float(x2), float(y1));
    SetPoint(2, float(x2), float(y2));
    SetPoint(3, float(x1), float(y2));
    Draw(gl, kScreenStrip4, 4);
}

void DrawImmediateLine(NQGL* gl, int x1, int y1, int x2, int y2)
{
    SetPoint(0, float(x1), float(y1));
    SetPoint(1, float(x2), float(y2));
    Draw(gl, kScreenLines, 2);
}

void DrawImmediateLine3D(const GVector& a, const GVector& b, NQGL* gl)
{
    SetPoint(0, a.x, a.y, a.z);
    SetPoint(1, b.x, b.y, b.z);
    Draw(gl, kWorldLines, 2);
}

const NQMaterial& GetImmediateMaterial() { return Material(); }
const NQPrimitive& GetImmediatePrimitive() { return g_primitive; }
