// Collision trees: a binary tree of oriented boxes over a mesh's triangles,
// with the mesh's bounding radius and its volume and mass moments.
//
// A tree is one block: the OBBTree record, then the vertex, face and node
// arrays. Faces and nodes hold direct pointers into those arrays, resolved
// once at load, so the walks never index. Trees are shared by every object of
// a mesh through a cache keyed by mesh name; they are immutable after loading
// and never freed, so worker threads may read them without locks.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"

struct RaylibFile;
class MemoryReport;
struct OBBFace;

struct OBBNode {
    GVector axes[3];        // unit box axes, or zero
    GVector centre;         // mesh coordinates
    float halfExtents[3];   // along each axis
    OBBNode* childA;        // null for a leaf
    void* childB;           // inner node: the second OBBNode; leaf: its OBBFace
    float volumeProxy;      // product of the half-extents

    bool IsLeaf() const { return childA == nullptr; }
    OBBNode* ChildB() const { return static_cast<OBBNode*>(childB); }
    OBBFace* LeafFace() const { return static_cast<OBBFace*>(childB); }
};

struct OBBFace {
    GVector* v[3];          // corners A, B, C in the tree's vertex array
    GVector normal;         // unit, or zero for a degenerate triangle
};

struct OBBTree {
    uint32_t numNodes;
    uint32_t numFaces;
    uint32_t numVerts;
    OBBNode* nodes;         // node 0 is the root
    OBBFace* faces;
    GVector* verts;
    float radiusSquared;
    float radius;           // about the mesh origin, unscaled
    float volume;           // -1: the tree carries no mass data
    GVector centreOfMass;
    float secondMoments[3]; // integrals of x*x, y*y, z*z
    float productMoments[3];// integrals of x*y, y*z, z*x

    // Cached tree of a mesh ("gaf/<name>.obb", then lower case, then under
    // "temp/"); a missing mesh gets the "default" tree. Game thread only.
    static OBBTree* Get(const char* name, bool variant2 = false);
    // Shutdown hook: trees and cache live until the program ends.
    static void ReleaseAll();
    // Size of the tree's block, added to the report under path.
    static uint64_t MemorySize(const OBBTree* tree, MemoryReport& report, const char* path);
    // The cache record plus every cached tree under path[name]; the sum under path.
    static uint64_t ReportCache(MemoryReport& report, const char* path);

    // Queries over a tree placed at position + rotation^T * (scale (.) p);
    // scale is three floats. Implemented with the tree walks.
    static float SegmentQuery(const OBBTree* tree, const GVector& position, const Matrix3& rotation,
                              const float* scale, const GVector& start, const GVector& end,
                              int (*callback)(const GVector* point, const GVector* normal, void* user),
                              void* user);
    static bool IntersectsCylinder(const OBBTree* tree, const GVector& position, const Matrix3& rotation,
                                   const float* scale, const GVector& start, const GVector& end,
                                   float radius);
    static float PointDistance(const OBBTree* tree, const GVector& position, const Matrix3& rotation,
                               const float* scale, const GVector& point, GVector* nearest, float bound,
                               GVector* normal);
    static float TreeDistance(const OBBTree* treeA, const OBBTree* treeB,
                              const GVector& positionA, const Matrix3& rotationA, const float* scaleA,
                              const GVector& positionB, const Matrix3& rotationB, const float* scaleB,
                              GVector* nearestA, GVector* nearestB);
};

// Sizes of the records as the memory report counts them.
enum : uint32_t {
    OBB_TREE_RECORD_SIZE = 88,
    OBB_NODE_SIZE = 88,
    OBB_FACE_SIZE = 40,
    OBB_VERTEX_SIZE = 12,
};
static_assert(sizeof(OBBTree) == OBB_TREE_RECORD_SIZE, "tree record layout");
static_assert(sizeof(OBBNode) == OBB_NODE_SIZE, "node record layout");
static_assert(sizeof(OBBFace) == OBB_FACE_SIZE, "face record layout");

// Reads one ".obb" file. Null, with a log line, when the version is not 1 or
// the file is short, its counts do not fit or its indices are out of range
// or form a cycle.
OBBTree* ReadOBB(RaylibFile* file);
