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
#include "nq/supervisor/supervisorhooks.h"

namespace {

// Source name passed to NQAssertFail by every failed check in Collapse and Split.
constexpr const char* kSource = "nq/supervisor/nqpmesh";

NQSupervisorHooks* Hooks()
{
    return GetSupervisorHooks();
}

// Returns null when there is no array or the live count is not positive. Otherwise it returns a
// new NQMalloc block holding exactly numindices entries. The copy is therefore sized to the
// source's live count at the moment of the call, not to any larger capacity.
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
    // The record is zeroed first, so any kind other than an indexed triangle list comes out with
    // every data pointer null. For triangle lists the vertex, texcoord and normal pointers are
    // shared with the source, and only the index array is new.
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
    // m is null when the binding has no primitive. A reference is given back only when the binding
    // has an effects material, its engine material is named, and a supervisor is current.
    NQMaterial* m = binding->primitive ? binding->primitive->material : nullptr;
    NQSupervisor* sv = CurrentSupervisor();
    if (binding->fxmaterial && m && m->name && sv)
        sv->ReleaseMaterial(m);
}

} // namespace

// ---------------------------------------------------------------------------
// Tables

namespace {

// values[i] = 10^(8 * (19 - i) / 19). Entry 0 is 1e8, entry 19 is 1, and each step divides by
// 10^(8/19), about 2.63.
struct SceneFactorTable {
    float values[20];
    SceneFactorTable()
    {
        for (int i = 0; i < 20; ++i)
            values[i] = std::pow(10.0f, 8.0f * float(19 - i) / 19.0f);
    }
};
const SceneFactorTable g_sceneFactor;

// Entry i is (19 - i) * 3 / 19. It falls linearly from 3 at index 0 to 0 at index 19; for example,
// index 13 gives 6 * 3 / 19, about 0.947.
constexpr float kDistanceExponent[20] = {
    19 * (3.0f / 19), 18 * (3.0f / 19), 17 * (3.0f / 19), 16 * (3.0f / 19), 15 * (3.0f / 19),
    14 * (3.0f / 19), 13 * (3.0f / 19), 12 * (3.0f / 19), 11 * (3.0f / 19), 10 * (3.0f / 19),
    9 * (3.0f / 19),  8 * (3.0f / 19),  7 * (3.0f / 19),  6 * (3.0f / 19),  5 * (3.0f / 19),
    4 * (3.0f / 19),  3 * (3.0f / 19),  2 * (3.0f / 19),  1 * (3.0f / 19),  0,
};

} // namespace

// The index is clamped to 0..19, so a detail plus client index that falls out of range reads an
// end entry. For example, -5 reads 1e8 and 25 reads 1.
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
    // The flag that nqpmeshobject's Progressive tests before casting a mesh to NQPMesh.
    m_progressive = 1;
}

NQPMesh::~NQPMesh()
{
    // An instance owns only its index copies and primitive records. The vertex arrays and the
    // level list belong to the loaded mesh and are left alone.
    if (m_instance) {
        for (std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second}) {
            for (NQOPrimitive* binding : *list) {
                ReleaseFXReference(binding);
                if (binding->primitive) {
                    // Only the index array and the record are freed here, because the vertex
                    // pointers were shared by InstancePrimitive.
                    NQFree(binding->primitive->data.trianglearray.index);
                    NQFree(binding->primitive);
                }
                delete binding;
            }
            list->clear();
        }
        m_hierarchy.clear();
    } else {
        // Only the loaded mesh deletes the level records and the list that instances share.
        for (PMeshLevel* level : *m_levels)
            delete level;
        delete m_levels;
        // The list's references, one per material name of the file.
        if (NQSupervisor* sv = CurrentSupervisor())
            for (NQMaterial* m : m_materials)
                sv->ReleaseMaterial(m);
    }
    // With the list pointer null, LevelCount reports 0 for whatever runs afterwards.
    m_levels = nullptr;
    m_materials.Clear();
    m_primitives.Clear();
}

