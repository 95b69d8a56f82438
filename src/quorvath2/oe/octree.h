// The object engine's octree: a grid of cubic cells that grows on demand,
// the broad phase of the collision step (the potentially-colliding set of
// object pairs) and the sphere and cylinder range queries.
#pragma once

#include "quorvath2/oe/octreeentry.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class MemoryReport;

// A node of a cell's entry list; the entry keeps it in `links` to unlink
// itself without a search.
struct OctreeLink {
    OctreeLink* prev;
    OctreeLink* next;
    OctreeEntry* entry;
};

// Child index bit 0 selects the upper half in x, bit 1 in y, bit 2 in z.
struct OctreeCell {
    OctreeCell* children[8];
    OctreeCell* parent;
    OctreeLink* objects;    // front of the entry list, most recently filed first
    uint32_t objectCount;
    uint32_t childCount;
    uint32_t stamp;         // stamp of the last insertion that paired with this cell
};

using OctreePair = std::pair<OctreeEntry*, OctreeEntry*>;

// The owners' keys of a pair (ObjectKeys: id low, node high). The set can
// be searched by them without touching any entry, so the collision step
// resumes its walk by the keys of the last pair it saw.
struct OctreePairKeys {
    uint32_t first;
    uint32_t second;
};

OctreePairKeys KeysOf(const OctreePair& pair);

// Pairs order by (first object id, first node id, second object id, second
// node id) of the owners' keys; the collision step walks them in this order.
struct OctreePairOrder {
    using is_transparent = void;
    bool operator()(const OctreePair& a, const OctreePair& b) const;
    bool operator()(const OctreePair& a, const OctreePairKeys& b) const;
    bool operator()(const OctreePairKeys& a, const OctreePair& b) const;
};

using OctreePairSet = std::set<OctreePair, OctreePairOrder>;

class Octree {
public:
    Octree();
    ~Octree();
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    // Files the entry in eight cells at the level its size and speed choose,
    // pairing it on the way. False when corner 0 lies beyond 10,000,000 in a
    // coordinate; the entry is then not filed.
    bool Insert(OctreeEntry* entry);
    // Takes the entry's pairs out of the set, then unlinks it from its cells
    // and frees cells left empty. An entry that is not filed is harmless.
    int Remove(OctreeEntry* entry);
    // Re-files the entry when corner 0 of its box left the cell it is in.
    void Move(OctreeEntry* entry);
    // Erases the pair at `it` and its reverse.
    void RemoveFromPCS(OctreePairSet::iterator it);
    uint64_t ReportMemory(MemoryReport& report, const char* path) const;

    // Names an object type in the octree's log lines; the object manager
    // installs its type-name lookup here. Until then every type is "unknown".
    using TypeNameFunc = const char* (*)(uint32_t type);
    static void SetTypeNameFunc(TypeNameFunc func);

    // Range queries: append the matching entries to `out` (never cleared)
    // and return how many were appended. A generic filter of -1 accepts every
    // category, otherwise the category must equal it without bit 15, and bit
    // 15 set requires bit 15 of the object's type. A class filter of -1
    // accepts every collision class, otherwise it must match.
    int QuerySphere(std::vector<OctreeEntry*>& out, const GVector& centre, int genericFilter,
                    int classFilter, float radius);
    int QueryCylinder(std::vector<OctreeEntry*>& out, const GVector& start, const GVector& end,
                      int genericFilter, int classFilter, float radius);

    OctreeCell* root;
    float rootEdge;
    float origin;           // minimum corner of the root cube on every axis
    float minCellEdge;      // a cell whose half-edge is not above this is not split
    OctreePairSet pairs;
    OctreePairSet reversePairs;
    // Grows with every insertion into and erasure from `pairs`: a walk of the
    // set whose count is unchanged may keep its iterator.
    uint64_t pairChanges = 0;
    uint32_t stamp;

private:
    struct QueryState;

    void RemovePairsOf(OctreeEntry* entry);
    void AddPair(OctreeEntry* first, OctreeEntry* second);
    void GrowToContain(const GVector& point);
    void Grow(bool down);
    OctreeCell* FindCell(const GVector& point, bool record, OctreeEntry* entry, uint32_t insertStamp,
                         float size);
    void PairWithCell(OctreeCell* cell, OctreeEntry* entry, uint32_t insertStamp);
    void PairWithSubtree(OctreeCell* cell, OctreeEntry* entry, uint32_t insertStamp);
    void FileInCell(OctreeEntry* entry, int corner, OctreeCell* cell);
    void UnlinkCorner(OctreeEntry* entry, int corner);
    void FreeCells(OctreeCell* cell);
    void FreeLinks(OctreeCell* cell);
    void VisitSphere(QueryState& q, OctreeCell* cell, const GVector& min, float edge);
    void VisitCylinder(QueryState& q, OctreeCell* cell, const GVector& centre, float halfSize);
    int TakeEntries(QueryState& q, OctreeCell* cell);

    std::mutex mutex;       // held by insertions, unlinking and range queries
};
