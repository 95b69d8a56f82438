// Collision-tree files: reading, rejection of malformed files, the tree cache
// with its lookup order and fallbacks, and the memory report.
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/obbwrite.h"

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "testlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One triangle under one leaf whose stored axes are (2,0,0), (0,3,0), (0,0,4).
OBBFileData OneLeafTree()
{
    // The node record lists a centre, three stored axes whose lengths become the half extents 2, 3
    // and 4, a first index that OBB_LEAF_INDEX marks as a leaf, and a second index that for a leaf
    // names its face, here face 0. The moment loop stores 1, 2, 3 and -1, -2, -3.
    OBBFileData d;
    d.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    d.faces = {0, 1, 2};
    d.nodes = {{{0, 0, 0}, {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}, OBB_LEAF_INDEX, 0}};
    d.radius = 1.5f;
    d.volume = 7.0f;
    d.centreOfMass = {0.25f, 0.5f, 0.75f};
    for (int k = 0; k < 3; ++k) {
        d.secondMoments[k] = 1.0f + k;
        d.productMoments[k] = -1.0f - k;
    }
    return d;
}

// A root over two leaves, four triangles sharing five vertices.
OBBFileData ThreeNodeTree()
{
    OBBFileData d;
    d.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 2, 2}};
    d.faces = {0, 1, 2, 0, 2, 3, 1, 3, 4, 2, 3, 4};
    // The root's children are nodes 1 and 2. Leaf node 1 names face 3, whose vertices are 2, 3 and
    // 4, and leaf node 2 names face 1. The root's axis lengths 1, 2 and 0.5 give it a volume proxy
    // of 1.
    d.nodes = {{{1, 1, 1}, {{1, 0, 0}, {0, 2, 0}, {0, 0, 0.5f}}, 1, 2},
               {{0.5f, 0.5f, 0.5f}, {{0, 0.5f, 0}, {0.5f, 0, 0}, {0, 0, -0.5f}}, OBB_LEAF_INDEX, 3},
               {{1, 1, 1}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, OBB_LEAF_INDEX, 1}};
    d.radius = 3.5f;
    return d;
}

// Copies the bytes into a heap block and reads the block through an in-memory raylib file, so the
// reader sees exactly these bytes with nothing past them.
OBBTree* ReadBytes(const std::vector<uint8_t>& bytes)
{
    // One spare byte keeps the allocation non-zero when a truncation case passes an empty vector.
    // In that case nothing is copied.
    void* block = NQMalloc(bytes.size() + 1);
    if (!bytes.empty())
        memcpy(block, bytes.data(), bytes.size());
    RaylibFile* f = rlOpenMemory(block, bytes.size());
    OBBTree* tree = ReadOBB(f);
    rlfclose(f);
    return tree;
}

// Writes little-endian, low byte first: 0x1234 becomes 0x34 then 0x12. This matches how the
// encoder lays out the fields that the malformed-file cases patch.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Writes four bytes little-endian, so 2 at offset 0 becomes 02 00 00 00.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void ExpectVector(const GVector& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// Memory files added through AddFile are removed in TearDown. Trees that OBBTree::Get has already
// cached are not cleared here, so each test asks for its own mesh names.
class OBBTreeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const auto& name : added)
            rlRemoveMemoryFile(name.c_str());
    }
    void AddFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        rlAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
        added.push_back(name);
    }
    // A valid tree file told apart by its radius.
    void AddTree(const std::string& name, float radius)
    {
        OBBFileData d = OneLeafTree();
        d.radius = radius;
        AddFile(name, EncodeOBB(d));
    }

    RecordingLog log;
    // Declared after log so that log exists before the scope takes its address, and the scope is
    // destroyed first.
    ScopedGameLog logScope{&log};
    std::vector<std::string> added;
};

