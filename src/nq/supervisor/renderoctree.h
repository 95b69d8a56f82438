// The render octree: a loose octree of lights and mesh objects that the
// lighting code asks which entries of the other kind lie near a light or an
// object.
//
// An entry is a cube of edge 2 x its owner's radius with its lowest corner
// m = position - radius. It is filed in the 2 x 2 x 2 block of cells of one
// level that covers that cube: the cell holding m and the cells holding
// m + c on each combination of axes, c being the edge of m's cell. That
// level is the smallest whose cells are larger than the cube (but not
// smaller than twice the minimum cell size), so a query visits only the
// cells its sphere touches and still meets every entry that may reach it.
//
//   root cube  [origin, origin + root size] on all three axes
//   child i    upper half along x when bit 0 of i is set, y bit 1, z bit 2
//
// The tree grows without limit in both directions (up to coordinates of
// 1e8): a root that has children is put under a new root twice its size,
// a root without children only changes its cube.
//
// Cells and links come from process-wide fixed-size pools shared by every
// octree, so the tree is used by the game thread only (no locks). A query
// marks the entries it reports with the tree's operation stamp, so an entry
// filed in several visited cells is reported once.
#pragma once

#include <vector>

#include "nq/utils/gvector.h"

class NQ3DObject;
struct RenderOctreeEntry;

// A node of a cell's circular entry list.
struct RenderOctreeLink {
    RenderOctreeLink* prev;
    RenderOctreeLink* next;
    RenderOctreeEntry* entry;  // null for the list head inside a cell
};

struct RenderOctreeCell {
    RenderOctreeCell* children[8];
    RenderOctreeCell* parent;  // null for the root
    RenderOctreeLink links;    // head of the entry list
    int childCount;
};

static_assert(sizeof(RenderOctreeLink) == 24, "links come from the 24-byte pool");
static_assert(sizeof(RenderOctreeCell) == 104, "cells come from the 104-byte pool");

// Embedded in the light or mesh object it files. The owner's world position
// and radius are read at every insertion and update.
struct RenderOctreeEntry {
    // owner set; cells, side, cell cube and stamp cleared (not filed).
    void Init(NQ3DObject* entryOwner);
    bool IsFiled() const { return cells[0] != nullptr; }

    NQ3DObject* owner;
    RenderOctreeCell* cells[8];  // the cells the entry is filed in, or null
    RenderOctreeLink* links[8];  // its link in each of them
    float side;                  // 2 x the owner's radius at the last insertion
    float cellOrigin[3];         // cube of the cell holding the lowest corner
    float cellSize;
    int stamp;                   // operation stamp of the last query that reported it
};

static_assert(sizeof(RenderOctreeEntry) == 160, "entry layout");

class RenderOctree {
public:
    // Both run Init and Clear, so a tree is usable from construction to
    // destruction.
    RenderOctree();
    ~RenderOctree();
    RenderOctree(const RenderOctree&) = delete;
    RenderOctree& operator=(const RenderOctree&) = delete;

    // An empty tree with a new root cell of edge 62.625 at origin 0.
    void Init();
    // Files the entry by its owner's current position and radius. False,
    // with a log line at level 3, when the lowest corner lies beyond 1e8 in a
    // coordinate (or is not a number); the entry is then in no cell.
    bool Insert(RenderOctreeEntry* entry);
    // Unlinks the entry from its cells and frees the cells left without
    // entries and children (never the root). Harmless for an entry that is
    // not filed.
    bool Remove(RenderOctreeEntry* entry);
    // Re-files the entry when its lowest corner (with the side recorded at
    // insertion) left the recorded cell; true when it was re-filed.
    bool Update(RenderOctreeEntry* entry);
    // Appends every entry whose owner's sphere meets the sphere (centre,
    // radius), and, when maxDistance > 0, whose owner lies within
    // maxDistance of centre; returns how many were appended.
    int QuerySphere(std::vector<RenderOctreeEntry*>* out, const GVector& centre, float radius,
                    float maxDistance);
    // Frees every cell below cell (with their links).
    void FreeCells(RenderOctreeCell* cell);
    // Frees every cell, the root included; Init must run before further use.
    // Entries still filed keep stale cell pointers: re-Init them.
    void Clear();

    RenderOctreeCell* root;
    float rootSize;
    float origin;
    float minCellSize;
    int cellCount;       // live cells, the root included
    int operationStamp;  // advanced by every insertion and query
    int insertCount;     // successful insertions
    int removeCount;

private:
    void GrowToContain(const GVector& point);
    void Grow(bool down);
    RenderOctreeCell* FindCell(const GVector& point, RenderOctreeEntry* record, float side);
    RenderOctreeCell* NewCell(RenderOctreeCell* parent);
    void FreeLinks(RenderOctreeCell* cell);
    void Prune(RenderOctreeCell* cell);
    int Visit(RenderOctreeCell* cell, const GVector& minimum, float edge, std::vector<RenderOctreeEntry*>* out,
              const GVector& centre, float radius, float maxDistance);
};
