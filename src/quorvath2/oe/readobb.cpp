// Reader of collision-tree files (".obb", version 1).
//
// All numbers little-endian, no padding:
//
//   0          u32  version (1)
//   4          u32  V vertices
//   8          u32  F faces
//   12         u32  N nodes
//   16         V x  { f32 x, y, z }                              12 bytes
//   16+12V     F x  { u16 i0, i1, i2 }  each below V              6 bytes
//   16+12V+6F  N x  node                                         52 bytes
//   R = 16+12V+6F+52N:
//   R          f32  radius
//   R+4        f32  volume (-1: no mass data)
//   R+8        f32  x3 centre of mass
//   R+20       f32  x3 second moments (xx, yy, zz)
//   R+32       f32  x3 product moments (xy, yz, zx)
//   total 60 + 12V + 6F + 52N bytes
//
//   node:  0  f32 x3  centre
//          12 f32 x9  three axes, each scaled by the box half-extent along it
//          48 u16     a_index   0xFFFF: leaf, b_index is its face (below F)
//          50 u16     b_index   otherwise both are child nodes (below N)
//
// In memory one block holds the OBBTree record, the vertices, the faces and
// the nodes, in this order (the face array starts on a pointer boundary).
// Files are outside input: a short file, counts that do not fit the file,
// indices out of range, an empty node array or a cycle below the root are
// logged and rejected, so every tree handed out is finite and fully linked.
#include "quorvath2/oe/obbtree.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

