// Progressive meshes: instances, level moves, in-place variants and the
// plain copy at one detail (see nqpmesh.h for the level records).
//
// Level choice (SelectLevel x), n records, current level L, d = min(L, n-1):
//   threshold(d) > x:  walk down from d to the first threshold <= x (-1: none)
//   threshold(d) <= x: walk up from d to the first threshold >= x (n: none)
//   a target fewer than two levels away changes nothing (hysteresis)
#include "nq/supervisor/nqpmesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorseams.h"

namespace {

constexpr const char* kSource = "nq/supervisor/nqpmesh";

NQSupervisorSeams* Seams()
{
    return GetSupervisorSeams();
}

uint16_t* CopyIndices(const NQTriangleArray& t)
{
    if (!t.index || t.numindices <= 0)
        return nullptr;
    auto* copy = static_cast<uint16_t*>(NQMalloc(sizeof(uint16_t) * size_t(t.numindices)));
    memcpy(copy, t.index, sizeof(uint16_t) * size_t(t.numindices));
    return copy;
}

// A primitive record sharing `source`'s vertex arrays, with its own copy of
// the index array.
NQPrimitive* InstancePrimitive(const NQPrimitive* source)
{
    auto* p = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
    memset(p, 0, sizeof *p);
    p->material = source->material;
    p->kind = source->kind;
    p->count = source->count;
    if (source->Kind() == NQPRIM_TRIANGLES) {
        const NQTriangleArray& t = source->data.trianglearray;
        p->data.trianglearray.vertex = t.vertex;
        p->data.trianglearray.texcoord = t.texcoord;
        p->data.trianglearray.normal = t.normal;
        p->data.trianglearray.numindices = t.numindices;
        p->data.trianglearray.index = CopyIndices(t);
    }
    return p;
}

// The reference AddPrimitive took on an effects material's engine material
// is given back (unnamed engine materials belong to their effects material).
void ReleaseFXReference(NQOPrimitive* binding)
{
    NQMaterial* m = binding->primitive ? binding->primitive->material : nullptr;
    NQSupervisor* sv = CurrentSupervisor();
    if (binding->fxmaterial && m && m->name && sv)
        sv->ReleaseMaterial(m);
}

} // namespace

// ---------------------------------------------------------------------------
// Tables

namespace {

struct SceneFactorTable {
    float values[20];
    SceneFactorTable()
    {
        for (int i = 0; i < 20; ++i)
            values[i] = std::pow(10.0f, 8.0f * float(19 - i) / 19.0f);
    }
};
const SceneFactorTable g_sceneFactor;

constexpr float kDistanceExponent[20] = {
    19 * (3.0f / 19), 18 * (3.0f / 19), 17 * (3.0f / 19), 16 * (3.0f / 19), 15 * (3.0f / 19),
    14 * (3.0f / 19), 13 * (3.0f / 19), 12 * (3.0f / 19), 11 * (3.0f / 19), 10 * (3.0f / 19),
    9 * (3.0f / 19),  8 * (3.0f / 19),  7 * (3.0f / 19),  6 * (3.0f / 19),  5 * (3.0f / 19),
    4 * (3.0f / 19),  3 * (3.0f / 19),  2 * (3.0f / 19),  1 * (3.0f / 19),  0,
};

} // namespace

float PMeshSceneFactor(int index)
{
    return g_sceneFactor.values[std::clamp(index, 0, 19)];
}

float PMeshDistanceExponent(int index)
{
    return kDistanceExponent[std::clamp(index, 0, 19)];
}

// ---------------------------------------------------------------------------
// Construction, instances and destruction

NQPMesh::NQPMesh() : m_instance(0), m_level(0), m_levels(new List<PMeshLevel*>)
{
    m_progressive = 1;
}

NQPMesh::~NQPMesh()
{
    if (m_instance) {
        for (std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second}) {
            for (NQOPrimitive* binding : *list) {
                ReleaseFXReference(binding);
                if (binding->primitive) {
                    NQFree(binding->primitive->data.trianglearray.index);
                    NQFree(binding->primitive);
                }
                delete binding;
            }
            list->clear();
        }
        m_hierarchy.clear();
    } else {
        for (PMeshLevel* level : *m_levels)
            delete level;
        delete m_levels;
        // The list's references, one per material name of the file.
        if (NQSupervisor* sv = CurrentSupervisor())
            for (NQMaterial* m : m_materials)
                sv->ReleaseMaterial(m);
    }
    m_levels = nullptr;
    m_materials.Clear();
    m_primitives.Clear();
}

NQMesh* NQPMesh::Instance()
{
    auto* copy = new NQPMesh;
    delete copy->m_levels;
    copy->m_levels = m_levels;
    copy->m_instance = 1;
    copy->m_radius = m_radius;
    copy->m_radiussquared = m_radiussquared;
    copy->m_hierarchy = m_hierarchy;
    copy->m_materials = m_materials;
    for (const std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second}) {
        for (const NQOPrimitive* binding : *list) {
            const NQOPrimitive* root = binding->BufferSource();
            NQPrimitive* p = InstancePrimitive(root->primitive);
            copy->AddPrimitive(p, nullptr, nullptr, root, binding->fxmaterial);
        }
    }
    copy->BindPrimitives();
    return copy;
}

