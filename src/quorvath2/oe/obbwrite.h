// Writer of collision-tree files (".obb", version 1), for tools and tests.
// The layout is drawn in readobb.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "nq/utils/gvector.h"

struct OBBTree;

struct OBBFileNode {
    GVector centre;
    GVector axes[3];      // each scaled by the box half-extent along it
    uint16_t aIndex;      // 0xFFFF: leaf, bIndex is its face
    uint16_t bIndex;
};

struct OBBFileData {
    std::vector<GVector> verts;
    std::vector<uint16_t> faces;   // three vertex indices per face
    std::vector<OBBFileNode> nodes;
    float radius = 0.0f;
    float volume = -1.0f;          // -1: no mass data
    GVector centreOfMass = {0.0f, 0.0f, 0.0f};
    float secondMoments[3] = {0.0f, 0.0f, 0.0f};
    float productMoments[3] = {0.0f, 0.0f, 0.0f};
};

enum : uint16_t { OBB_LEAF_INDEX = 0xFFFF };

// The file image, version 1; the counts are the array sizes (faces / 3).
std::vector<uint8_t> EncodeOBB(const OBBFileData& data);
// The file contents of a loaded tree. False when an index does not fit 16
// bits (or a child node index is the leaf mark).
bool OBBTreeToFileData(const OBBTree& tree, OBBFileData* out);
