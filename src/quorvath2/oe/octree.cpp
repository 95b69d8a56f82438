// The object engine's octree and its potentially-colliding set.
//
//   origin                                  origin + rootEdge
//   +-------------------+-------------------+   root cube (grows, never shrinks)
//   | child 0 (lo x)    | child 1 (hi x)    |   child index: bit 0 = upper x,
//   |   +----+----+     |                   |                bit 1 = upper y,
//   |   |    |    | ... |                   |                bit 2 = upper z
//   |   +----+----+     |                   |
//   +-------------------+-------------------+
//
// An entry is filed at one level, chosen from its box edge plus a margin for
// its speed, in the eight cells holding the corners of a cube of the chosen
// cell edge starting at its box's minimum corner (a 2 x 2 x 2 block). On the
// way down each corner pairs the entry with the entries of every cell it
// passes, and at the bottom with the whole subtree below its cell. A cell
// pairs at most once per insertion (cell stamp).
//
//   pairs: (first, second) ordered by first key, then second key, where keys
//          order by object id, then node id (the set itself: octreepairs.cpp)
#include "quorvath2/oe/octree.h"

#include "nq/kernel/fsa.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/oe/categories.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/object.h"

#include <atomic>
#include <cmath>

namespace {

// Cells share their pool with the render octree's cells (same block size).
using CellAlloc = FSA_Alloc<104, 39>;
using LinkAlloc = FSA_Alloc<sizeof(OctreeLink), 168>;
static_assert(sizeof(OctreeCell) <= 104, "a cell must fit its pool block");

constexpr float kMaxCoordinate = 10000000.0f;
constexpr double kCellScale = 536870912.0;  // 2^29
constexpr uint32_t kMaxCellIndex = 0x1FFFFFFF;
constexpr int kShapeKindLine = 2;

const char* UnknownTypeName(uint32_t) { return "unknown"; }
std::atomic<Octree::TypeNameFunc> typeNameFunc{UnknownTypeName};

OctreeCell* NewCell(OctreeCell* parent)
{
    OctreeCell* cell = static_cast<OctreeCell*>(CellAlloc::Alloc());
    for (OctreeCell*& child : cell->children)
        child = nullptr;
    cell->parent = parent;
    cell->objects = nullptr;
    cell->objectCount = 0;
    cell->childCount = 0;
    cell->stamp = 0;
    return cell;
}

bool BeyondLimit(const GVector& p)
{
    return std::fabs(p.x) > kMaxCoordinate || std::fabs(p.y) > kMaxCoordinate ||
           std::fabs(p.z) > kMaxCoordinate;
}

// Position of a coordinate in the root cube in units of 2^-29 of its edge,
// clamped to the cube (a NaN or a point below the cube counts as 0).
uint32_t CellIndex(float coordinate, float origin, float edge)
{
    float fraction = (coordinate - origin) / edge;
    double scaled = static_cast<double>(fraction) * kCellScale;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= static_cast<double>(kMaxCellIndex))
        return kMaxCellIndex;
    return static_cast<uint32_t>(scaled);
}

bool SameFamily(const Object* a, const Object* b)
{
    if (b == a->parent || a == b->parent)
        return true;
    return a->parent != nullptr && a->parent == b->parent;
}
}  // namespace

OctreeEntry::OctreeEntry(Object* ownerObject)
    : owner(ownerObject), boxEdge(0.0f), cellOrigin{0.0f, 0.0f, 0.0f}, cellEdge(0.0f), order(0),
      leads(nullptr), follows(nullptr), leadCount(0), followCount(0), walkSlot(kNoSlot),
      leadsUnsorted(false), queryStamp(0), cells{}, links{}
{
}

void Octree::SetTypeNameFunc(TypeNameFunc func)
{
    typeNameFunc.store(func ? func : UnknownTypeName);
}

Octree::Octree()
    : root(NewCell(nullptr)), rootEdge(62.625f), origin(0.0f), minCellEdge(7.7f), stamp(0)
{
}

Octree::~Octree()
{
    FreeCells(root);
    FreeLinks(root);
    CellAlloc::Free(root);
}

// Returns the cell's list nodes to the pool. Entries still filed are left
// unfiled, so that no object keeps pointers into freed cells.
void Octree::FreeLinks(OctreeCell* cell)
{
    for (OctreeLink* link = cell->objects; link;) {
        OctreeLink* next = link->next;
        OctreeEntry* entry = link->entry;
        for (int k = 0; k < 8; ++k) {
            entry->cells[k] = nullptr;
            entry->links[k] = nullptr;
        }
        LinkAlloc::Free(link);
        link = next;
    }
    cell->objects = nullptr;
    cell->objectCount = 0;
}

