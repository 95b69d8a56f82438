// Helpers of the mesh and mesh-object tests: small meshes built the way the
// mesh-file readers build them, and hooks that record the primitive-list
// registrations of mesh objects.
#ifndef TESTS_NQ_SUPERVISOR_MESHTEST_H
#define TESTS_NQ_SUPERVISOR_MESHTEST_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace meshtest {

// An indexed triangle primitive of `count` vertices with values derived
// from seed; normals only when withNormals.
inline NQPrimitive* Triangles(int kindWord, int count, bool withNormals, float seed)
{
    NQPrimitive* p = NewPrimitive(kindWord, count, count, withNormals);
    NQTriangleArray& t = p->data.trianglearray;
    int sets = (kindWord & NQPRIM_TWO_TEXCOORD_SETS) ? 2 : 1;
    if (sets == 2) {  // room for the second set of texture coordinates
        NQFree(t.texcoord);
        t.texcoord = static_cast<float*>(NQMalloc(sizeof(float) * 4 * size_t(count)));
    }
    for (int i = 0; i < count * 3; ++i) {
        t.vertex[i] = seed + float(i);
        if (t.normal)
            t.normal[i] = -seed - float(i);
    }
    for (int i = 0; i < count * 2 * sets; ++i)
        t.texcoord[i] = seed * 0.5f + float(i) * 0.25f;
    for (int i = 0; i < count; ++i)
        t.index[i] = uint16_t(count - 1 - i);
    return p;
}

// A mesh of one binding per material name; names starting with "+" are
// blended. The mesh owns the primitives and one reference of each material.
inline NQMesh* MeshOf(NQSupervisor* sv, const std::vector<std::string>& materials, float radius,
                      int kindWord = NQPRIM_TRIANGLES, bool withNormals = true)
{
    auto* mesh = new NQMesh;
    mesh->m_radius = radius;
    mesh->m_radiussquared = radius * radius;
    float seed = 1;
    for (const std::string& name : materials) {
        NQPrimitive* p = Triangles(kindWord, 3, withNormals, seed++);
        p->material = sv->GetMaterial(name.c_str());
        if (name[0] == '+')
            p->material->flags |= NQMAT_BLENDED;
        mesh->AddPrimitive(p, nullptr, nullptr, nullptr, nullptr);
    }
    return mesh;
}

// Records the pairs mesh objects enter in and remove from the primitive
// lists; handles count from 1.
class PairHooks : public NQSupervisorHooks {
public:
    PairHooks() { SetSupervisorHooks(this); }
    ~PairHooks() override { SetSupervisorHooks(nullptr); }
    PairHooks(const PairHooks&) = delete;
    PairHooks& operator=(const PairHooks&) = delete;

    struct Pair {
        const NQOPrimitive* binding;
        NQMeshObject* object;
        void* handle;
    };
    void* AddPrimitivePair(NQSupervisor*, const NQOPrimitive* binding, NQMeshObject* object) override
    {
        void* handle = reinterpret_cast<void*>(++next);
        live.push_back({binding, object, handle});
        ++added;
        return handle;
    }
    void RemovePrimitivePair(NQSupervisor*, void* handle) override
    {
        for (auto it = live.begin(); it != live.end(); ++it)
            if (it->handle == handle) {
                live.erase(it);
                ++removed;
                return;
            }
        ADD_FAILURE() << "unknown handle";
    }
    std::vector<const NQOPrimitive*> LiveBindings() const
    {
        std::vector<const NQOPrimitive*> out;
        for (const Pair& p : live)
            out.push_back(p.binding);
        return out;
    }

    std::vector<Pair> live;
    uintptr_t next = 0;
    int added = 0;
    int removed = 0;
};

} // namespace meshtest

#endif