void NQPMesh::BindPrimitives()
{
    m_primitives.Clear();
    m_capacity.clear();
    for (NQMaterial* m : m_materials) {
        for (const std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second}) {
            for (const NQOPrimitive* binding : *list) {
                NQPrimitive* p = binding->primitive;
                if (p && p->material == m) {
                    m_primitives.Append(p);
                    const NQTriangleArray& t = p->data.trianglearray;
                    m_capacity.push_back(t.index ? t.numindices : 0);
                    break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Level moves

void NQPMesh::Collapse()
{
    const PMeshLevel* level = (*m_levels)[m_level];
    for (const PMeshChange& change : level->changes) {
        NQPrimitive* p = m_primitives[change.triangleArray];
        NQTriangleArray& t = p->data.trianglearray;
        p->count -= 1;
        for (const PMeshFix& fix : change.fixes) {
            if (!(fix.position >= 0 && fix.position < t.numindices))
                NQAssertFail("(index >= 0) && (index < prim->data.trianglearray.numindices)", kSource, __LINE__);
            t.index[fix.position] = uint16_t(fix.vertex);
        }
        t.numindices -= 3 * int(change.triangles.size());
        if (!(t.numindices >= 0))
            NQAssertFail("prim->data.trianglearray.numindices>=0", kSource, __LINE__);
    }
}

void NQPMesh::Split()
{
    const PMeshLevel* level = (*m_levels)[m_level];
    for (const PMeshChange& change : level->changes) {
        NQPrimitive* p = m_primitives[change.triangleArray];
        NQTriangleArray& t = p->data.trianglearray;
        const int capacity = m_capacity[size_t(change.triangleArray)];
        p->count += 1;
        for (const PMeshTriangle& tri : change.triangles) {
            t.numindices += 3;
            if (!(tri.position >= 0))
                NQAssertFail("index>=0", kSource, __LINE__);
            if (!(tri.position + 2 < t.numindices))
                NQAssertFail("(index+2)<prim->data.trianglearray.numindices", kSource, __LINE__);
            if (!(tri.position + 2 < capacity))
                NQAssertFail("(index+2)<capacity", kSource, __LINE__);
            t.index[tri.position] = uint16_t(tri.a);
            t.index[tri.position + 1] = uint16_t(tri.b);
            t.index[tri.position + 2] = uint16_t(tri.c);
        }
        for (const PMeshFix& fix : change.fixes) {
            if (!(fix.position >= 0))
                NQAssertFail("index>=0", kSource, __LINE__);
            if (!(fix.position < t.numindices))
                NQAssertFail("index<prim->data.trianglearray.numindices", kSource, __LINE__);
            t.index[fix.position] = uint16_t(change.splitVertex);
        }
    }
}

namespace {

void MoveTo(NQPMesh* mesh, int target)
{
    while (mesh->m_level < target) {
        mesh->Collapse();
        ++mesh->m_level;
    }
    while (mesh->m_level > target) {
        --mesh->m_level;
        mesh->Split();
    }
}

} // namespace

void NQPMesh::SelectLevel(float x)
{
    const int n = LevelCount();
    if (n == 0)
        return;
    const int current = m_level;
    const int d = current < n ? current : n - 1;
    auto threshold = [this](int i) { return (*m_levels)[i]->threshold; };
    int target;
    if (threshold(d) > x) {
        if (d == 0)
            return;
        target = -1;
        for (int i = d; i >= 0; --i)
            if (threshold(i) <= x) {
                target = i;
                break;
            }
    } else {
        if (d == n - 1)
            return;
        target = n;
        for (int i = d; i < n; ++i)
            if (!(x > threshold(i))) {
                target = i;
                break;
            }
    }
    if (std::abs(target - current) < 2)
        return;
    int t = std::max(target, 0);
    if (t == current || m_primitives.num == 0)
        return;
    MoveTo(this, std::min(t, n));
}

int NQPMesh::SetLevel(int level)
{
    const int previous = m_level;
    int t = std::max(level, 0);
    if (t != previous && m_primitives.num != 0)
        MoveTo(this, std::min(t, LevelCount()));
    return previous;
}

bool NQPMesh::CheckLevels(std::string* why) const
{
    const int n = LevelCount();
    std::vector<int> numindices, counts;
    for (const NQPrimitive* p : m_primitives) {
        numindices.push_back(p->data.trianglearray.numindices);
        counts.push_back(p->count);
    }
    auto fail = [why](const char* reason, int level) {
        if (why)
            *why = std::string(reason) + " in level " + std::to_string(level);
        return false;
    };
    // Collapse from level 0 to n; a split of level i returns exactly to the
    // state before its collapse, so checking the written positions against
    // that state covers both directions.
    for (int i = 0; i < n; ++i) {
        for (const PMeshChange& c : (*m_levels)[i]->changes) {
            if (c.triangleArray < 0 || c.triangleArray >= m_primitives.num)
                return fail("a change names a missing triangle array", i);
            const size_t a = size_t(c.triangleArray);
            const int before = numindices[a];
            const int writable = std::min(before, m_capacity[a]);
            for (const PMeshFix& f : c.fixes)
                if (f.position < 0 || f.position >= writable)
                    return fail("an index fix is out of range", i);
            const int after = before - 3 * int(c.triangles.size());
            if (after < 0)
                return fail("a level removes more indices than there are", i);
            for (const PMeshTriangle& t : c.triangles)
                if (t.position < after || t.position + 2 >= writable)
                    return fail("a new triangle lies outside the index array", i);
            if (counts[a] <= 0)
                return fail("a level removes more vertices than there are", i);
            numindices[a] = after;
            counts[a] -= 1;
        }
    }
    // Every vertex a level writes must exist in the shared arrays.
    for (int i = 0; i < n; ++i) {
        for (const PMeshChange& c : (*m_levels)[i]->changes) {
            const int vertices = m_primitives[c.triangleArray]->count;
            auto inside = [vertices](int v) { return v >= 0 && v < vertices && v < 65536; };
            if (!inside(c.splitVertex))
                return fail("a split vertex lies past the vertices", i);
            for (const PMeshFix& f : c.fixes)
                if (!inside(f.vertex))
                    return fail("an index fix names a vertex past the vertices", i);
            for (const PMeshTriangle& t : c.triangles)
                if (!inside(t.a) || !inside(t.b) || !inside(t.c))
                    return fail("a new triangle names a vertex past the vertices", i);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Variants and the plain copy

NQMesh* NQPMesh::Derive(const char* spec)
{
    NQMaterialSpec parsed = ParseMaterialSpec(spec);
    ++m_refcount;
    m_source = this;
    NQSupervisor* sv = CurrentSupervisor();
    auto replace = [sv](NQOPrimitive* binding, FXMaterial* d) {
        ReleaseFXReference(binding);
        binding->fxmaterial = d;
        binding->primitive->material = Seams()->FXEngineMaterial(d);
        if (sv)
            sv->AddMaterialRef(binding->primitive->material);
    };
    for (int second = 0; second < 2; ++second) {
        for (NQOPrimitive* binding : second ? m_second : m_opaque) {
            FXMaterial* fx = binding->fxmaterial;
            const char* fxName = fx ? Seams()->FXMaterialName(fx) : nullptr;
            if (!fxName)
                continue;
            std::string name = std::string(fxName) + "_" + parsed.suffix;
            if (!second) {
                NQMaterial* m = Seams()->FXEngineMaterial(fx);
                if (!m || m->illumination != 0 || !m->fragmentprogram)
                    continue;
                DefineMaterialVariant(fxName, name, parsed);
            }
            if (FXMaterial* d = Seams()->FXGetMaterial(name.c_str()))
                replace(binding, d);
        }
    }
    for (int i = 0; i < m_materials.num && i < m_primitives.num; ++i)
        m_materials[i] = m_primitives[i]->material;
    return this;
}

namespace {

// The plain copy of one binding's primitive at the current detail: the
// vertex arrays and the material move over, the index array is copied.
void AddStaticCopy(NQMesh* target, NQPrimitive* source, FXMaterial* fx)
{
    auto* p = static_cast<NQPrimitive*>(NQMalloc(sizeof(NQPrimitive)));
    memset(p, 0, sizeof *p);
    p->kind = source->kind;
    p->count = source->count;
    NQTriangleArray& from = source->data.trianglearray;
    NQTriangleArray& to = p->data.trianglearray;
    to.vertex = from.vertex;
    to.texcoord = from.texcoord;
    to.normal = from.normal;
    from.vertex = from.texcoord = from.normal = nullptr;
    to.numindices = from.numindices;
    to.index = CopyIndices(from);
    if (!fx) {
        p->material = source->material;
        source->material = nullptr;
    }
    target->AddPrimitive(p, nullptr, nullptr, nullptr, fx);
}

} // namespace

NQMesh* NQPMesh::MakeStaticMesh(float x)
{
    SelectLevel(x);
    auto* mesh = new NQMesh;
    mesh->m_radius = m_radius;
    mesh->m_radiussquared = m_radiussquared;
    mesh->m_hierarchy = std::move(m_hierarchy);
    m_hierarchy.clear();
    for (NQOPrimitive* binding : m_opaque)
        if (binding->primitive && binding->primitive->Kind() == NQPRIM_TRIANGLES)
            AddStaticCopy(mesh, binding->primitive, binding->fxmaterial);
    for (NQOPrimitive* binding : m_second) {
        NQPrimitive* root = binding->BufferSource()->primitive;
        if (root && root->Kind() == NQPRIM_TRIANGLES)
            AddStaticCopy(mesh, root, binding->fxmaterial);
    }
    return mesh;
}