// Frees every cell below `cell` with the list nodes they hold.
void Octree::FreeCells(OctreeCell* cell)
{
    for (OctreeCell*& child : cell->children) {
        if (!child)
            continue;
        FreeCells(child);
        FreeLinks(child);
        CellAlloc::Free(child);
        child = nullptr;
    }
    cell->childCount = 0;
}

bool Octree::Insert(OctreeEntry* entry)
{
    return File(entry, false);
}

// Files the entry. With keepPairs (a re-filing) the entry's pairs stay while
// it pairs again, and only those the new filing does not find are taken
// out: the set ends as a removal and insertion would leave it, without
// dropping and filing again the pairs that did not change.
bool Octree::File(OctreeEntry* entry, bool keepPairs)
{
    const Object* owner = entry->owner;
    entry->boxEdge = 2.0f * owner->shape.radius;
    const float r = entry->boxEdge / 2.0f;

    std::lock_guard<std::mutex> lock(mutex);
    stamp += 1;
    const uint32_t insertStamp = stamp;

    // An entry filed already (moved before it was activated) is taken out
    // first, so no cell keeps a second link to it and no pair is kept in
    // both orders.
    if (entry->IsFiled()) {
        if (!keepPairs)
            RemovePairsOf(entry);
        for (int k = 0; k < 8; ++k)
            UnlinkCorner(entry, k);
    }

    float size = entry->boxEdge;
    if (owner->shape.kind != kShapeKindLine)
        size += 0.2f * Length(owner->velocity);

    const GVector corner0 = owner->position - GVector{r, r, r};
    if (BeyondLimit(corner0)) {
        LogPrintfLevel(GetGameLog(), 3, "octree warning: point %f,%f,%f\n", corner0.x, corner0.y,
                       corner0.z);
        RemovePairsOf(entry);
        pairs.Untrack(entry);
        return false;
    }
    // Before pairing: the pairs take the entry's key from here. Pairs kept
    // under an old key go; the others wait to be found again.
    const bool sameKey = pairs.Track(entry);
    if (keepPairs && sameKey)
        pairs.MarkUnconfirmed(entry);
    else if (keepPairs)
        RemovePairsOf(entry);

    GrowToContain(corner0);
    FileInCell(entry, 0, FindCell(corner0, true, entry, insertStamp, size));
    const float e = entry->cellEdge;
    for (int k = 1; k < 8; ++k) {
        const GVector corner =
            corner0 + GVector{(k & 1) ? e : 0.0f, (k & 2) ? e : 0.0f, (k & 4) ? e : 0.0f};
        GrowToContain(corner);
        FileInCell(entry, k, FindCell(corner, false, entry, insertStamp, size));
    }
    if (keepPairs && sameKey)
        pairChanges += pairs.RemoveUnconfirmed(entry);
    return true;
}

void Octree::FileInCell(OctreeEntry* entry, int corner, OctreeCell* cell)
{
    OctreeLink* link = static_cast<OctreeLink*>(LinkAlloc::Alloc());
    link->prev = nullptr;
    link->next = cell->objects;
    link->entry = entry;
    if (cell->objects)
        cell->objects->prev = link;
    cell->objects = link;
    cell->objectCount += 1;
    entry->cells[corner] = cell;
    entry->links[corner] = link;
}

OctreeCell* Octree::FindCell(const GVector& point, bool record, OctreeEntry* entry,
                             uint32_t insertStamp, float size)
{
    float c = rootEdge;
    const float d = origin;
    const uint32_t ix = CellIndex(point.x, d, c);
    const uint32_t iy = CellIndex(point.y, d, c);
    const uint32_t iz = CellIndex(point.z, d, c);
    int h = 29;

    OctreeCell* cell = root;
    for (;;) {
        if (cell->objects)
            PairWithCell(cell, entry, insertStamp);
        const float l = c / 2.0f;
        if (size >= l || minCellEdge >= l || h == 0)
            break;
        const int index = static_cast<int>(((ix >> (h - 1)) & 1) | (((iy >> (h - 1)) & 1) << 1) |
                                           (((iz >> (h - 1)) & 1) << 2));
        if (!cell->children[index]) {
            cell->children[index] = NewCell(cell);
            cell->childCount += 1;
        }
        cell = cell->children[index];
        h -= 1;
        c = l;
    }

    if (record) {
        entry->cellEdge = c;
        entry->cellOrigin = {static_cast<float>(ix >> h) * c + d, static_cast<float>(iy >> h) * c + d,
                             static_cast<float>(iz >> h) * c + d};
    }
    if (cell->childCount)
        PairWithSubtree(cell, entry, insertStamp);
    return cell;
}

