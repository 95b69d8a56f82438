// The per-object record of the octree, embedded in every Object. Kept apart
// from octree.h so that the object header stays light.
#pragma once

#include "nq/utils/gvector.h"

#include <cstdint>

class Object;
struct OctreeCell;
struct OctreeLink;
struct OctreePairNode;

struct OctreeEntry {
    static constexpr uint32_t kNoSlot = 0xffffffffu;

    // Hot head, one cache line: what moving, re-filing and walking the
    // pairs read of every entry.
    Object* owner;              // set once by the owning object's constructor
    float boxEdge;              // 2 x shape radius at the last insertion
    GVector cellOrigin;         // minimum corner of the cell of corner 0
    float cellEdge;             // edge length of the cells the entry is filed in
    uint32_t order;             // owner's key as filed, object id in the high half
    // This entry's share of the potentially-colliding set (OctreePairSet):
    // the pairs it leads, in key order of the second unless leadsUnsorted,
    // and the pairs it follows in, in no order. Both empty while not filed.
    OctreePairNode* leads;
    OctreePairNode* follows;
    uint32_t leadCount;
    uint32_t followCount;
    uint32_t walkSlot;          // place in the set's walk order; kNoSlot while not filed
    bool leadsUnsorted;
    uint32_t queryStamp;        // stamp of the last range query that visited it
    OctreeCell* cells[8];       // one cell per box corner; all null while not filed
    OctreeLink* links[8];       // this entry's list node in each of those cells

    explicit OctreeEntry(Object* ownerObject = nullptr);
    OctreeEntry(const OctreeEntry&) = delete;
    OctreeEntry& operator=(const OctreeEntry&) = delete;

    bool IsFiled() const { return cells[0] != nullptr; }
};