TEST_F(OBBTreeTest, OneLeafFileLoadsIntoALeafRoot)
{
    std::vector<uint8_t> bytes = EncodeOBB(OneLeafTree());
    // 154 bytes: a 16-byte header, 3 vertices at 12 bytes, 1 face at 6 bytes, 1 node at 52 bytes,
    // and 44 bytes of radius, volume, centre of mass and the two moment triples.
    ASSERT_EQ(bytes.size(), 154u);
    OBBTree* t = ReadBytes(bytes);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->numVerts, 3u);
    EXPECT_EQ(t->numFaces, 1u);
    EXPECT_EQ(t->numNodes, 1u);
    const OBBNode& root = t->nodes[0];
    EXPECT_TRUE(root.IsLeaf());
    EXPECT_EQ(root.LeafFace(), &t->faces[0]);
    // Half extents are the lengths of the stored axes, and the axes themselves become unit
    // vectors.
    EXPECT_FLOAT_EQ(root.halfExtents[0], 2.0f);
    EXPECT_FLOAT_EQ(root.halfExtents[1], 3.0f);
    EXPECT_FLOAT_EQ(root.halfExtents[2], 4.0f);
    ExpectVector(root.axes[0], 1, 0, 0);
    ExpectVector(root.axes[1], 0, 1, 0);
    ExpectVector(root.axes[2], 0, 0, 1);
    // The product of the half extents: 2 × 3 × 4 = 24.
    EXPECT_FLOAT_EQ(root.volumeProxy, 24.0f);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(t->faces[0].v[k], &t->verts[k]);
    // (b − a) × (c − a) = (1,0,0) × (0,1,0) = (0,0,1), already of unit length.
    ExpectVector(t->faces[0].normal, 0, 0, 1);
    EXPECT_FLOAT_EQ(t->radius, 1.5f);
    // Derived on load from the stored radius: 1.5² = 2.25.
    EXPECT_FLOAT_EQ(t->radiusSquared, 2.25f);
    EXPECT_FLOAT_EQ(t->volume, 7.0f);
    ExpectVector(t->centreOfMass, 0.25f, 0.5f, 0.75f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(t->secondMoments[k], 1.0f + k);
        EXPECT_FLOAT_EQ(t->productMoments[k], -1.0f - k);
    }
    // Faces and nodes hold pointers, so their arrays must be aligned for them.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t->faces) % alignof(OBBFace), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t->nodes) % alignof(OBBNode), 0u);
    NQFree(t);
}

// The cases below cover a zero third axis, an axis below the length threshold, all three axes
// zero, and an axis whose squared length overflows a float.
TEST_F(OBBTreeTest, ShortAxesAreZeroedAndTheThirdIsRebuilt)
{
    struct Case {
        GVector stored[3];
        GVector axes[3];
        float half[3];
    } cases[] = {
        // A flat box: axis 2 becomes axis 0 x axis 1.
        {{{0, 2, 0}, {3, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {2, 3, 0}},
        // Below the length threshold counts as zero.
        {{{1e-7f, 0, 0}, {0, 5, 0}, {0, 0, 1}}, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 5, 1}},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
        // A length whose square does not fit a float still gives a unit axis.
        {{{3e19f, 0, 0}, {0, 5, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {3e19f, 5, 1}},
    };
    for (const Case& c : cases) {
        OBBFileData d = OneLeafTree();
        for (int k = 0; k < 3; ++k)
            d.nodes[0].axes[k] = c.stored[k];
        OBBTree* t = ReadBytes(EncodeOBB(d));
        ASSERT_NE(t, nullptr);
        const OBBNode& n = t->nodes[0];
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            ExpectVector(n.axes[k], c.axes[k].x, c.axes[k].y, c.axes[k].z);
            EXPECT_FLOAT_EQ(n.halfExtents[k], c.half[k]);
        }
        // Any zero half extent makes the proxy 0.
        EXPECT_FLOAT_EQ(n.volumeProxy, c.half[0] * c.half[1] * c.half[2]);
        NQFree(t);
    }
}

// Degenerate triangles must give a zero normal rather than a non-finite one.
TEST_F(OBBTreeTest, FaceNormals)
{
    struct Case {
        GVector a, b, c, normal;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 5}, {0, 3, 0}, {-1, 0, 0}},
        {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}},   // B and C coincide
        {{2, 2, 2}, {2, 2, 2}, {0, 1, 0}, {0, 0, 0}},   // A and B coincide
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}},   // collinear
    };
    for (const Case& c : cases) {
        OBBFileData d = OneLeafTree();
        d.verts = {c.a, c.b, c.c};
        OBBTree* t = ReadBytes(EncodeOBB(d));
        ASSERT_NE(t, nullptr);
        ExpectVector(t->faces[0].normal, c.normal.x, c.normal.y, c.normal.z);
        NQFree(t);
    }
}