void Octree::PairWithCell(OctreeCell* cell, OctreeEntry* entry, uint32_t insertStamp)
{
    if (cell->stamp == insertStamp)
        return;
    Object* a = entry->owner;
    for (OctreeLink* link = cell->objects; link; link = link->next) {
        OctreeEntry* other = link->entry;
        if (other == entry)
            continue;
        Object* b = other->owner;
        if (SameFamily(a, b))
            continue;
        if (CategoriesInteract(a->collision_class, b->collision_class, 1))
            AddPair(entry, other, entry);
        else if (CategoriesInteract(b->collision_class, a->collision_class, 1))
            AddPair(other, entry, entry);
    }
    cell->stamp = insertStamp;
}

void Octree::PairWithSubtree(OctreeCell* cell, OctreeEntry* entry, uint32_t insertStamp)
{
    for (OctreeCell* child : cell->children) {
        if (!child || child->stamp == insertStamp)
            continue;
        PairWithCell(child, entry, insertStamp);
        if (child->childCount)
            PairWithSubtree(child, entry, insertStamp);
    }
}

void Octree::AddPair(OctreeEntry* first, OctreeEntry* second, const OctreeEntry* filing)
{
    if (pairs.Add(first, second, filing))
        pairChanges += 1;
}

void Octree::GrowToContain(const GVector& point)
{
    if (BeyondLimit(point))
        return;
    while (origin > point.x)
        Grow(true);
    while (origin > point.y)
        Grow(true);
    while (origin > point.z)
        Grow(true);
    while (point.x > origin + rootEdge)
        Grow(false);
    while (point.y > origin + rootEdge)
        Grow(false);
    while (point.z > origin + rootEdge)
        Grow(false);
}

// Doubles the root cube downwards (the old root becomes the upper octant,
// child 7) or upwards (the old root becomes child 0). A root without
// children is only rescaled.
void Octree::Grow(bool down)
{
    if (root->childCount) {
        OctreeCell* newRoot = NewCell(nullptr);
        newRoot->children[down ? 7 : 0] = root;
        newRoot->childCount = 1;
        root->parent = newRoot;
        root = newRoot;
    }
    if (down)
        origin -= rootEdge;
    rootEdge *= 2.0f;
    LogPrintfLevel(GetGameLog(), 2, "octree::scale = %f\n", rootEdge);
}

int Octree::Remove(OctreeEntry* entry)
{
    RemovePairsOf(entry);
    std::lock_guard<std::mutex> lock(mutex);
    for (int k = 0; k < 8; ++k)
        UnlinkCorner(entry, k);
    pairs.Untrack(entry);
    return 1;
}

// Unlinks corner k of the entry from its cell and returns the cells left
// empty (no entries, no children, not the root) to the pool, upwards.
void Octree::UnlinkCorner(OctreeEntry* entry, int corner)
{
    OctreeCell* cell = entry->cells[corner];
    if (!cell)
        return;
    OctreeLink* link = entry->links[corner];
    if (link->prev)
        link->prev->next = link->next;
    else
        cell->objects = link->next;
    if (link->next)
        link->next->prev = link->prev;
    cell->objectCount -= 1;
    LinkAlloc::Free(link);

    while (!cell->objects && !cell->childCount && cell->parent) {
        OctreeCell* parent = cell->parent;
        for (OctreeCell*& child : parent->children) {
            if (child == cell)
                child = nullptr;
        }
        CellAlloc::Free(cell);
        parent->childCount -= 1;
        cell = parent;
    }
    entry->cells[corner] = nullptr;
    entry->links[corner] = nullptr;
}

void Octree::RemovePairsOf(OctreeEntry* entry)
{
    pairChanges += pairs.RemoveAllOf(entry);
}

void Octree::Move(OctreeEntry* entry)
{
    const Object* owner = entry->owner;
    const float r = entry->boxEdge / 2.0f;
    const GVector p = owner->position - GVector{r, r, r};
    const GVector& o = entry->cellOrigin;
    const float e = entry->cellEdge;
    if (o.x <= p.x && p.x < o.x + e && o.y <= p.y && p.y < o.y + e && o.z <= p.z && p.z < o.z + e)
        return;
    const float edgeBefore = rootEdge;
    File(entry, true);
    if (rootEdge > edgeBefore)
        LogPrintfLevel(GetGameLog(), 1, "octree: object %d:%d (%s) increased scale\n",
                       ObjectKeyNode(owner->key), ObjectKeyId(owner->key), typeNameFunc.load()(owner->type));
}

void Octree::RemoveFromPCS(OctreePairSet::iterator it)
{
    pairs.Erase(it);
    pairChanges += 1;
}

static uint64_t CountCells(const OctreeCell* cell)
{
    uint64_t count = 1;
    for (const OctreeCell* child : cell->children) {
        if (child)
            count += CountCells(child);
    }
    return count;
}

uint64_t Octree::ReportMemory(MemoryReport& report, const char* path) const
{
    const uint64_t bytes = sizeof(Octree) + CountCells(root) * sizeof(OctreeCell);
    report.Add(path, bytes);
    return bytes;
}
