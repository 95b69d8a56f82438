// The per-object record of the octree, embedded in every Object. Kept apart
// from octree.h so that the object header stays light.
#pragma once

#include "nq/utils/gvector.h"

#include <cstdint>

class Object;
struct OctreeCell;
struct OctreeLink;

struct OctreeEntry {
    Object* owner;              // set once by the owning object's constructor
    OctreeCell* cells[8];       // one cell per box corner; all null while not filed
    OctreeLink* links[8];       // this entry's list node in each of those cells
    float boxEdge;              // 2 x shape radius at the last insertion
    GVector cellOrigin;         // minimum corner of the cell of corner 0
    float cellEdge;             // edge length of the cells the entry is filed in
    uint32_t queryStamp;        // stamp of the last range query that visited it

    explicit OctreeEntry(Object* ownerObject = nullptr);
    OctreeEntry(const OctreeEntry&) = delete;
    OctreeEntry& operator=(const OctreeEntry&) = delete;

    bool IsFiled() const { return cells[0] != nullptr; }
};
