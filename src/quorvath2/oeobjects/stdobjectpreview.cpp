// Collision view: a standard object shows its collision tree instead of its
// mesh. One triangle-array primitive, three vertices per face in face order,
// each with the face normal; indices 0, 1, 2, ... Each preview mesh gets its
// own material in the next hue (19 degrees on per mesh), lightness 0.5,
// saturation 1.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oeobjects/stdobject.h"

namespace {

constexpr int kHueStep = 19;
// 16-bit indices: three per face.
constexpr uint32_t kMaxPreviewFaces = 65535 / 3;

int gPreviewHue = 0;

float HueValue(float m1, float m2, float hue)
{
    hue = std::fmod(hue, 360.0f);
    if (hue < 0.0f)
        hue += 360.0f;
    if (hue < 60.0f)
        return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f)
        return m2;
    if (hue < 240.0f)
        return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

// The standard HLS model; saturation 0 is grey at the lightness.
void HLSColour(float hue, float lightness, float saturation, float rgb[3])
{
    if (saturation == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = lightness;
        return;
    }
    float m2 = lightness <= 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    float m1 = 2.0f * lightness - m2;
    rgb[0] = HueValue(m1, m2, hue + 120.0f);
    rgb[1] = HueValue(m1, m2, hue);
    rgb[2] = HueValue(m1, m2, hue - 120.0f);
}

NQMaterial* PreviewMaterial()
{
    NQSupervisor* sv = CurrentSupervisor();
    NQMaterial* material = sv ? sv->GetMaterial(nullptr) : nullptr;
    if (material) {
        HLSColour(static_cast<float>(gPreviewHue), 0.5f, 1.0f, material->diffuse);
        material->diffuse[3] = 1.0f;
    }
    gPreviewHue = (gPreviewHue + kHueStep) % 360;
    return material;
}

void FillFace(NQTriangleArray& a, const OBBFace& face, int f)
{
    for (int corner = 0; corner < 3; ++corner) {
        int v = 3 * f + corner;
        const GVector& p = *face.v[corner];
        float* vertex = a.vertex + 3 * v;
        float* normal = a.normal + 3 * v;
        vertex[0] = p.x, vertex[1] = p.y, vertex[2] = p.z;
        normal[0] = face.normal.x, normal[1] = face.normal.y, normal[2] = face.normal.z;
        a.index[v] = static_cast<uint16_t>(v);
    }
}

}  // namespace

NQMesh* MakePrimFromOBB(const OBBTree* tree)
{
    if (!tree)
        return nullptr;
    NQMesh* mesh = new NQMesh();
    mesh->m_radius = tree->radius;
    mesh->m_radiussquared = tree->radiusSquared;
    if (tree->numFaces == 0 || !tree->faces)
        return mesh;
    uint32_t faces = std::min(tree->numFaces, kMaxPreviewFaces);
    if (faces < tree->numFaces)
        LogPrintf(GetGameLog(), "Collision view shows %u of %u faces\n", faces, tree->numFaces);
    int count = static_cast<int>(3 * faces);
    NQPrimitive* prim = NewPrimitive(NQPRIM_TRIANGLES, count, count, true);
    NQTriangleArray& a = prim->data.trianglearray;
    memset(a.texcoord, 0, sizeof(float) * 2 * static_cast<size_t>(count));
    for (uint32_t f = 0; f < faces; ++f)
        FillFace(a, tree->faces[f], static_cast<int>(f));
    prim->material = PreviewMaterial();
    mesh->AddPrimitive(prim, nullptr, nullptr, nullptr, nullptr);
    return mesh;
}