enum : uint32_t {
    kOBBVersion = 1,
    kHeaderBytes = 16,
    kFaceBytes = 6,
    kNodeBytes = 52,
    kTrailerBytes = 44,
    kLeafMark = 0xFFFF,
};

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float GetFloat(const uint8_t* p)
{
    uint32_t bits = Get32(p);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

GVector GetVector(const uint8_t* p) { return {GetFloat(p), GetFloat(p + 4), GetFloat(p + 8)}; }

bool ReadExactly(RaylibFile* f, void* buf, size_t len)
{
    return len == 0 || rlfread(buf, 1, len, f) == len;
}

// Bytes left from the current position to the end, or -1 when unknown.
int64_t BytesLeft(RaylibFile* f)
{
    long here = rlftell(f);
    if (here < 0 || rlfseek(f, 0, SEEK_END) != 0)
        return -1;
    long end = rlftell(f);
    if (end < here || rlfseek(f, here, SEEK_SET) != 0)
        return -1;
    return int64_t(end) - here;
}

size_t AlignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

struct Layout {
    size_t facesOffset;
    size_t nodesOffset;
    size_t total;
};

Layout BlockLayout(uint64_t v, uint64_t f, uint64_t n)
{
    Layout l;
    l.facesOffset = AlignUp(sizeof(OBBTree) + size_t(v) * sizeof(GVector), alignof(OBBFace));
    l.nodesOffset = l.facesOffset + size_t(f) * sizeof(OBBFace);
    l.total = l.nodesOffset + size_t(n) * sizeof(OBBNode);
    return l;
}

OBBTree* AllocateTree(uint32_t v, uint32_t f, uint32_t n)
{
    Layout l = BlockLayout(v, f, n);
    auto* block = static_cast<uint8_t*>(NQMalloc(l.total));
    memset(block, 0, l.total);
    auto* tree = reinterpret_cast<OBBTree*>(block);
    tree->numVerts = v;
    tree->numFaces = f;
    tree->numNodes = n;
    tree->verts = reinterpret_cast<GVector*>(block + sizeof(OBBTree));
    tree->faces = reinterpret_cast<OBBFace*>(block + l.facesOffset);
    tree->nodes = reinterpret_cast<OBBNode*>(block + l.nodesOffset);
    return tree;
}

bool ReadVertices(RaylibFile* f, OBBTree* tree)
{
    std::vector<uint8_t> raw(size_t(tree->numVerts) * 12);
    if (!ReadExactly(f, raw.data(), raw.size()))
        return false;
    for (uint32_t i = 0; i < tree->numVerts; ++i)
        tree->verts[i] = GetVector(&raw[size_t(i) * 12]);
    return true;
}

// Normal of triangle A, B, C: (B - A) x normalise(C - B), normalised; each
// step gives zero below a squared length of 1e-6.
GVector FaceNormal(const GVector& a, const GVector& b, const GVector& c)
{
    return NormalizeOrZero(Cross(b - a, NormalizeOrZero(c - b)));
}

bool ReadFaces(RaylibFile* f, OBBTree* tree)
{
    std::vector<uint8_t> raw(size_t(tree->numFaces) * kFaceBytes);
    if (!ReadExactly(f, raw.data(), raw.size()))
        return false;
    for (uint32_t i = 0; i < tree->numFaces; ++i) {
        OBBFace& face = tree->faces[i];
        for (int k = 0; k < 3; ++k) {
            uint32_t idx = Get16(&raw[size_t(i) * kFaceBytes + 2 * k]);
            if (idx >= tree->numVerts) {
                LogOrPrintf("ReadOBB: face %u corner %d: vertex index %u out of range (%u vertices)\n",
                            i, k, idx, tree->numVerts);
                return false;
            }
            face.v[k] = &tree->verts[idx];
        }
        face.normal = FaceNormal(*face.v[0], *face.v[1], *face.v[2]);
    }
    return true;
}

// Turns a stored scaled axis into a unit axis and its half-extent.
void SetBoxAxes(OBBNode& node, const GVector scaled[3])
{
    for (int k = 0; k < 3; ++k) {
        // In double: a float square of a long axis would overflow to infinity.
        const double x = scaled[k].x, y = scaled[k].y, z = scaled[k].z;
        const double len2 = x * x + y * y + z * z;
        if (len2 > 1e-12) {
            const double len = std::sqrt(len2);
            node.halfExtents[k] = float(len);
            node.axes[k] = {float(x / len), float(y / len), float(z / len)};
        } else {
            node.halfExtents[k] = 0.0f;
            node.axes[k] = k == 2 ? Cross(node.axes[0], node.axes[1]) : GVector{0.0f, 0.0f, 0.0f};
        }
    }
    node.volumeProxy = node.halfExtents[0] * node.halfExtents[1] * node.halfExtents[2];
}

bool LinkNode(OBBTree* tree, uint32_t i, uint32_t a, uint32_t b)
{
    OBBNode& node = tree->nodes[i];
    if (a == kLeafMark) {
        if (b >= tree->numFaces) {
            LogOrPrintf("ReadOBB: leaf node %u: face index %u out of range (%u faces)\n", i, b,
                        tree->numFaces);
            return false;
        }
        node.childA = nullptr;
        node.childB = &tree->faces[b];
        return true;
    }
    if (a >= tree->numNodes || b >= tree->numNodes) {
        LogOrPrintf("ReadOBB: node %u: child index %u or %u out of range (%u nodes)\n", i, a, b,
                    tree->numNodes);
        return false;
    }
    node.childA = &tree->nodes[a];
    node.childB = &tree->nodes[b];
    return true;
}

bool ReadNodes(RaylibFile* f, OBBTree* tree)
{
    std::vector<uint8_t> raw(size_t(tree->numNodes) * kNodeBytes);
    if (!ReadExactly(f, raw.data(), raw.size()))
        return false;
    for (uint32_t i = 0; i < tree->numNodes; ++i) {
        const uint8_t* p = &raw[size_t(i) * kNodeBytes];
        OBBNode& node = tree->nodes[i];
        node.centre = GetVector(p);
        const GVector scaled[3] = {GetVector(p + 12), GetVector(p + 24), GetVector(p + 36)};
        SetBoxAxes(node, scaled);
    }
    for (uint32_t i = 0; i < tree->numNodes; ++i) {
        const uint8_t* p = &raw[size_t(i) * kNodeBytes];
        if (!LinkNode(tree, i, Get16(p + 48), Get16(p + 50)))
            return false;
    }
    return true;
}

// Depth-first walk from the root with an explicit stack; a node met again
// while it is still on the path closes a cycle. Shared subtrees are finite
// and allowed.
bool RootIsFiniteTree(const OBBTree* tree)
{
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(tree->numNodes, kUnseen);
    struct Frame { uint32_t node; int nextChild; };
    std::vector<Frame> stack{{0, 0}};
    state[0] = kOnPath;
    while (!stack.empty()) {
        Frame& top = stack.back();
        const OBBNode& node = tree->nodes[top.node];
        if (node.IsLeaf() || top.nextChild == 2) {
            state[top.node] = kDone;
            stack.pop_back();
            continue;
        }
        const OBBNode* child = top.nextChild++ == 0 ? node.childA : node.ChildB();
        uint32_t c = uint32_t(child - tree->nodes);
        if (state[c] == kOnPath) {
            LogOrPrintf("ReadOBB: node %u is its own ancestor\n", c);
            return false;
        }
        if (state[c] == kUnseen) {
            state[c] = kOnPath;
            stack.push_back({c, 0});
        }
    }
    return true;
}

bool ReadTrailer(RaylibFile* f, OBBTree* tree)
{
    uint8_t raw[kTrailerBytes];
    if (!ReadExactly(f, raw, sizeof raw))
        return false;
    tree->radius = GetFloat(raw);
    tree->radiusSquared = tree->radius * tree->radius;
    tree->volume = GetFloat(raw + 4);
    tree->centreOfMass = GetVector(raw + 8);
    for (int k = 0; k < 3; ++k) {
        tree->secondMoments[k] = GetFloat(raw + 20 + 4 * k);
        tree->productMoments[k] = GetFloat(raw + 32 + 4 * k);
    }
    return true;
}

// Checks the counts against the bytes the file really has, before anything
// is allocated.
bool CountsFit(RaylibFile* f, uint32_t v, uint32_t fc, uint32_t n)
{
    if (n == 0) {
        LogOrPrintf("ReadOBB: the tree has no nodes\n");
        return false;
    }
    uint64_t need = uint64_t(v) * 12 + uint64_t(fc) * kFaceBytes + uint64_t(n) * kNodeBytes + kTrailerBytes;
    int64_t left = BytesLeft(f);
    if (left < 0 || uint64_t(left) < need) {
        LogOrPrintf("ReadOBB: file too short: %u vertices, %u faces, %u nodes need %llu more bytes, "
                    "%lld there\n", v, fc, n, (unsigned long long)need, (long long)left);
        return false;
    }
    return true;
}

} // namespace

OBBTree* ReadOBB(RaylibFile* f)
{
    if (!f)
        return nullptr;
    uint8_t head[kHeaderBytes];
    if (!ReadExactly(f, head, 4) || Get32(head) != kOBBVersion) {
        LogOrPrintf("ReadOBB: not a version %u collision tree\n", kOBBVersion);
        return nullptr;
    }
    if (!ReadExactly(f, head + 4, 12)) {
        LogOrPrintf("ReadOBB: file too short for its header\n");
        return nullptr;
    }
    uint32_t v = Get32(head + 4), fc = Get32(head + 8), n = Get32(head + 12);
    if (!CountsFit(f, v, fc, n))
        return nullptr;
    OBBTree* tree = AllocateTree(v, fc, n);
    bool ok = ReadVertices(f, tree) && ReadFaces(f, tree) && ReadNodes(f, tree) &&
              RootIsFiniteTree(tree) && ReadTrailer(f, tree);
    if (!ok) {
        LogOrPrintf("ReadOBB: collision tree rejected\n");
        NQFree(tree);
        return nullptr;
    }
    return tree;
}
