// The render octree: insertion with growth, removal with pruning, re-filing
// of moved entries and sphere queries. The layout and the filing rule are
// drawn in renderoctree.h.
#include "nq/supervisor/renderoctree.h"

#include <cmath>
#include <cstring>

#include "nq/kernel/fsa.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/oe/overlap.h"

namespace {

using CellPool = FSA_Alloc<104, 39>;
using LinkPool = FSA_Alloc<24, 170>;

constexpr float kStartRootSize = 62.625f;
constexpr float kMinCellSize = 7.7f;
constexpr float kCoordinateLimit = 1e8f;
// FindCell reads a point's path from the root out of this fixed-point value, one bit per level
// with the highest bit first, so no descent goes deeper than 29 levels.
constexpr unsigned kFixedBits = 29;
constexpr unsigned kFixedMax = (1u << kFixedBits) - 1;

// False for coordinates beyond the limit and for NaN.
bool InRange(const GVector& p)
{
    return p.x >= -kCoordinateLimit && p.x <= kCoordinateLimit && p.y >= -kCoordinateLimit &&
           p.y <= kCoordinateLimit && p.z >= -kCoordinateLimit && p.z <= kCoordinateLimit;
}

float Axis(const GVector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Position of a coordinate in the root cube as a 29-bit fixed-point value;
// points below the origin (and NaN) end at the top, as the cube's far side.
unsigned FixedPoint(float coordinate, float origin, float rootSize)
{
    // Example: origin 0, root 62.625 and coordinate 31.3125 give f = 0.5 x 2^29. Only bit 28 is
    // set, so the point takes the upper child on that axis at the first level.
    double f = (static_cast<double>(coordinate) - origin) / rootSize * static_cast<double>(1u << kFixedBits);
    // !(f >= 0.0) catches both negative values and NaN. Values at or past the far side are clamped
    // to kFixedMax.
    if (!(f >= 0.0) || f >= kFixedMax)
        return kFixedMax;
    return static_cast<unsigned>(f);
}

void LinkInto(RenderOctreeCell* cell, RenderOctreeEntry* entry, int slot)
{
    // The link goes in right after the cell's list head, at O(1) cost. The cell and link stored in
    // the entry's slot let Remove unlink it without searching the list.
    auto* link = static_cast<RenderOctreeLink*>(LinkPool::Alloc());
    RenderOctreeLink* head = &cell->links;
    link->entry = entry;
    link->prev = head;
    link->next = head->next;
    head->next->prev = link;
    head->next = link;
    entry->cells[slot] = cell;
    entry->links[slot] = link;
}

void Unlink(RenderOctreeLink* link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
    LinkPool::Free(link);
}

bool ListEmpty(const RenderOctreeCell* cell)
{
    // A list head that points to itself marks a cell with no entries.
    return cell->links.next == &cell->links;
}

} // namespace

void RenderOctreeEntry::Init(NQ3DObject* entryOwner)
{
    owner = entryOwner;
    for (int k = 0; k < 8; ++k) {
        cells[k] = nullptr;
        links[k] = nullptr;
    }
    side = 0;
    cellOrigin[0] = cellOrigin[1] = cellOrigin[2] = 0;
    cellSize = 0;
    stamp = 0;
}

RenderOctree::RenderOctree() : root(nullptr)
{
    Init();
}

RenderOctree::~RenderOctree()
{
    if (root)
        Clear();
}

void RenderOctree::Init()
{
    // cellCount counts this root from the start.
    root = NewCell(nullptr);
    rootSize = kStartRootSize;
    origin = 0;
    minCellSize = kMinCellSize;
    cellCount = 1;
    operationStamp = 0;
    insertCount = 0;
    removeCount = 0;
}

RenderOctreeCell* RenderOctree::NewCell(RenderOctreeCell* parent)
{
    auto* cell = static_cast<RenderOctreeCell*>(CellPool::Alloc());
    memset(cell->children, 0, sizeof cell->children);
    cell->parent = parent;
    cell->links.prev = &cell->links;
    cell->links.next = &cell->links;
    cell->links.entry = nullptr;
    cell->childCount = 0;
    return cell;
}

// ---------------------------------------------------------------------------
// Growth

// Doubles the root cube towards lower or higher coordinates. A root with
// children goes under a new root, as its upper (growing down) or lower child.
void RenderOctree::Grow(bool down)
{
    // Only a root with children has structure to keep. With children, it becomes child 7 (upper on
    // every axis) when growing down, because the new cube reaches below it; when growing up, it
    // becomes child 0. Example: origin 0 and size 62.625 grown down give origin -62.625 and size
    // 125.25, and the old cube is the upper half on each axis.
    if (root->childCount > 0) {
        RenderOctreeCell* top = NewCell(nullptr);
        top->children[down ? 7 : 0] = root;
        top->childCount = 1;
        root->parent = top;
        root = top;
        ++cellCount;
    }
    // Each Grow doubles all three axes at once. Cell boundaries at a given size stay on the same
    // grid, because the origin moves by whole root sizes.
    if (down)
        origin -= rootSize;
    rootSize *= 2;
}

void RenderOctree::GrowToContain(const GVector& p)
{
    if (!InRange(p))
        return;
    // Example: p.x = -100 with root [0, 62.625]. The first Grow gives origin -62.625 and size
    // 125.25; the second gives -187.875 and 250.5, which holds the point. The y and z loops may
    // then need no growth.
    for (int axis = 0; axis < 3; ++axis)
        while (Axis(p, axis) < origin)
            Grow(true);
    for (int axis = 0; axis < 3; ++axis)
        while (Axis(p, axis) > origin + rootSize)
            Grow(false);
}

// Descends from the root towards point until the cells are no larger than
// needed for an entry of edge side, creating missing cells. With record, the
// cell's cube is stored in the entry.
RenderOctreeCell* RenderOctree::FindCell(const GVector& point, RenderOctreeEntry* record, float side)
{
    unsigned fixed[3] = {FixedPoint(point.x, origin, rootSize), FixedPoint(point.y, origin, rootSize),
                         FixedPoint(point.z, origin, rootSize)};
    RenderOctreeCell* cell = root;
    float size = rootSize;
    int bit = kFixedBits - 1;
    // Example: root 62.625 and side 10. Halves 31.3125 and 15.65625 are larger than 10, so the
    // descent goes two levels. The next half, 7.828125, is not, so the cell's edge is 15.65625.
    while (size / 2 > side && size / 2 > minCellSize && bit >= 0) {
        // Child index: bit 0 from x, bit 1 from y, bit 2 from z, at the current level's bit.
        int index = ((fixed[0] >> bit) & 1) | (((fixed[1] >> bit) & 1) << 1) | (((fixed[2] >> bit) & 1) << 2);
        if (!cell->children[index]) {
            cell->children[index] = NewCell(cell);
            ++cell->childCount;
            ++cellCount;
        }
        cell = cell->children[index];
        size /= 2;
        --bit;
    }
    if (record) {
        record->cellSize = size;
        for (int axis = 0; axis < 3; ++axis)
            record->cellOrigin[axis] = static_cast<float>(fixed[axis] >> (bit + 1)) * size + origin;
    }
    return cell;
}

// ---------------------------------------------------------------------------
// Insertion, removal, update

bool RenderOctree::Insert(RenderOctreeEntry* entry)
{
    GVector position = entry->owner->WorldPosition();
    float side = 2 * entry->owner->m_radius;
    entry->side = side;
    ++operationStamp;
    GVector lowest = {position.x - side / 2, position.y - side / 2, position.z - side / 2};
    if (!InRange(lowest)) {
        LogPrintfLevel(GetGameLog(), 3, "octree warning: worldpos %f,%f,%f   point %f,%f,%f\n", position.x,
                       position.y, position.z, lowest.x, lowest.y, lowest.z);
        // With cells[0] null the entry reads as not filed, and Remove skips every slot.
        for (RenderOctreeCell*& cell : entry->cells)
            cell = nullptr;
        return false;
    }
    ++insertCount;
    // Both corners of the cube go in first, so that FixedPoint never clamps the lowest corner.
    GrowToContain(lowest);
    // The root must span the whole cube, or an entry larger than the root
    // would be filed in cells that do not cover it and queries would miss it.
    GrowToContain(lowest + GVector{side, side, side});
    // The corners step by c, the edge of the lowest corner's cell, not by side. Because m lies in
    // [cellOrigin, cellOrigin + c), each corner lands in a distinct neighbouring cell of the same
    // size, and the block covers [m, m + side] whenever side < c.
    LinkInto(FindCell(lowest, entry, side), entry, 0);
    float c = entry->cellSize;
    for (int k = 1; k < 8; ++k) {
        GVector corner = {lowest.x + ((k & 1) ? c : 0), lowest.y + ((k & 2) ? c : 0), lowest.z + ((k & 4) ? c : 0)};
        // A corner may lie past the root. Growth keeps the grid, so FindCell still stops at cells
        // of edge c.
        GrowToContain(corner);
        LinkInto(FindCell(corner, nullptr, side), entry, k);
    }
    return true;
}

// Frees cell and then its ancestors while they hold neither entries nor
// children; the root stays.
void RenderOctree::Prune(RenderOctreeCell* cell)
{
    while (ListEmpty(cell) && cell->childCount == 0 && cell->parent) {
        RenderOctreeCell* parent = cell->parent;
        // A cell does not store its own index, so the parent's eight slots are scanned for it.
        for (RenderOctreeCell*& child : parent->children)
            if (child == cell)
                child = nullptr;
        CellPool::Free(cell);
        --parent->childCount;
        --cellCount;
        cell = parent;
    }
}

bool RenderOctree::Remove(RenderOctreeEntry* entry)
{
    // Counts every call, including calls for entries that are not filed.
    ++removeCount;
    for (int k = 0; k < 8; ++k) {
        RenderOctreeCell* cell = entry->cells[k];
        if (!cell)
            continue;
        Unlink(entry->links[k]);
        entry->links[k] = nullptr;
        // Pruning after each unlink cannot free a later slot's cell. That cell still holds this
        // entry's link, and its ancestors have children, so Prune stops before them.
        Prune(cell);
        entry->cells[k] = nullptr;
    }
    return true;
}

bool RenderOctree::Update(RenderOctreeEntry* entry)
{
    GVector position = entry->owner->WorldPosition();
    float half = entry->side / 2;
    GVector lowest = {position.x - half, position.y - half, position.z - half};
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis) {
        float m = Axis(lowest, axis);
        // The interval is half-open. While only the lowest corner stays in its cell and side is
        // unchanged, the recorded 2 x 2 x 2 block still covers the cube. Example: a cell at
        // 15.65625 with edge 15.65625 keeps m.x = 30 but not m.x = 31.5.
        inside = inside && entry->cellOrigin[axis] <= m && m < entry->cellOrigin[axis] + entry->cellSize;
    }
    if (inside)
        return false;
    Remove(entry);
    Insert(entry);
    return true;
}