// Node indices become pointers into the node array, and a leaf's face index becomes a pointer into
// the face array.
TEST_F(OBBTreeTest, InnerNodesLinkToTheirChildrenAndLeavesToTheirFaces)
{
    OBBTree* t = ReadBytes(EncodeOBB(ThreeNodeTree()));
    ASSERT_NE(t, nullptr);
    const OBBNode* n = t->nodes;
    EXPECT_EQ(n[0].childA, &n[1]);
    EXPECT_EQ(n[0].ChildB(), &n[2]);
    EXPECT_TRUE(n[1].IsLeaf());
    EXPECT_EQ(n[1].LeafFace(), &t->faces[3]);
    EXPECT_EQ(n[2].LeafFace(), &t->faces[1]);
    EXPECT_EQ(t->faces[3].v[0], &t->verts[2]);
    EXPECT_EQ(t->faces[3].v[2], &t->verts[4]);
    EXPECT_FLOAT_EQ(n[0].volumeProxy, 1.0f);
    EXPECT_FLOAT_EQ(n[1].halfExtents[2], 0.5f);
    // Node 1's stored third axis (0,0,−0.5) keeps its sign when normalised.
    ExpectVector(n[1].axes[2], 0, 0, -1);
    NQFree(t);
}

TEST_F(OBBTreeTest, LoadedTreeWritesBackToTheSameFile)
{
    std::vector<uint8_t> bytes = EncodeOBB(ThreeNodeTree());
    OBBTree* t = ReadBytes(bytes);
    ASSERT_NE(t, nullptr);
    OBBFileData back;
    // Rebuilding file data from the loaded tree must reproduce every byte. This means unit axes
    // times half extents give back the stored axes, and pointers map back to their indices.
    ASSERT_TRUE(OBBTreeToFileData(*t, &back));
    EXPECT_EQ(EncodeOBB(back), bytes);
    NQFree(t);
}

TEST_F(OBBTreeTest, TrailingBytesAreIgnored)
{
    std::vector<uint8_t> bytes = EncodeOBB(OneLeafTree());
    bytes.resize(bytes.size() + 7, 0xAB);
    OBBTree* t = ReadBytes(bytes);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->radius, 1.5f);
    NQFree(t);
}

// Each prefix, from empty up to one byte short of the full file, must fail.
TEST_F(OBBTreeTest, EveryTruncationIsRejected)
{
    std::vector<uint8_t> full = EncodeOBB(ThreeNodeTree());
    for (size_t len = 0; len < full.size(); ++len) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + len);
        EXPECT_EQ(ReadBytes(cut), nullptr) << "length " << len;
    }
    EXPECT_GT(log.Count("ReadOBB:"), 0);
}

// Each case patches one field of a valid three-node file.
TEST_F(OBBTreeTest, MalformedFilesAreRejectedWithALogLine)
{
    // The header holds the version at 0 and the vertex, face and node counts at 4, 8 and 12. Faces
    // start after 16 + 5 × 12 = 76 bytes. Nodes start after four 6-byte faces, at 100. Each node
    // is 52 bytes, with child A at byte 48 and child B (a leaf's face index) at byte 50.
    const size_t faces = 16 + 12 * 5, nodes = faces + 6 * 4;
    struct Case {
        const char* what;
        size_t at;
        int width;
        uint32_t value;
        const char* logged;
    } cases[] = {
        {"version 2", 0, 32, 2, "version"},
        {"version 0", 0, 32, 0, "version"},
        {"vertex index = V", faces + 2, 16, 5, "vertex index 5"},
        {"vertex index 0xFFFF", faces + 6 * 3 + 4, 16, 0xFFFF, "vertex index"},
        {"leaf face = F", nodes + 52 + 50, 16, 4, "face index 4"},
        {"child A = N", nodes + 48, 16, 3, "out of range"},
        {"child B = N", nodes + 50, 16, 3, "out of range"},
        {"root is its own child", nodes + 50, 16, 0, "own ancestor"},
        {"huge vertex count", 4, 32, 0xFFFFFFFF, "too short"},
        {"huge face count", 8, 32, 0x7FFFFFFF, "too short"},
        {"huge node count", 12, 32, 0xFFFFFFFF, "too short"},
        {"no nodes", 12, 32, 0, "no nodes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = EncodeOBB(ThreeNodeTree());
        if (c.width == 16)
            PutU16(bytes, c.at, uint16_t(c.value));
        else
            PutU32(bytes, c.at, c.value);
        // Cleared so that each case counts exactly one matching line of its own.
        log.lines.clear();
        EXPECT_EQ(ReadBytes(bytes), nullptr);
        EXPECT_EQ(log.Count(c.logged), 1);
    }
}

TEST_F(OBBTreeTest, CycleBelowTheRootIsRejectedButSharedSubtreesAreNot)
{
    // The file gains a fourth node, a copy of the root with children 1 and 2.
    OBBFileData d = ThreeNodeTree();
    d.nodes.push_back(d.nodes[0]);       // node 3: children 1 and 2
    d.nodes[0].bIndex = 3;               // root: 1 and 3, so node 1 is shared
    // Node 1 is now reached both from the root and from node 3. Reaching a node twice is not a
    // cycle, so the file loads.
    OBBTree* shared = ReadBytes(EncodeOBB(d));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->nodes[3].childA, &shared->nodes[1]);
    NQFree(shared);

    // The path root → 3 → root is a cycle.
    d.nodes[3].bIndex = 0;               // node 3 points back to the root
    EXPECT_EQ(ReadBytes(EncodeOBB(d)), nullptr);
    // A cycle among nodes the root never reaches is never walked.
    d.nodes[3].bIndex = 3;
    d.nodes[0].bIndex = 2;
    OBBTree* unreached = ReadBytes(EncodeOBB(d));
    EXPECT_NE(unreached, nullptr);
    NQFree(unreached);
}