NQMesh* NQPMesh::Instance()
{
    auto* copy = new NQPMesh;
    // The constructor's own empty list is deleted before the shared one is adopted; otherwise that
    // list would never be freed.
    delete copy->m_levels;
    copy->m_levels = m_levels;
    // Marks the copy so that its destructor takes the instance path and never deletes the shared
    // levels.
    copy->m_instance = 1;
    copy->m_radius = m_radius;
    copy->m_radiussquared = m_radiussquared;
    copy->m_hierarchy = m_hierarchy;
    copy->m_materials = m_materials;
    for (const std::vector<NQOPrimitive*>* list : {&m_opaque, &m_second}) {
        for (const NQOPrimitive* binding : *list) {
            // A variant binding is instanced from the primitive whose buffers it draws, not from
            // its own record.
            const NQOPrimitive* root = binding->BufferSource();
            NQPrimitive* p = InstancePrimitive(root->primitive);
            copy->AddPrimitive(p, nullptr, nullptr, root, binding->fxmaterial);
        }
    }
    // The copy's capacities are the index counts copied above, so they equal the source's live
    // counts at the time Instance runs.
    copy->BindPrimitives();
    return copy;
}

// For each material in list order, the first binding in m_opaque and the first in m_second whose
// primitive uses that material are each appended. A material with no such binding adds nothing, so
// later entries move down one place. m_capacity gets the live index count at this moment, or 0
// without an array; Split checks its writes against this value.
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
                    // The break ends the scan of the current list only, so one material can add an
                    // entry from each of the two lists.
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
    // Applies record m_level, the one leaving the current level. Fixes redirect positions to
    // surviving vertices, then the live count drops by three per removed triangle. For example,
    // 300 indices with two removed triangles become 294. Entries past the live count stay in the
    // array for Split to restore.
    const PMeshLevel* level = (*m_levels)[m_level];
    for (const PMeshChange& change : level->changes) {
        NQPrimitive* p = m_primitives[change.triangleArray];
        NQTriangleArray& t = p->data.trianglearray;
        p->count -= 1;
        for (const PMeshFix& fix : change.fixes) {
            // Fix positions are checked against the live count before it shrinks.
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
    // Called after the caller has decremented m_level, so this reads the record that leads from
    // the new, finer level to the coarser one. It undoes that record: triangles are written back
    // first, then the fixes point at splitVertex.
    const PMeshLevel* level = (*m_levels)[m_level];
    for (const PMeshChange& change : level->changes) {
        NQPrimitive* p = m_primitives[change.triangleArray];
        NQTriangleArray& t = p->data.trianglearray;
        // The capacity comes from binding time; a triangle reaching it would write past the index
        // array.
        const int capacity = m_capacity[size_t(change.triangleArray)];
        p->count += 1;
        for (const PMeshTriangle& tri : change.triangles) {
            // The live count grows before the bounds check, so a triangle re-added at the new end
            // passes. For example, going from 294 to 297, a triangle at 294 needs 296 < 297.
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

// Increments after Collapse and decrements before Split, so both read the record between the two
// levels. For example, moving from 2 to 5 collapses records 2, 3 and 4; moving from 5 to 2 splits
// records 4, 3 and 2.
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
    // Worked example: thresholds 0.1, 0.5, 1, 2, 4 (n 5), level 0, x 2.5. The walk goes up from 0
    // and stops at i 4, because 2.5 > 4 is false. The distance is 4 levels, so the mesh moves to
    // level 4. From level 3 with x 1.5, the walk goes down to 2, and a distance of 1 leaves the
    // level unchanged.
    const int n = LevelCount();
    if (n == 0)
        return;
    const int current = m_level;
    // m_level can equal n once every record has collapsed, and there is no record n to read.
    const int d = current < n ? current : n - 1;
    auto threshold = [this](int i) { return (*m_levels)[i]->threshold; };
    int target;
    if (threshold(d) > x) {
        if (d == 0)
            return;
        // -1 means no threshold is at or below x; std::max below turns it into level 0.
        target = -1;
        for (int i = d; i >= 0; --i)
            if (threshold(i) <= x) {
                target = i;
                break;
            }
    } else {
        // From d == n - 1 no upward move is made. Target n is reached only from levels where a
        // walk runs past every threshold.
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
    // With no bound primitives, no move is made, since Collapse and Split index m_primitives.
    if (t == current || m_primitives.num == 0)
        return;
    MoveTo(this, std::min(t, n));
}

// There is no hysteresis here: any change of at least one level moves. The result is the level
// before the call even when nothing moves. For example, SetLevel(-3) goes to 0 and SetLevel(99)
// goes to n.
int NQPMesh::SetLevel(int level)
{
    const int previous = m_level;
    int t = std::max(level, 0);
    if (t != previous && m_primitives.num != 0)
        MoveTo(this, std::min(t, LevelCount()));
    return previous;
}

namespace {

// One bound primitive's index state, copied from the mesh and moved through
// the levels by the steps of Collapse and Split, with every write checked
// where those assert. `uses` counts the live positions naming each vertex,
// so `over` (live positions naming a vertex at or past the live count)
// follows every step in constant time.
struct IndexState {
    std::vector<uint16_t> index;  // the bound array: its capacity
    // This may exceed Capacity; Writable clamps it where positions are read.
    int numindices = 0;
    int count = 0;
    // Indexed by vertex value and sized to cover both the live count and the largest value in the
    // array, at most 65536 entries, since the values are 16-bit.
    std::vector<int> uses;
    int over = 0;

    // The whole bound array (its capacity) is copied, not only the live part, so that later splits
    // see the entries a collapse left behind. Only live positions are counted. For example, with
    // count 10 and a live index 12, uses has 13 entries and over starts at 1.
    explicit IndexState(const NQPrimitive* p, int capacity)
    {
        const NQTriangleArray& t = p->data.trianglearray;
        if (t.index && capacity > 0)
            index.assign(t.index, t.index + capacity);
        numindices = t.numindices;
        count = p->count;
        int largest = 0;
        for (uint16_t v : index)
            largest = std::max(largest, int(v));
        uses.assign(size_t(std::clamp(std::max(count, largest + 1), 1, 65536)), 0);
        for (int pos = 0; pos < Writable(); ++pos)
            Track(index[size_t(pos)], 1);
    }
    int Capacity() const { return int(index.size()); }
    // Positions that are live and backed by the array.
    int Writable() const { return std::clamp(numindices, 0, Capacity()); }
    // Live means below the current count (and representable in 16 bits).
    bool Names(int v) const { return v >= 0 && v < count && v < 65536; }
    // A value too large for uses still moves over, so no live out-of-range index goes unnoticed.
    void Track(uint16_t v, int delta)
    {
        if (size_t(v) < uses.size())
            uses[v] += delta;
        if (v >= count)
            over += delta;
    }
    // For example, when the count drops from 10 to 9, every live position naming vertex 9 joins
    // over; raising the count back removes them again.
    void SetCount(int n)
    {
        for (int v = n; v < count; ++v)  // vertices that leave
            if (size_t(v) < uses.size())
                over += uses[size_t(v)];
        for (int v = count; v < n; ++v)  // vertices that come back
            if (size_t(v) < uses.size())
                over -= uses[size_t(v)];
        count = n;
    }
    // Only positions between the old and new counts that lie inside the array change their
    // tracking. For example, shrinking 300 to 294 untracks positions 294 to 299.
    void Resize(int n)
    {
        for (int pos = std::min(n, numindices); pos < std::max(n, numindices); ++pos)
            if (pos >= 0 && pos < Capacity())
                Track(index[size_t(pos)], n > numindices ? 1 : -1);
        numindices = n;
    }
    // Callers check the position against Writable first; this does no bounds check of its own.
    void Write(int pos, int v)
    {
        Track(index[size_t(pos)], -1);
        index[size_t(pos)] = uint16_t(v);
        Track(index[size_t(pos)], 1);
    }
};

// Collapse of one change on its primitive's state; a reason when a step
// would leave the array or name a vertex that is not live.
const char* SimulateCollapse(IndexState& s, const PMeshChange& c)
{
    // Follows Collapse's order: count, then fixes, then shrink. Where Collapse asserts, this
    // returns a message, and it also requires each fix to name a vertex that is still live after
    // the count drops.
    if (s.count <= 0)
        return "a level removes more vertices than there are";
    s.SetCount(s.count - 1);
    for (const PMeshFix& f : c.fixes) {
        if (f.position < 0 || f.position >= s.Writable())
            return "an index fix is out of range";
        if (!s.Names(f.vertex))
            return "an index fix names a vertex past the live vertices";
        s.Write(f.position, f.vertex);
    }
    const int removed = 3 * int(c.triangles.size());
    if (removed > s.numindices)
        return "a level removes more indices than there are";
    s.Resize(s.numindices - removed);
    return nullptr;
}

const char* SimulateSplit(IndexState& s, const PMeshChange& c)
{
    s.SetCount(s.count + 1);
    for (const PMeshTriangle& t : c.triangles) {
        s.Resize(s.numindices + 3);
        // Writable is taken after growing, so position + 2 must lie below both the live count and
        // the capacity, matching Split's two asserts.
        if (t.position < 0 || t.position + 2 >= s.Writable())
            return "a new triangle lies outside the index array";
        if (!s.Names(t.a) || !s.Names(t.b) || !s.Names(t.c))
            return "a new triangle names a vertex past the live vertices";
        s.Write(t.position, t.a);
        s.Write(t.position + 1, t.b);
        s.Write(t.position + 2, t.c);
    }
    for (const PMeshFix& f : c.fixes) {
        if (f.position < 0 || f.position >= s.Writable())
            return "an index fix is out of range";
        // This is checked once per fix, so a change with no fixes never has its splitVertex
        // checked.
        if (!s.Names(c.splitVertex))
            return "a split vertex lies past the live vertices";
        s.Write(f.position, c.splitVertex);
    }
    return nullptr;
}

// What a level's collapse and split may change: the numbers of the
// primitives they touch and the values at every position they write.
class LevelSnapshot {
public:
    // Taken before the collapse: for each change it records the primitive's live count and vertex
    // count, and the value at every position a fix or triangle writes. Positions outside the array
    // are skipped, since the simulation rejects them anyway.
    LevelSnapshot(const PMeshLevel& level, const std::vector<IndexState>& states)
    {
        for (const PMeshChange& c : level.changes) {
            const IndexState& s = states[size_t(c.triangleArray)];
            numbers_.push_back({c.triangleArray, s.numindices, s.count});
            auto keep = [&](int pos) {
                if (pos >= 0 && pos < s.Capacity())
                    values_.push_back({c.triangleArray, pos, s.index[size_t(pos)]});
            };
            for (const PMeshFix& f : c.fixes)
                keep(f.position);
            for (const PMeshTriangle& t : c.triangles)
                for (int k = 0; k < 3; ++k)
                    keep(t.position + k);
        }
    }
    bool Matches(const std::vector<IndexState>& states) const
    {
        for (const Numbers& n : numbers_) {
            const IndexState& s = states[size_t(n.primitive)];
            if (s.numindices != n.numindices || s.count != n.count)
                return false;
        }
        for (const Value& v : values_)
            if (states[size_t(v.primitive)].index[size_t(v.position)] != v.value)
                return false;
        return true;
    }

private:
    struct Numbers {
        int primitive, numindices, count;
    };
    struct Value {
        int primitive, position;
        uint16_t value;
    };
    std::vector<Numbers> numbers_;
    std::vector<Value> values_;
};

} // namespace

bool NQPMesh::CheckLevels(std::string* why) const
{
    // A level of -1 leaves the message without a level suffix.
    auto fail = [why](const std::string& reason, int level) {
        if (why)
            *why = level < 0 ? reason : reason + " in level " + std::to_string(level);
        return false;
    };
    std::vector<IndexState> states;
    for (int i = 0; i < m_primitives.num; ++i) {
        const NQPrimitive* p = m_primitives[i];
        // One primitive listed twice would get two independent states here, while every change
        // really edits a single array.
        for (int j = 0; j < i; ++j)
            if (m_primitives[j] == p)
                return fail("two entries of its material list name one material", -1);
        if (p->Kind() != NQPRIM_TRIANGLES)
            return fail("a primitive of its material list is not an indexed triangle list", -1);
        states.emplace_back(p, m_capacity[size_t(i)]);
        if (states.back().over != 0)
            return fail("an index names a vertex past the vertices", 0);
    }
    // Collapse level by level from the current state. Each level's split
    // must give back exactly the state before its collapse, so every level
    // has one state however it is reached, and checking the live indices
    // after each collapse covers every level in both directions.
    const int n = LevelCount();
    for (int i = 0; i < n; ++i) {
        const PMeshLevel& level = *(*m_levels)[i];
        // Entries are range-checked before any states[] lookup.
        for (const PMeshChange& c : level.changes)
            if (c.triangleArray < 0 || c.triangleArray >= m_primitives.num)
                return fail("a change names a missing triangle array", i);
        const LevelSnapshot before(level, states);
        auto collapse = [&]() -> const char* {
            for (const PMeshChange& c : level.changes)
                if (const char* problem = SimulateCollapse(states[size_t(c.triangleArray)], c))
                    return problem;
            return nullptr;
        };
        if (const char* problem = collapse())
            return fail(problem, i);
        // Only touched primitives can have changed; the others were checked when their state was
        // built.
        for (const PMeshChange& c : level.changes)
            if (states[size_t(c.triangleArray)].over != 0)
                return fail("an index left live names a vertex past the live vertices", i);
        for (const PMeshChange& c : level.changes)
            if (const char* problem = SimulateSplit(states[size_t(c.triangleArray)], c))
                return fail(problem, i);
        if (!before.Matches(states))
            return fail("splitting does not give back the indices its collapse changed", i);
        // Collapsing again moves every state to level i + 1, the start for the next record. It
        // reapplies to states that Matches has just shown equal the pre-collapse ones.
        if (const char* problem = collapse())
            return fail(problem, i);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Variants and the plain copy

NQMesh* NQPMesh::Derive(const char* spec)
{
    // Works in place and returns this mesh with one more reference. Opaque bindings define the
    // variant themselves, but only when their engine material exists, has illumination 0 and has a
    // fragment program. Bindings in m_second only look up a variant by name, so they pick up one
    // defined in the opaque pass or earlier.
    NQMaterialSpec parsed = ParseMaterialSpec(spec);
    ++m_refcount;
    m_source = this;
    NQSupervisor* sv = CurrentSupervisor();
    auto replace = [sv](NQOPrimitive* binding, FXMaterial* d) {
        // The old reference is released before fxmaterial changes, because ReleaseFXReference
        // tests the binding's current effects material.
        ReleaseFXReference(binding);
        binding->fxmaterial = d;
        binding->primitive->material = Hooks()->FXEngineMaterial(d);
        if (sv)
            sv->AddMaterialRef(binding->primitive->material);
    };
    for (int second = 0; second < 2; ++second) {
        for (NQOPrimitive* binding : second ? m_second : m_opaque) {
            FXMaterial* fx = binding->fxmaterial;
            const char* fxName = fx ? Hooks()->FXMaterialName(fx) : nullptr;
            if (!fxName)
                continue;
            // For example, effects material "rock" with suffix "wet" gives "rock_wet".
            std::string name = std::string(fxName) + "_" + parsed.suffix;
            if (!second) {
                NQMaterial* m = Hooks()->FXEngineMaterial(fx);
                if (!m || m->illumination != 0 || !m->fragmentprogram)
                    continue;
                DefineMaterialVariant(fxName, name, parsed);
            }
            if (FXMaterial* d = Hooks()->FXGetMaterial(name.c_str()))
                replace(binding, d);
        }
    }
    // Entry i is replaced from primitives entry i, relying on BindPrimitives' material order and
    // stopping at the shorter list.
    for (int i = 0; i < m_materials.num && i < m_primitives.num; ++i)
        m_materials[i] = m_primitives[i]->material;
    return this;
}

namespace {

// The plain copy of one binding's primitive at the current detail: the
// vertex arrays and the material move over, the index array is copied.
void AddStaticCopy(NQMesh* target, NQPrimitive* source, FXMaterial* fx)
{
    // The vertex arrays move and the source's pointers are nulled, so only the new record holds
    // them. The index array is copied at the current live count. The material moves only when
    // there is no effects material; otherwise the new record's material stays null and fx is
    // passed to AddPrimitive.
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
    // SelectLevel keeps its hysteresis, so the copy can sit one level away from what x alone would
    // choose. For example, at level 3 with a target of 2, the mesh stays at 3.
    SelectLevel(x);
    auto* mesh = new NQMesh;
    mesh->m_radius = m_radius;
    mesh->m_radiussquared = m_radiussquared;
    mesh->m_hierarchy = std::move(m_hierarchy);
    m_hierarchy.clear();
    for (NQOPrimitive* binding : m_opaque)
        if (binding->primitive && binding->primitive->Kind() == NQPRIM_TRIANGLES)
            AddStaticCopy(mesh, binding->primitive, binding->fxmaterial);
    // Each binding in m_second copies the primitive whose buffers it draws, not its own record.
    for (NQOPrimitive* binding : m_second) {
        NQPrimitive* root = binding->BufferSource()->primitive;
        if (root && root->Kind() == NQPRIM_TRIANGLES)
            AddStaticCopy(mesh, root, binding->fxmaterial);
    }
    return mesh;
}