// ---------------------------------------------------------------------------
// Queries

int RenderOctree::QuerySphere(std::vector<RenderOctreeEntry*>* out, const GVector& centre, float radius,
                              float maxDistance)
{
    // A fresh stamp lets each entry be reported at most once per query, however many visited cells
    // hold it.
    ++operationStamp;
    GVector low = {origin, origin, origin};
    if (!SphereOverlapsAABB(centre, radius, AABBQuery{low, low + GVector{rootSize, rootSize, rootSize}}))
        return 0;
    return Visit(root, low, rootSize, out, centre, radius, maxDistance);
}

int RenderOctree::Visit(RenderOctreeCell* cell, const GVector& minimum, float edge,
                        std::vector<RenderOctreeEntry*>* out, const GVector& centre, float radius,
                        float maxDistance)
{
    int count = 0;
    for (RenderOctreeLink* link = cell->links.next; link != &cell->links; link = link->next) {
        RenderOctreeEntry* entry = link->entry;
        // The stamp is set even when the test fails. The result would be the same in any other
        // cell, so the entry is tested only once.
        if (entry->stamp == operationStamp)
            continue;
        entry->stamp = operationStamp;
        const NQ3DObject* owner = entry->owner;
        float d2 = LengthSquared(centre - owner->WorldPosition());
        float reach = radius + owner->m_radius;
        // This compares the distance between centres with the sum of radii, a sphere-to-sphere
        // test finer than the cube filing. Example: radius 5, owner radius 3, distance 7 gives 49
        // <= 64, so the entry is reported; with maxDistance 6, 49 > 36 rejects it.
        if (d2 <= reach * reach && (maxDistance <= 0 || d2 <= maxDistance * maxDistance)) {
            out->push_back(entry);
            ++count;
        }
    }
    float half = edge / 2;
    for (int index = 0; index < 8; ++index) {
        RenderOctreeCell* child = cell->children[index];
        if (!child)
            continue;
        // The child's cube comes from the same index bits as in FindCell.
        GVector low = {minimum.x + ((index & 1) ? half : 0), minimum.y + ((index & 2) ? half : 0),
                       minimum.z + ((index & 4) ? half : 0)};
        if (SphereOverlapsAABB(centre, radius, AABBQuery{low, low + GVector{half, half, half}}))
            count += Visit(child, low, half, out, centre, radius, maxDistance);
    }
    return count;
}

// ---------------------------------------------------------------------------
// Freeing

void RenderOctree::FreeLinks(RenderOctreeCell* cell)
{
    while (!ListEmpty(cell))
        Unlink(cell->links.next);
}

void RenderOctree::FreeCells(RenderOctreeCell* cell)
{
    for (RenderOctreeCell*& child : cell->children) {
        if (!child)
            continue;
        // Post-order: a child's subtree and links are freed before the child itself, then the
        // parent's slot is cleared.
        FreeCells(child);
        FreeLinks(child);
        CellPool::Free(child);
        child = nullptr;
        --cellCount;
    }
    cell->childCount = 0;
}

void RenderOctree::Clear()
{
    // A null root makes a second Clear, or the destructor after Clear, do nothing.
    if (!root)
        return;
    FreeCells(root);
    FreeLinks(root);
    CellPool::Free(root);
    root = nullptr;
    cellCount = 0;
}