TEST_F(OBBTreeTest, NullFileGivesNull)
{
    EXPECT_EQ(ReadOBB(nullptr), nullptr);
}

// Which of the four candidate paths a mesh name is read from.
TEST_F(OBBTreeTest, LookupTriesGafThenTempEachAsWrittenThenLowerCase)
{
    struct Case {
        const char* name;
        std::map<std::string, float> files;
        float radius;
    } cases[] = {
        {"LookA", {{"gaf/LookA.obb", 1}, {"gaf/looka.obb", 2}, {"temp/LookA.obb", 3}, {"temp/looka.obb", 4}}, 1},
        {"LookB", {{"gaf/lookb.obb", 2}, {"temp/LookB.obb", 3}, {"temp/lookb.obb", 4}}, 2},
        {"LookC", {{"temp/LookC.obb", 3}, {"temp/lookc.obb", 4}}, 3},
        {"LookD", {{"temp/lookd.obb", 4}}, 4},
        {"Sub/LookE", {{"gaf/sub/looke.obb", 5}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, radius] : c.files)
            AddTree(path, radius);
        OBBTree* t = OBBTree::Get(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(t->radius, c.radius);
    }
    // Every name was found, so no fallback warning was logged.
    EXPECT_EQ(log.Count("WARNING"), 0);
}

TEST_F(OBBTreeTest, SecondRequestComesFromTheCache)
{
    AddTree("gaf/CacheA.obb", 6);
    OBBTree* first = OBBTree::Get("CacheA");
    ASSERT_NE(first, nullptr);
    // With the file gone, only the cache can supply the tree.
    rlRemoveMemoryFile("gaf/CacheA.obb");
    EXPECT_EQ(OBBTree::Get("CacheA"), first);
    // The key is the name as asked for: another spelling reads its own copy.
    AddTree("gaf/cachea.obb", 7);
    // "CACHEA" is a new key. No gaf/CACHEA.obb exists, so it is found through the lower-case path.
    OBBTree* other = OBBTree::Get("CACHEA");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_FLOAT_EQ(other->radius, 7.0f);
}

// A file that exists but fails to read is remembered as null. Unlike a missing file, it gives no
// fallback and no warning.
TEST_F(OBBTreeTest, UnreadableFileIsCachedAsNull)
{
    std::vector<uint8_t> bytes = EncodeOBB(OneLeafTree());
    PutU32(bytes, 0, 2);
    AddFile("gaf/BadVersion.obb", bytes);
    EXPECT_EQ(OBBTree::Get("BadVersion"), nullptr);
    // A valid file under the same path is not read, because the null result is already cached.
    AddTree("gaf/BadVersion.obb", 1);
    EXPECT_EQ(OBBTree::Get("BadVersion"), nullptr);
    EXPECT_EQ(log.Count("WARNING"), 0);
}

// The fallback to "default" and the null results share one test, since the
// default tree is cached for the rest of the process once it is read.
TEST_F(OBBTreeTest, MissingMeshFallsBackToTheDefaultTreeAndWarnsEachTime)
{
    const char* warning = "WARNING! Using default OBB for meshname: 'NoSuchMesh'\n";
    // A null name returns null and does not log the warning.
    EXPECT_EQ(OBBTree::Get(nullptr), nullptr);
    // The warning is logged even though no default tree exists yet.
    EXPECT_EQ(OBBTree::Get("NoSuchMesh"), nullptr);   // no default tree yet
    // Asking for "default" itself does not warn about 'default'.
    EXPECT_EQ(OBBTree::Get("default"), nullptr);
    EXPECT_EQ(log.Count(warning), 1);
    EXPECT_EQ(log.Count("'default'"), 0);

    // The missing default was not remembered as null, so it is read now and becomes the fallback.
    AddTree("gaf/default.obb", 9);
    OBBTree* fallback = OBBTree::Get("NoSuchMesh");
    ASSERT_NE(fallback, nullptr);
    EXPECT_FLOAT_EQ(fallback->radius, 9.0f);
    EXPECT_EQ(OBBTree::Get("NoSuchMesh"), fallback);
    // This makes three warnings: one from the first miss and one from each of the two requests
    // above. The missing name never gets a cache entry of its own.
    EXPECT_EQ(log.Count(warning), 3);
    // A name too long for the path buffer is never opened.
    std::string longName(300, 'x');
    AddTree("gaf/" + longName + ".obb", 2);
    // The tree under the long name must stay unread, so the default comes back.
    EXPECT_EQ(OBBTree::Get(longName.c_str()), fallback);
    // The second variant has no fallback and no warning.
    log.lines.clear();
    // The second argument selects the variant lookup. It has no default fallback and logs nothing.
    EXPECT_EQ(OBBTree::Get("NoSuchMesh", true), nullptr);
    EXPECT_EQ(log.lines.size(), 0u);
    // The variant lookup reads .obb2 files. Here "Variant" is found under temp in lower case.
    AddTree("temp/variant.obb2", 4);
    OBBTree* v2 = OBBTree::Get("Variant", true);
    ASSERT_NE(v2, nullptr);
    EXPECT_FLOAT_EQ(v2->radius, 4.0f);
}

TEST_F(OBBTreeTest, MemorySizeCountsTheRecordAndItsArrays)
{
    OBBTree* t = ReadBytes(EncodeOBB(ThreeNodeTree()));
    ASSERT_NE(t, nullptr);
    MemoryReport report;
    // 88 for the record, 88 for each of 3 nodes, 40 for each of 4 faces, and 12 for each of 5
    // vertices: 88 + 264 + 160 + 60 = 572.
    EXPECT_EQ(OBBTree::MemorySize(t, report, "ship.obb_tree"), 88u + 3 * 88 + 4 * 40 + 5 * 12);
    OBBTree bare{};
    // numVerts is 10 but every array is null, so only the 88-byte record is counted.
    bare.numVerts = 10;
    EXPECT_EQ(OBBTree::MemorySize(&bare, report, "bare"), 88u);
    ASSERT_EQ(report.Items().size(), 2u);
    // Items are ordered by ascending size, so "bare" (88) comes before "ship.obb_tree" (572).
    EXPECT_EQ(report.Items().begin()->second, "bare");
    EXPECT_EQ(report.Items().rbegin()->second, "ship.obb_tree");
    NQFree(t);
}

TEST_F(OBBTreeTest, ReportCacheListsEveryCachedTreeByName)
{
    AddTree("gaf/ReportB.obb", 1);
    AddTree("gaf/ReportA.obb", 1);
    ASSERT_NE(OBBTree::Get("ReportB"), nullptr);
    ASSERT_NE(OBBTree::Get("ReportA"), nullptr);
    MemoryReport report;
    uint64_t total = OBBTree::ReportCache(report, "obb");
    uint64_t trees = 0;
    bool sawA = false, sawB = false;
    // The cache may still hold trees from earlier tests, so only entries named "obb[...]" are
    // summed and the two names are checked.
    for (const auto& [bytes, path] : report.Items()) {
        if (path.rfind("obb[", 0) == 0) {
            trees += bytes;
            sawA |= path == "obb[ReportA]";
            sawB |= path == "obb[ReportB]";
        }
    }
    EXPECT_TRUE(sawA && sawB);
    // The total is every cached tree's size plus the cache map itself. Being the largest item, the
    // total is listed last under the bare prefix.
    EXPECT_EQ(total, trees + sizeof(std::map<std::string, OBBTree*>));
    EXPECT_EQ(report.Items().rbegin()->second, "obb");
    EXPECT_EQ(report.Items().rbegin()->first, total);
}

TEST(MemoryReportTest, ListsByAscendingCountAndInsertionOrderForTies)
{
    MemoryReport report;
    // Add returns the count it was given.
    EXPECT_EQ(report.Add("a", 100), 100u);
    report.Add("b", 50);
    report.Add("c", 100);
    report.Add("d", 0);
    std::vector<std::string> order;
    for (const auto& entry : report.Items())
        order.push_back(entry.second);
    // The order is ascending by count: d (0), b (50), then a and c (both 100) in the order they
    // were added.
    EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "a", "c"}));
}

} // namespace
