// Collision view: a standard object shows its collision tree instead of its
// mesh. One triangle-array primitive, three vertices per face in face order,
// each with the face normal; indices 0, 1, 2, ... Each preview mesh gets its
// own material in the next hue (19 degrees on per mesh), lightness 0.5,
// saturation 1.
#include <algorithm>
#include <cstring>

#include "nq/display/gimage.h"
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

NQMaterial* PreviewMaterial()
{
    NQSupervisor* sv = CurrentSupervisor();
    NQMaterial* material = sv ? sv->GetMaterial(nullptr) : nullptr;
    if (material) {
        float* rgb = material->diffuse;
        HSLToRGB(&rgb[0], &rgb[1], &rgb[2], static_cast<float>(gPreviewHue), 0.5f, 1.0f);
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
