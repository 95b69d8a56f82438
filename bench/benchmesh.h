// Shared by the frame benchmarks: a mesh of one indexed cube-sized triangle
// list with a material of the supervisor's registry.
#ifndef BENCH_BENCHMESH_H
#define BENCH_BENCHMESH_H

#include <cstdint>

#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqprimitive.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"

inline NQMesh* MakeBenchMesh(NQSupervisor* sv, const char* material)
{
    constexpr int kVertices = 24, kIndices = 36;
    NQPrimitive* p = NewPrimitive(NQPRIM_TRIANGLES, kVertices, kIndices, true);
    NQTriangleArray& t = p->data.trianglearray;
    for (int i = 0; i < kVertices * 3; ++i) {
        t.vertex[i] = float(i % 7) * 0.1f;
        t.normal[i] = float(i % 3) - 1;
    }
    for (int i = 0; i < kVertices * 2; ++i)
        t.texcoord[i] = float(i % 5) * 0.25f;
    for (int i = 0; i < kIndices; ++i)
        t.index[i] = uint16_t(i % kVertices);
    p->material = sv->GetMaterial(material);
    auto* mesh = new NQMesh;
    mesh->m_radius = 1;
    mesh->m_radiussquared = 1;
    mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    return mesh;
}

#endif
