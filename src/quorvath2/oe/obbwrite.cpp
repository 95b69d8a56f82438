// Writer of collision-tree files; the layout is drawn in readobb.cpp.
#include "quorvath2/oe/obbwrite.h"
#include "quorvath2/oe/obbtree.h"

#include <cstring>

namespace {

// Writes little-endian whatever the host's byte order: 0x11223344 goes out as 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Low byte first, the same order Put32 uses.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    // The float's bit pattern is copied unchanged and written as a 32-bit integer.
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    Put32(out, bits);
}

void PutVector(std::vector<uint8_t>& out, const GVector& v)
{
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}

// Any 16-bit index, or below the leaf mark where the mark means something.
bool IndexFits(std::ptrdiff_t i, bool mayBeMark = true)
{
    // With mayBeMark false, 0xFFFF is refused, because a child node index of 0xFFFF would read
    // back as the leaf mark.
    return i >= 0 && (mayBeMark ? i <= 0xFFFF : i < OBB_LEAF_INDEX);
}

} // namespace

std::vector<uint8_t> EncodeOBB(const OBBFileData& data)
{
    std::vector<uint8_t> out;
    // Reserve estimate: 16 header bytes plus 44 trailer bytes make 60. Each vertex adds 12, each
    // index 2, and each node 52 (four vectors and two 16-bit indices).
    out.reserve(60 + 12 * data.verts.size() + 2 * data.faces.size() + 52 * data.nodes.size());
    Put32(out, 1);
    Put32(out, uint32_t(data.verts.size()));
    // Only whole faces are counted: 7 indices give a face count of 2, and only the 6 indices of
    // those faces are written below.
    Put32(out, uint32_t(data.faces.size() / 3));
    Put32(out, uint32_t(data.nodes.size()));
    for (const GVector& v : data.verts)
        PutVector(out, v);
    const size_t indices = data.faces.size() / 3 * 3;
    for (size_t i = 0; i < indices; ++i)
        Put16(out, data.faces[i]);
    for (const OBBFileNode& n : data.nodes) {
        PutVector(out, n.centre);
        for (const GVector& axis : n.axes)
            PutVector(out, axis);
        Put16(out, n.aIndex);
        Put16(out, n.bIndex);
    }
    PutFloat(out, data.radius);
    PutFloat(out, data.volume);
    PutVector(out, data.centreOfMass);
    for (float m : data.secondMoments)
        PutFloat(out, m);
    for (float m : data.productMoments)
        PutFloat(out, m);
    return out;
}

bool OBBTreeToFileData(const OBBTree& tree, OBBFileData* out)
{
    OBBFileData d;
    d.verts.assign(tree.verts, tree.verts + tree.numVerts);
    for (uint32_t i = 0; i < tree.numFaces; ++i) {
        for (const GVector* corner : tree.faces[i].v) {
            // The corner pointer's distance from the start of the vertex array is its index in the
            // file.
            std::ptrdiff_t idx = corner - tree.verts;
            if (!IndexFits(idx))
                return false;
            d.faces.push_back(uint16_t(idx));
        }
    }
    for (uint32_t i = 0; i < tree.numNodes; ++i) {
        const OBBNode& n = tree.nodes[i];
        OBBFileNode fn;
        fn.centre = n.centre;
        for (int k = 0; k < 3; ++k)
            fn.axes[k] = n.axes[k] * n.halfExtents[k];
        // A leaf writes the leaf mark as aIndex and its face index as bIndex. An inner node writes
        // both child node indices.
        std::ptrdiff_t a = n.IsLeaf() ? std::ptrdiff_t(OBB_LEAF_INDEX) : n.childA - tree.nodes;
        std::ptrdiff_t b = n.IsLeaf() ? n.LeafFace() - tree.faces : n.ChildB() - tree.nodes;
        if ((!n.IsLeaf() && !IndexFits(a, false)) || !IndexFits(b))
            return false;
        fn.aIndex = uint16_t(a);
        fn.bIndex = uint16_t(b);
        d.nodes.push_back(fn);
    }
    d.radius = tree.radius;
    d.volume = tree.volume;
    d.centreOfMass = tree.centreOfMass;
    memcpy(d.secondMoments, tree.secondMoments, sizeof d.secondMoments);
    memcpy(d.productMoments, tree.productMoments, sizeof d.productMoments);
    *out = std::move(d);
    return true;
}
