// Range queries of the object octree: every filed object near a sphere, or
// near a segment with a radius (a capsule). A query walks only the cells its
// volume may reach; the query stamp makes an entry filed in several visited
// cells count once.
#include "quorvath2/oe/collisiongeom.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/octree.h"
#include "quorvath2/oe/overlap.h"

// Answers sphere and capsule range queries by descending the octree from the root, taking a cell's
// own entries before recursing into each existing child the query volume may reach. QueryState
// carries one query's filters, radius, shape, output and running count through the recursion. Each
// public query holds the mutex, advances the shared stamp and appends to the caller's vector
// without clearing it. Capsule queries leave centre holding the start point, and sphere queries
// leave segment empty.
struct Octree::QueryState {
    std::vector<OctreeEntry*>& out;
    int genericFilter;
    int classFilter;
    float radius;
    bool capsule;           // false: sphere about centre
    GVector centre;
    CapsuleQuery segment;
    int count;
};

namespace {

bool PassesFilters(const Object* o, int genericFilter, int classFilter)
{
    // -1 disables the generic filter. Otherwise its low bits must equal the category, and a set
    // bit 0x8000 also demands that bit in the type: 0x8003 takes category 3 objects whose type has
    // 0x8000 set.
    if (genericFilter != -1) {
        if (o->category != (genericFilter & ~0x8000))
            return false;
        if ((genericFilter & 0x8000) && !(o->type & 0x8000))
            return false;
    }
    return classFilter == -1 || o->collision_class == classFilter;
}

}  // namespace

// Tests the entries of one cell, front to back; each is looked at once per query.
int Octree::TakeEntries(QueryState& q, OctreeCell* cell)
{
    int taken = 0;
    for (OctreeLink* link = cell->objects; link; link = link->next) {
        OctreeEntry* entry = link->entry;
        if (entry->queryStamp == stamp)
            continue;
        // The stamp is set before the filters, so an entry rejected here is not tested again in
        // another cell of the same query.
        entry->queryStamp = stamp;
        const Object* o = entry->owner;
        if (!PassesFilters(o, q.genericFilter, q.classFilter))
            continue;
        // Comparing squared distances avoids a square root; the object's shape radius widens the
        // reach.
        const float reach = q.radius + o->shape.radius;
        const float distanceSq =
            q.capsule ? PointSegmentDistanceSq(o->position, q.segment.start, q.segment.end)
                      : LengthSquared(q.centre - o->position);
        if (distanceSq > reach * reach)
            continue;
        q.out.push_back(entry);
        taken += 1;
    }
    return taken;
}

void Octree::VisitSphere(QueryState& q, OctreeCell* cell, const GVector& min, float edge)
{
    q.count += TakeEntries(q, cell);
    const float half = edge / 2.0f;
    for (int i = 0; i < 8; ++i) {
        OctreeCell* child = cell->children[i];
        if (!child)
            continue;
        // Bits 0, 1 and 2 of the child index pick the upper half along x, y and z: child 5 starts
        // half an edge up in x and z.
        const GVector childMin =
            min + GVector{(i & 1) ? half : 0.0f, (i & 2) ? half : 0.0f, (i & 4) ? half : 0.0f};
        const AABBQuery box{childMin, childMin + GVector{half, half, half}};
        if (SphereOverlapsAABB(q.centre, q.radius, box))
            VisitSphere(q, child, childMin, half);
    }
}

void Octree::VisitCylinder(QueryState& q, OctreeCell* cell, const GVector& centre, float halfSize)
{
    q.count += TakeEntries(q, cell);
    const float h = halfSize / 2.0f;
    for (int i = 0; i < 8; ++i) {
        OctreeCell* child = cell->children[i];
        if (!child)
            continue;
        // Child centres sit a quarter of the parent edge from its centre: a parent centred at
        // (8,8,8) with half size 8 has child 1 at (12,4,4), half size 4.
        const CubeQuery cube{
            centre + GVector{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h}, h};
        if (CapsuleOverlapsCube(q.segment, cube))
            VisitCylinder(q, child, cube.centre, h);
    }
}

int Octree::QuerySphere(std::vector<OctreeEntry*>& out, const GVector& centre, int genericFilter,
                        int classFilter, float radius)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A new stamp makes every mark left by earlier queries stale.
    stamp += 1;
    QueryState q{out, genericFilter, classFilter, radius, false, centre, {}, 0};
    const GVector min{origin, origin, origin};
    const AABBQuery box{min, min + GVector{rootEdge, rootEdge, rootEdge}};
    if (SphereOverlapsAABB(centre, radius, box))
        VisitSphere(q, root, min, rootEdge);
    return q.count;
}

int Octree::QueryCylinder(std::vector<OctreeEntry*>& out, const GVector& start, const GVector& end,
                          int genericFilter, int classFilter, float radius)
{
    std::lock_guard<std::mutex> lock(mutex);
    stamp += 1;
    QueryState q{out, genericFilter, classFilter, radius, true, start,
                 MakeCapsuleQuery(start, end, radius), 0};
    const float half = rootEdge / 2.0f;
    const CubeQuery cube{GVector{origin + half, origin + half, origin + half}, half};
    if (CapsuleOverlapsCube(q.segment, cube))
        VisitCylinder(q, root, cube.centre, half);
    return q.count;
}
