#include "nq/encode/huffman_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The fixed summary of the installed tables: shortest and longest code
// length, length of byte 0 and the bytes with the shortest code. `more`
// allows further bytes with the shortest code; `all` means every byte.
struct Row {
    int ctx;
    const char* name;
    int shortest, longest, len0;
    std::vector<int> shortestBytes;
    bool more = false;
    bool all = false;
};

const Row kSummary[] = {
    {0, "NONE", 1, 12, 1, {0}},
    {1, "EVENT", 1, 13, 5, {3}},
    {2, "GETYPE", 2, 22, 7, {17}},
    {3, "SNTYPE", 1, 15, 4, {8}},
    {4, "SRTYPE", 1, 14, 14, {3}},
    {5, "ASCII", 3, 23, 4, {32, 101}},
    {6, "TEAM", 1, 13, 1, {0}},
    {7, "UID", 1, 20, 1, {0}},
    {8, "OID", 5, 9, 5, {0, 1}},
    {9, "SECTOR", 1, 13, 2, {255}},
    {10, "OTYPE", 1, 22, 1, {0}},
    {11, "SCOPE", 1, 18, 1, {0}},
    {12, "STATESIZE", 1, 21, 1, {0}},
    {13, "GESIZE", 1, 21, 1, {0}},
    {14, "SRSIZE", 1, 21, 1, {0}},
    {15, "SNSIZE", 1, 20, 1, {0}},
    {16, "TIMER", 3, 10, 3, {0}},
    {17, "CHATSCOPE", 1, 11, 3, {3}},
    {18, "DIRECTION", 8, 8, 8, {}, false, true},
    {19, "ORIENTATION", 6, 22, 6, {0}, true},
    {20, "FLOAT1_E", 3, 11, 4, {128, 132}},
    {21, "FLOAT1_M", 1, 20, 1, {0}},
    {22, "POSITION_E", 2, 22, 5, {136}},
    {23, "POSITION_M", 6, 9, 6, {0}},
    {24, "VELOCITY_E", 1, 21, 4, {132}},
    {25, "VELOCITY_M", 3, 9, 3, {0}},
    {26, "ANGVELOCITY_E", 2, 22, 7, {126, 127}},
    {27, "ANGVELOCITY_M", 4, 11, 4, {0}},
    {28, "SCORE", 1, 19, 1, {0}},
    {29, "BOUNTY", 1, 20, 1, {0}},
    {30, "SHIPFLAGS", 1, 13, 2, {1}},
};
static_assert(sizeof(kSummary) / sizeof(kSummary[0]) == EncodeContext::kTableCount);

uint16_t Child(int ctx, int node, int bit)
{
    return HuffmanTrees[ctx][2 * node + bit - 512];
}

// Walks the tree from the root and checks that every leaf's path is its code
// word and length; records the leaves reached.
void WalkTree(int ctx, int node, uint32_t path, int depth, std::vector<int>* leafSeen)
{
    ASSERT_LE(depth, 23);
    if (node < 256) {
        ++(*leafSeen)[node];
        EXPECT_EQ(HuffmanLengths[ctx][node], depth) << "byte " << node;
        EXPECT_EQ(HuffmanCodes[ctx][node], path << (32 - depth)) << "byte " << node;
        return;
    }
    WalkTree(ctx, Child(ctx, node, 0), path << 1, depth + 1, leafSeen);
    WalkTree(ctx, Child(ctx, node, 1), (path << 1) | 1, depth + 1, leafSeen);
}

}  // namespace

TEST(HuffmanTables, MatchTheSummaryRowByRow)
{
    for (const Row& row : kSummary) {
        SCOPED_TRACE(row.name);
        const int c = row.ctx;
        EXPECT_EQ(EncodeContext::Name(c), std::string(row.name));
        int shortest = 99, longest = 0;
        std::set<int> atShortest;
        for (int b = 0; b < 256; ++b) {
            shortest = std::min<int>(shortest, HuffmanLengths[c][b]);
            longest = std::max<int>(longest, HuffmanLengths[c][b]);
        }
        for (int b = 0; b < 256; ++b)
            if (HuffmanLengths[c][b] == shortest)
                atShortest.insert(b);
        EXPECT_EQ(shortest, row.shortest);
        EXPECT_EQ(longest, row.longest);
        EXPECT_EQ(HuffmanLengths[c][0], row.len0);
        if (row.all) {
            EXPECT_EQ(atShortest.size(), 256u);
            continue;
        }
        for (int b : row.shortestBytes)
            EXPECT_TRUE(atShortest.count(b)) << "byte " << b;
        if (row.more)
            EXPECT_GT(atShortest.size(), row.shortestBytes.size());
        else
            EXPECT_EQ(atShortest.size(), row.shortestBytes.size());
    }
}

// Every table is a complete prefix code (sum of 2^-length is exactly 1), its
// internal nodes are 256..510 with the root 510, every node below the root is
// the child of exactly one node, and the code words are the tree paths.
TEST(HuffmanTables, AreCompletePrefixCodesThatFollowFromTheTrees)
{
    for (int c = 0; c < EncodeContext::kTableCount; ++c) {
        SCOPED_TRACE(EncodeContext::Name(c));
        uint64_t kraft = 0;  // in units of 2^-23
        for (int b = 0; b < 256; ++b) {
            ASSERT_GE(HuffmanLengths[c][b], 1);
            ASSERT_LE(HuffmanLengths[c][b], 23);
            kraft += uint64_t{1} << (23 - HuffmanLengths[c][b]);
        }
        EXPECT_EQ(kraft, uint64_t{1} << 23);

        std::vector<int> parents(kHuffmanRootNode, 0);
        for (int node = 256; node <= kHuffmanRootNode; ++node)
            for (int bit = 0; bit < 2; ++bit) {
                uint16_t child = Child(c, node, bit);
                ASSERT_LT(child, node) << "children are numbered below their parent";
                ++parents[child];
            }
        for (int node = 0; node < kHuffmanRootNode; ++node)
            EXPECT_EQ(parents[node], 1) << "node " << node;

        std::vector<int> leafSeen(256, 0);
        WalkTree(c, kHuffmanRootNode, 0, 0, &leafSeen);
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(leafSeen[b], 1) << "byte " << b;
    }
}

TEST(HuffmanTables, ByteZeroIsTheOneBitCodeOfContextZero)
{
    EXPECT_EQ(Child(EncodeContext::NONE, kHuffmanRootNode, 0), 0);
    EXPECT_EQ(HuffmanCodes[EncodeContext::NONE][0], 0u);
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(HuffmanCodes[EncodeContext::NONE][b] >> 31, 1u) << b;
}
