/*
 * Tests an octree that files object entries into cubic cells, keeps an ordered set of candidate
 * collision pairs, and answers sphere and cylinder range queries with category and class filters.
 * The fixture owns the tree, a recording game log and heap-allocated objects. Tests build sphere
 * objects with Make, then file, move and remove their entries through Insert, Move and Remove.
 * Recursive helpers count list nodes and cells, compare two trees cell by cell, and check that the
 * pair set iterates in strict key order and that its upper_bound agrees with a linear scan of that
 * walk. A derived fixture files four objects that differ in category, a type flag and collision
 * class for the query tests.
 */
#include "quorvath2/oe/octree.h"

#include "nq/kernel/gamelog.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/oe/object.h"
#include "testlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

class OctreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogVerbosity(3);
    }
    void TearDown() override
    {
        // Every fixture object's entry is taken out before the objects are freed, so the tree
        // never keeps pointers to destroyed entries. Entries that were never filed or were already
        // removed go through Remove too, which the tests treat as harmless.
        for (auto& o : objects)
            tree.Remove(&o->octree_entry);
        objects.clear();
    }

    // Each object lives behind a unique_ptr, so its address and its embedded entry stay put while
    // the vector grows. The entry is not filed here; the caller must Insert or Move it. The
    // default class 1 is what the tests call a ship.
    Object* Make(uint16_t id, uint16_t node, GVector position, float radius, int collisionClass = 1)
    {
        objects.push_back(std::make_unique<Object>());
        Object* o = objects.back().get();
        o->key = MakeObjectKey(id, node);
        o->position = position;
        o->shape.radius = radius;
        o->shape.kind = kShapeSphere;
        o->collision_class = collisionClass;
        return o;
    }

    // Number of list nodes in the whole tree that hold the entry.
    int Links(const OctreeEntry* entry) const { return CountLinks(tree.root, entry); }
    // Recurses through every child, counting each link whose entry pointer matches. The tests
    // expect 8 for a filed entry, one per cell slot, and 0 for an entry that is not filed.
    static int CountLinks(const OctreeCell* cell, const OctreeEntry* entry)
    {
        int n = 0;
        for (const OctreeLink* l = cell->objects; l; l = l->next)
            n += l->entry == entry;
        for (const OctreeCell* c : cell->children)
            n += c ? CountLinks(c, entry) : 0;
        return n;
    }
    // Counts the given cell plus all its descendants, so a tree reduced to its root gives 1.
    static int CountCells(const OctreeCell* cell)
    {
        int n = 1;
        for (const OctreeCell* c : cell->children)
            n += c ? CountCells(c) : 0;
        return n;
    }
    // Two trees have the same cells, each listing the same owners' keys in
    // the same order.
    static void ExpectSameCells(const OctreeCell* a, const OctreeCell* b, const std::string& where)
    {
        // Cells are compared by owner keys rather than entry pointers, because the two trees file
        // different twin entries with equal keys.
        std::vector<ObjectKey> listA, listB;
        for (const OctreeLink* l = a->objects; l; l = l->next)
            listA.push_back(l->entry->owner->key);
        for (const OctreeLink* l = b->objects; l; l = l->next)
            listB.push_back(l->entry->owner->key);
        EXPECT_EQ(listA, listB) << "cell " << where;
        EXPECT_EQ(a->objectCount, b->objectCount) << "cell " << where;
        for (int k = 0; k < 8; ++k) {
            // ASSERT rather than EXPECT, so a shape mismatch stops before the recursion could
            // reach a null child. The path string gains one child digit per level, for example
            // "root/3", then "root/35".
            ASSERT_EQ(a->children[k] != nullptr, b->children[k] != nullptr) << "cell " << where << k;
            if (a->children[k])
                ExpectSameCells(a->children[k], b->children[k], where + std::to_string(k));
        }
    }
    // Order matters: a pair filed as (second, first) does not match, so a false result alone does
    // not mean the two objects are unpaired.
    bool HasPair(const Object* first, const Object* second) const
    {
        for (const auto& p : tree.pairs)
            if (p.first->owner == first && p.second->owner == second)
                return true;
        return false;
    }
    // The walk meets size() pairs, each once, in pair order, each one on
    // both of its entries.
    void ExpectPairsConsistent() const
    {
        const ObjectKeyLess less;
        size_t walked = 0;
        const OctreePair* previous = nullptr;
        for (const auto& p : tree.pairs) {
            ++walked;
            // A count of exactly 1 shows that each walked pair can be found again by value.
            EXPECT_EQ(tree.pairs.count(p), 1u);
            if (previous) {
                const ObjectKey pf = previous->first->owner->key, f = p.first->owner->key;
                // Strict ordering by first key, with ties broken by second key; two equal
                // neighbours fail as well.
                EXPECT_TRUE(less(pf, f) || (pf == f && less(previous->second->owner->key, p.second->owner->key)));
            }
            previous = &p;
        }
        EXPECT_EQ(walked, tree.pairs.size());
    }
    // Lexicographic order on (first, second) under ObjectKeyLess. Used below as "probe before k",
    // the first walked pair satisfying it is exactly what upper_bound must return.
    static bool KeysBefore(const OctreePairKeys& a, const OctreePairKeys& b)
    {
        const ObjectKeyLess less;
        if (a.first != b.first)
            return less(a.first, b.first);
        return less(a.second, b.second);
    }
    // upper_bound of the keys of every pair, of keys just after them and of
    // keys before and after all of them lands where a scan of the walk does.
    void ExpectResumesAfterAnyKeys() const
    {
        std::vector<OctreePairKeys> walk;
        for (const auto& p : tree.pairs)
            walk.push_back({p.first->owner->key, p.second->owner->key});
        // Two fixed probes at the ends of the key range. Each walked pair adds itself, its second
        // key plus one, its first key plus one with second zero, and its reversed keys.
        std::vector<OctreePairKeys> probes{{0, 0}, {0xffffffffu, 0xffffffffu}};
        for (const OctreePairKeys& k : walk) {
            probes.push_back(k);
            probes.push_back({k.first, k.second + 1});
            probes.push_back({k.first + 1, 0});
            probes.push_back({k.second, k.first});
        }
        for (const OctreePairKeys& probe : probes) {
            // A linear scan for the first walked pair strictly after the probe. If there is none,
            // upper_bound must also return end.
            const auto expected = std::find_if(walk.begin(), walk.end(),
                                               [&](const OctreePairKeys& k) { return KeysBefore(probe, k); });
            const auto found = tree.pairs.upper_bound(probe);
            if (expected == walk.end()) {
                EXPECT_TRUE(found == tree.pairs.end()) << std::hex << probe.first << " " << probe.second;
                continue;
            }
            // ASSERT, so found is never dereferenced at end.
            ASSERT_FALSE(found == tree.pairs.end()) << std::hex << probe.first << " " << probe.second;
            EXPECT_EQ(found->first->owner->key, expected->first);
            EXPECT_EQ(found->second->owner->key, expected->second);
        }
    }

    RecordingLog log;
    ScopedGameLog logScope{&log};
    Octree tree;
    std::vector<std::unique_ptr<Object>> objects;
};

TEST_F(OctreeTest, FreshTreeIsOneRootCell)
{
    // 62.625 / 8 = 7.828125 is the smallest cell edge the tests see, because halving it again
    // (3.914) would fall below minCellEdge 7.7.
    EXPECT_FLOAT_EQ(tree.rootEdge, 62.625f);
    EXPECT_EQ(tree.origin, 0.0f);
    EXPECT_FLOAT_EQ(tree.minCellEdge, 7.7f);
    EXPECT_EQ(tree.root->parent, nullptr);
    EXPECT_EQ(tree.root->childCount, 0u);
    EXPECT_EQ(CountCells(tree.root), 1);
    EXPECT_TRUE(tree.pairs.empty());
}

// Expected root edge and origin after one insert, plus the number of "octree::scale = " lines, one
// per root growth.
struct GrowCase {
    GVector position;
    float rootEdge;
    float origin;
    int growLines;
};

TEST_F(OctreeTest, RootGrowsToContainEveryCorner)
{
    // The root doubles until the object's box fits. For x = 100: 62.625 to 125.25, one line. For x
    // = -10 the growth goes downward, so the origin drops by the old edge to -62.625. The last
    // case needs three doublings to 501, and its origin -187.875 is 62.625 + 125.25 below zero, so
    // two of the three grew downward.
    const GrowCase cases[] = {
        {{100, 10, 10}, 125.25f, 0.0f, 1},
        {{-10, 5, 5}, 125.25f, -62.625f, 1},
        {{10, 10, 10}, 62.625f, 0.0f, 0},
        {{300, -100, 10}, 501.0f, -187.875f, 3},
    };
    for (const GrowCase& c : cases) {
        Octree fresh;
        Object o;
        o.position = c.position;
        o.shape.radius = 1.0f;
        log.lines.clear();
        EXPECT_TRUE(fresh.Insert(&o.octree_entry));
        EXPECT_FLOAT_EQ(fresh.rootEdge, c.rootEdge) << c.position.x;
        EXPECT_FLOAT_EQ(fresh.origin, c.origin) << c.position.x;
        EXPECT_EQ(log.Count("octree::scale = "), c.growLines) << c.position.x;
        // Growth adds levels above the old root, so the smallest edge stays 7.828125: 125.25/16
        // and 501/64 both give it.
        EXPECT_FLOAT_EQ(o.octree_entry.cellEdge, 7.828125f) << c.position.x;
        fresh.Remove(&o.octree_entry);
    }
    Octree fresh;
    Object o;
    o.position = {100, 10, 10};
    o.shape.radius = 1.0f;
    log.lines.clear();
    fresh.Insert(&o.octree_entry);
    ASSERT_EQ(log.lines.size(), 1u);
    // One growth writes one line, with the new root edge printed to six decimals.
    EXPECT_EQ(log.lines[0], "octree::scale = 125.250000\n");
    EXPECT_FLOAT_EQ(o.octree_entry.cellEdge, 7.828125f);
    fresh.Remove(&o.octree_entry);
}

struct LevelCase {
    float radius;
    float speed;
    int kind;
    float cellEdge;
};

TEST_F(OctreeTest, LevelFollowsSizeAndSpeed)
{
    // The cell edge is the smallest level edge not below the entry's size. Box 2 gives 7.828125
    // and box 20 gives 31.3125. Speed enlarges a sphere's size, and 40 exceeds 31.3125, so that
    // entry lands at the root. For meshes, box 6 still fits 7.828125 while box 8 needs 15.65625.
    const LevelCase cases[] = {
        {1.0f, 0.0f, kShapeSphere, 7.828125f},
        {10.0f, 0.0f, kShapeSphere, 31.3125f},
        {10.0f, 100.0f, kShapeSphere, 62.625f},    // size 40 stops at the root
        {10.0f, 100.0f, kShapeLine, 31.3125f},     // a line's speed does not count
        {3.0f, 0.0f, kShapeMesh, 7.828125f},
        {4.0f, 0.0f, kShapeMesh, 15.65625f},
    };
    for (const LevelCase& c : cases) {
        // Every case files at the same point, and each is removed before the next, so earlier
        // cases leave no pairs behind.
        Object* o = Make(1, 1, {31, 31, 31}, c.radius);
        o->velocity = {c.speed, 0, 0};
        o->shape.kind = c.kind;
        ASSERT_TRUE(tree.Insert(&o->octree_entry));
        const OctreeEntry& e = o->octree_entry;
        EXPECT_FLOAT_EQ(e.cellEdge, c.cellEdge) << c.radius << " " << c.speed;
        EXPECT_FLOAT_EQ(e.boxEdge, 2.0f * c.radius);
        // corner 0 lies inside the recorded cell
        const float corner = 31.0f - c.radius;
        EXPECT_LE(e.cellOrigin.x, corner);
        EXPECT_LT(corner, e.cellOrigin.x + e.cellEdge);
        // Eight list nodes are expected even when the entry is filed in the root itself.
        EXPECT_EQ(Links(&e), 8);
        tree.Remove(&o->octree_entry);
        EXPECT_EQ(Links(&e), 0);
    }
    // Cells left empty went back to the pool; the smallest cells (edge
    // 7.828125, half-edge not above 7.7) were never split.
    EXPECT_EQ(CountCells(tree.root), 1);
}

TEST_F(OctreeTest, SmallestCellsAreNotSplit)
{
    // A box of 0.02 goes to the smallest level, and none of its eight cells has children.
    Object* big = Make(1, 1, {20, 20, 20}, 0.01f);
    ASSERT_TRUE(tree.Insert(&big->octree_entry));
    EXPECT_FLOAT_EQ(big->octree_entry.cellEdge, 7.828125f);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(big->octree_entry.cells[k]->childCount, 0u);
}

// The two centres are 1 apart with radius 1, so their boxes overlap in shared cells. Filing both
// again must not add a duplicate pair.
TEST_F(OctreeTest, NearbyShipsPairOnceEvenWhenReinserted)
{
    Object* a = Make(1, 1, {20, 20, 20}, 1.0f);
    Object* b = Make(2, 1, {21, 20, 20}, 1.0f);
    ASSERT_TRUE(tree.Insert(&a->octree_entry));
    ASSERT_TRUE(tree.Insert(&b->octree_entry));
    EXPECT_EQ(tree.pairs.size(), 1u);
    ASSERT_TRUE(tree.Insert(&b->octree_entry));
    ASSERT_TRUE(tree.Insert(&a->octree_entry));
    EXPECT_EQ(tree.pairs.size(), 1u);
    EXPECT_TRUE(HasPair(a, b));  // the last filed of two ships comes first
    ExpectPairsConsistent();
    // Re-filing leaves no stale list nodes behind.
    EXPECT_EQ(Links(&a->octree_entry), 8);
    EXPECT_EQ(Links(&b->octree_entry), 8);
}

TEST_F(OctreeTest, FarApartObjectsDoNotPair)
{
    // Corners about 50 apart on each axis fall in different smallest cells, so no pair forms.
    Object* a = Make(1, 1, {5, 5, 5}, 1.0f);
    Object* b = Make(2, 1, {55, 55, 55}, 1.0f);
    tree.Insert(&a->octree_entry);
    tree.Insert(&b->octree_entry);
    EXPECT_TRUE(tree.pairs.empty());
}

TEST_F(OctreeTest, LargeObjectPairsWithSmallOnesBelowIt)
{
    Object* small = Make(1, 1, {20, 20, 20}, 1.0f);
    // Box 40 exceeds 31.3125, so this entry lands in the root, as in the speed-40 level case.
    Object* big = Make(2, 1, {30, 30, 30}, 20.0f);  // filed at the root
    tree.Insert(&small->octree_entry);
    tree.Insert(&big->octree_entry);
    EXPECT_TRUE(HasPair(small, big) || HasPair(big, small));
    EXPECT_EQ(tree.pairs.size(), 1u);
}

TEST_F(OctreeTest, FamilyMembersNeverPair)
{
    // Parent with child, and child with sibling, are all excluded, even though all three boxes
    // overlap.
    Object* parent = Make(1, 1, {20, 20, 20}, 1.0f);
    Object* child = Make(2, 1, {20.5f, 20, 20}, 1.0f);
    Object* sibling = Make(3, 1, {21, 20, 20}, 1.0f);
    child->parent = parent;
    sibling->parent = parent;
    tree.Insert(&parent->octree_entry);
    tree.Insert(&child->octree_entry);
    tree.Insert(&sibling->octree_entry);
    EXPECT_TRUE(tree.pairs.empty());
    child->parent = nullptr;  // the fixture's objects must not keep links
    sibling->parent = nullptr;
}

TEST_F(OctreeTest, InteractionTableChoosesTheFirstOfAPair)
{
    // Classes 2, 1, 0 and 9 are what the test names call missile, ship, station and explosion.
    // Whether a pair forms and which entry comes first both depend on the two classes.
    Object* missile = Make(1, 1, {20, 20, 20}, 1.0f, 2);
    Object* ship = Make(2, 1, {21, 20, 20}, 1.0f, 1);
    Object* station = Make(3, 1, {20, 21, 20}, 1.0f, 0);
    Object* explosion = Make(4, 1, {20, 20, 21}, 1.0f, 9);
    tree.Insert(&missile->octree_entry);
    tree.Insert(&ship->octree_entry);
    tree.Insert(&station->octree_entry);
    tree.Insert(&explosion->octree_entry);
    EXPECT_TRUE(HasPair(ship, missile));
    EXPECT_FALSE(HasPair(missile, ship));
    EXPECT_TRUE(HasPair(ship, station));
    EXPECT_TRUE(HasPair(missile, station));
    EXPECT_FALSE(HasPair(station, explosion) || HasPair(explosion, station));
    EXPECT_FALSE(HasPair(missile, explosion) || HasPair(explosion, missile));
    EXPECT_TRUE(HasPair(explosion, ship));  // row 9 column 1; row 1 column 9 is 0
    // 4 of the 6 possible pairs: every pair involving the explosion except the one with the ship
    // is absent.
    EXPECT_EQ(tree.pairs.size(), 4u);
    ExpectPairsConsistent();
}

TEST_F(OctreeTest, PairsOrderByObjectIdThenNode)
{
    // keys as (id, node); all ships, all in one small region
    Object* a = Make(2, 1, {20, 20, 20}, 1.0f);
    // Four ships whose boxes all overlap give all 4·3/2 = 6 pairs. Ordering by id first, then
    // node, puts (1,3) before (1,7) before (2,1) before (300,0).
    Object* b = Make(1, 7, {20.5f, 20, 20}, 1.0f);
    Object* c = Make(1, 3, {21, 20, 20}, 1.0f);
    Object* d = Make(300, 0, {21.5f, 20, 20}, 1.0f);
    for (Object* o : {a, b, c, d})
        tree.Insert(&o->octree_entry);
    ASSERT_EQ(tree.pairs.size(), 6u);
    const ObjectKeyLess less;
    const OctreePair* previous = nullptr;
    for (const auto& p : tree.pairs) {
        if (previous) {
            const ObjectKey pf = previous->first->owner->key, f = p.first->owner->key;
            const bool ordered = less(pf, f) ||
                                 (pf == f && less(previous->second->owner->key, p.second->owner->key));
            EXPECT_TRUE(ordered);
        }
        previous = &p;
    }
    EXPECT_EQ(tree.pairs.begin()->first->owner, c);  // id 1 node 3 is smallest
}

TEST_F(OctreeTest, RemoveTakesPairsOutAndFreesCells)
{
    Object* a = Make(1, 1, {20, 20, 20}, 1.0f);
    // b has class 2, so against the two ships it is second in both pairs; a–c is the third pair.
    Object* b = Make(2, 1, {21, 20, 20}, 1.0f, 2);
    Object* c = Make(3, 1, {20, 21, 20}, 1.0f);
    for (Object* o : {a, b, c})
        tree.Insert(&o->octree_entry);
    ASSERT_EQ(tree.pairs.size(), 3u);
    EXPECT_EQ(tree.Remove(&b->octree_entry), 1);  // b is first in none, second in two
    EXPECT_EQ(tree.pairs.size(), 1u);
    ExpectPairsConsistent();
    EXPECT_FALSE(b->octree_entry.IsFiled());
    // A second Remove of the same entry returns the same value and changes nothing.
    EXPECT_EQ(tree.Remove(&b->octree_entry), 1);  // removing twice is harmless
    tree.Remove(&a->octree_entry);
    tree.Remove(&c->octree_entry);
    EXPECT_TRUE(tree.pairs.empty());
    EXPECT_EQ(CountCells(tree.root), 1);

    MemoryReport report;
    // With only the root left, the report is the tree object plus one cell, filed under the one
    // label given.
    EXPECT_EQ(tree.ReportMemory(report, "oe.octree"), sizeof(Octree) + sizeof(OctreeCell));
    ASSERT_EQ(report.Items().size(), 1u);
    EXPECT_EQ(report.Items().begin()->second, "oe.octree");
}

TEST_F(OctreeTest, MoveRefilesOnlyWhenCornerZeroLeavesItsCell)
{
    Object* a = Make(1, 3, {20, 20, 20}, 1.0f);  // object id 1 of node 3
    Object* b = Make(2, 1, {21, 20, 20}, 1.0f);
    tree.Insert(&a->octree_entry);
    tree.Insert(&b->octree_entry);
    const GVector origin = a->octree_entry.cellOrigin;
    OctreeCell* cells[8];
    std::copy(a->octree_entry.cells, a->octree_entry.cells + 8, cells);

    // Corner 0 moves from 19 to about 19.5, 19.2, 19.1. On the 7.828125 grid, 19 lies in the cell
    // [15.65625, 23.484375) on each axis and stays there, so no re-filing happens and the pair
    // stays.
    a->position = {20.5f, 20.2f, 20.1f};  // corner 0 stays in its cell
    tree.Move(&a->octree_entry);
    EXPECT_TRUE(std::equal(cells, cells + 8, a->octree_entry.cells));
    EXPECT_EQ(tree.pairs.size(), 1u);

    // Corner 0 at 49 is far from b, so after re-filing into a new cell the pair with b is gone.
    a->position = {50, 50, 50};
    tree.Move(&a->octree_entry);
    EXPECT_NE(a->octree_entry.cellOrigin.x, origin.x);
    EXPECT_LE(a->octree_entry.cellOrigin.x, 49.0f);
    EXPECT_GT(a->octree_entry.cellOrigin.x + a->octree_entry.cellEdge, 49.0f);
    EXPECT_TRUE(tree.pairs.empty());
    EXPECT_EQ(Links(&a->octree_entry), 8);
    EXPECT_EQ(log.Count("increased scale"), 0);

    // Corner 199 lies past the 62.625 root, so Move grows the root. The logged key shows node 3
    // before id 1.
    a->position = {200, 50, 50};
    tree.Move(&a->octree_entry);
    EXPECT_EQ(log.Count("octree: object 3:1 (unknown) increased scale\n"), 1);
}

TEST_F(OctreeTest, MoveFilesAnEntryThatIsNotFiled)
{
    Object* a = Make(1, 1, {20, 20, 20}, 1.0f);
    // Move on an entry that is not filed files it, just as Insert would.
    tree.Move(&a->octree_entry);
    EXPECT_TRUE(a->octree_entry.IsFiled());
    EXPECT_EQ(Links(&a->octree_entry), 8);
}

TEST_F(OctreeTest, PositionBeyondLimitIsNotFiled)
{
    Object* a = Make(1, 1, {20, 20, 20}, 1.0f);
    Object* b = Make(2, 1, {21, 20, 20}, 1.0f);
    tree.Insert(&a->octree_entry);
    tree.Insert(&b->octree_entry);
    ASSERT_EQ(tree.pairs.size(), 1u);

    // Corner 0 is (2e7 - 1, -1, -1); at 2e7 floats are spaced 2 apart, so x prints as 20000000.
    b->position = {2.0e7f, 0, 0};
    EXPECT_FALSE(tree.Insert(&b->octree_entry));
    EXPECT_EQ(log.Count("octree warning: point 20000000.000000,-1.000000,-1.000000\n"), 1)
        << (log.lines.empty() ? "" : log.lines.back());
    // The failed Insert also unfiles the entry and drops its old pair with a, and the root keeps
    // its size.
    EXPECT_FALSE(b->octree_entry.IsFiled());
    EXPECT_EQ(Links(&b->octree_entry), 0);
    // An entry that is not filed keeps no pairs that could outlive its object.
    EXPECT_TRUE(tree.pairs.empty());
    EXPECT_FLOAT_EQ(tree.rootEdge, 62.625f);
}

TEST_F(OctreeTest, RemoveFromPCSErasesBothDirections)
{
    Object* a = Make(1, 1, {20, 20, 20}, 1.0f);
    Object* b = Make(2, 1, {21, 20, 20}, 1.0f);
    Object* c = Make(3, 1, {20, 21, 20}, 1.0f);
    for (Object* o : {a, b, c})
        tree.Insert(&o->octree_entry);
    ASSERT_EQ(tree.pairs.size(), 3u);
    // The set erases the pair through the iterator, and what remains must still walk in order.
    tree.RemoveFromPCS(tree.pairs.begin());
    EXPECT_EQ(tree.pairs.size(), 2u);
    ExpectPairsConsistent();

    // The pair is copied by value before erasing, because the iterator into the set does not
    // survive the erase.
    const OctreePair next = *tree.pairs.begin();
    tree.RemoveFromPCS(tree.pairs.begin());
    EXPECT_EQ(tree.pairs.count(next), 0u);
    EXPECT_EQ(tree.pairs.size(), 1u);
    ExpectPairsConsistent();
}

TEST_F(OctreeTest, DestroyedTreeLeavesItsEntriesUnfiled)
{
    Object* small = Make(1, 1, {20, 20, 20}, 1.0f);
    Object* big = Make(2, 1, {30, 30, 30}, 20.0f);  // filed in the root itself
    {
        Octree local;
        ASSERT_TRUE(local.Insert(&small->octree_entry));
        ASSERT_TRUE(local.Insert(&big->octree_entry));
        ASSERT_EQ(local.pairs.size(), 1u);
    }
    for (const Object* o : {small, big}) {
        EXPECT_FALSE(o->octree_entry.IsFiled());
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(o->octree_entry.links[k], nullptr);
        EXPECT_EQ(o->octree_entry.leads, nullptr);
        EXPECT_EQ(o->octree_entry.follows, nullptr);
    }
    // They start afresh in another tree.
    tree.Insert(&small->octree_entry);
    tree.Insert(&big->octree_entry);
    EXPECT_EQ(tree.pairs.size(), 1u);
    ExpectPairsConsistent();
}

// A large object in the root leads a pair with each of forty small ones
// filed below it in shuffled key order; those pairs, and the ones their
// re-filings drop and file again, walk in pair order, and the walk resumes
// after any keys where a scan of it does.
TEST_F(OctreeTest, ManyPairsOfOneEntryWalkInOrderAndResumeAfterAnyKeys)
{
    Object* hub = Make(500, 1, {31, 31, 31}, 20.0f, 9);  // class 9 leads its pairs with ships
    tree.Insert(&hub->octree_entry);
    // Ids 1..40 are shuffled with a fixed seed, so each run files them in the same non-sorted
    // order.
    std::vector<uint16_t> ids(40);
    std::iota(ids.begin(), ids.end(), uint16_t{1});
    std::mt19937 rng(3);
    std::shuffle(ids.begin(), ids.end(), rng);
    std::uniform_real_distribution<float> coord(6.0f, 56.0f), step(-3.0f, 3.0f);
    for (uint16_t id : ids) {
        // Node alternates between 1 and 2 by id parity, so pairs differ in both key parts. A box
        // of 1 with corners between 5.5 and 55.5 stays inside the root.
        Object* o = Make(id, static_cast<uint16_t>(1 + id % 2), {coord(rng), coord(rng), coord(rng)}, 0.5f);
        tree.Insert(&o->octree_entry);
    }
    size_t led = 0;
    for (const auto& p : tree.pairs)
        led += p.first == &hub->octree_entry;
    EXPECT_EQ(led, ids.size());
    ExpectPairsConsistent();
    ExpectResumesAfterAnyKeys();
    for (int round = 0; round < 4; ++round) {
        for (auto& o : objects) {
            if (o.get() == hub)
                continue;
            for (float* axis : {&o->position.x, &o->position.y, &o->position.z})
                *axis = std::clamp(*axis + step(rng), 2.0f, 54.0f);
            tree.Move(&o->octree_entry);
        }
        ExpectPairsConsistent();
        ExpectResumesAfterAnyKeys();
    }
}

// An object whose key changed walks under its new key once it is filed again.
TEST_F(OctreeTest, RefiledObjectWalksUnderItsNewKey)
{
    Object* a = Make(1, 1, {20, 20, 20}, 1.0f);
    Object* b = Make(2, 1, {21, 20, 20}, 1.0f);
    Object* c = Make(3, 1, {20, 21, 20}, 1.0f);
    for (Object* o : {a, b, c})
        tree.Insert(&o->octree_entry);
    // Ships a, b, c give three pairs; the later-filed ship leads, so (2,1) comes first.
    ASSERT_EQ(tree.pairs.begin()->first->owner, b);  // (b, a) comes first
    a->key = MakeObjectKey(9, 1);
    // Insert on an entry that is already filed files it again and rebuilds its pairs under the
    // current key.
    tree.Insert(&a->octree_entry);  // pairs again, now first in both of its pairs
    std::vector<std::pair<uint16_t, uint16_t>> walk;
    for (const auto& p : tree.pairs)
        walk.emplace_back(ObjectKeyId(p.first->owner->key), ObjectKeyId(p.second->owner->key));
    const std::vector<std::pair<uint16_t, uint16_t>> expected{{3, 2}, {9, 2}, {9, 3}};
    EXPECT_EQ(walk, expected);
    ExpectResumesAfterAnyKeys();
}

// Objects without pairs that come and go do not disturb a walk, even when
// so many leave that the walk index is tidied under it.
TEST_F(OctreeTest, WalkGoesOnWhileLonelyObjectsComeAndGo)
{
    std::vector<Object*> lonely;
    // Centres 100 apart with boxes 2 wide give no pairs, while forcing the root to grow along x.
    for (uint16_t i = 1; i <= 1500; ++i)
        lonely.push_back(Make(i, 1, {100.0f * i, 0, 0}, 1.0f));
    for (uint16_t i = 0; i < 5; ++i) {
        // Five separate couples, 0.5 apart, give exactly five pairs.
        Make(static_cast<uint16_t>(2001 + 2 * i), 1, {100.0f * i + 50.0f, 500, 0}, 1.0f);
        Make(static_cast<uint16_t>(2002 + 2 * i), 1, {100.0f * i + 50.5f, 500, 0}, 1.0f);
    }
    for (auto& o : objects)
        tree.Insert(&o->octree_entry);
    std::vector<OctreePair> expected(tree.pairs.begin(), tree.pairs.end());
    ASSERT_EQ(expected.size(), 5u);

    std::vector<OctreePair> walked;
    // The iterator is held across 1100 removals and one insert that grows the root downward, then
    // resumed; the rest of the walk must match the copy taken before.
    auto it = tree.pairs.begin();
    walked.push_back(*it);
    for (size_t i = 0; i < 1100; ++i)
        tree.Remove(&lonely[i]->octree_entry);
    Object* late = Make(3000, 1, {-5000, 0, 0}, 1.0f);
    tree.Insert(&late->octree_entry);
    for (++it; it != tree.pairs.end(); ++it)
        walked.push_back(*it);
    EXPECT_EQ(walked, expected);
    ExpectPairsConsistent();
}

// A move keeps the pairs its new filing finds again and drops the others;
// the set must end as taking the object out and filing it again leaves it.
// Twin objects go through both, with random moves, sizes, speeds, classes
// and now and then a new key, and the two walks must stay equal.
TEST_F(OctreeTest, MoveEndsAsRemoveAndInsertWould)
{
    Octree reference;
    std::vector<std::unique_ptr<Object>> twins;
    std::mt19937 rng(11);
    // The reference tree only ever uses Remove then Insert, and each twin copies its partner's
    // key, position, velocity, shape and class.
    std::uniform_real_distribution<float> coord(0.0f, 120.0f), radius(0.3f, 8.0f), step(-6.0f, 6.0f);
    std::uniform_int_distribution<int> cls(0, 11);
    for (uint16_t i = 1; i <= 80; ++i) {
        const GVector at{coord(rng), coord(rng), coord(rng)};
        Object* o = Make(i, static_cast<uint16_t>(1 + i % 3), at, radius(rng), cls(rng));
        o->velocity = {step(rng) * 10.0f, 0, 0};
        twins.push_back(std::make_unique<Object>());
        Object* t = twins.back().get();
        t->key = o->key;
        t->position = o->position;
        t->velocity = o->velocity;
        t->shape = o->shape;
        t->collision_class = o->collision_class;
        tree.Insert(&o->octree_entry);
        reference.Insert(&t->octree_entry);
    }
    auto walk = [](const Octree& t) {
        std::vector<std::pair<ObjectKey, ObjectKey>> keys;
        for (const auto& p : t.pairs)
            keys.emplace_back(p.first->owner->key, p.second->owner->key);
        return keys;
    };
    uint16_t nextId = 1000;
    for (int round = 0; round < 30; ++round) {
        for (size_t i = 0; i < objects.size(); ++i) {
            Object* o = objects[i].get();
            Object* t = twins[i].get();
            const GVector delta{step(rng), step(rng), step(rng)};
            o->position += delta;
            t->position = o->position;
            if ((i + round) % 23 == 0) {
                o->key = t->key = MakeObjectKey(nextId++, 1);
                o->position.x += 40.0f;  // far enough to be filed again
                t->position = o->position;
            }
            // Decides for the reference whether corner 0 has left the twin's recorded cell. The
            // check runs on the reference entry, before either tree is touched this step.
            const OctreeEntry& e = t->octree_entry;
            const float r = e.boxEdge / 2.0f;
            const GVector c = t->position - GVector{r, r, r};
            const bool inside = e.cellOrigin.x <= c.x && c.x < e.cellOrigin.x + e.cellEdge &&
                                e.cellOrigin.y <= c.y && c.y < e.cellOrigin.y + e.cellEdge &&
                                e.cellOrigin.z <= c.z && c.z < e.cellOrigin.z + e.cellEdge;
            tree.Move(&o->octree_entry);
            // The reference refiles exactly when corner 0 left its cell, the rule Move was shown
            // to follow; a key change with the corner still inside is not refiled by either tree.
            if (!inside) {
                reference.Remove(&t->octree_entry);
                reference.Insert(&t->octree_entry);
            }
        }
        ASSERT_EQ(walk(tree), walk(reference)) << "round " << round;
        ASSERT_EQ(tree.rootEdge, reference.rootEdge);
        ExpectSameCells(tree.root, reference.root, "root/");
        ExpectPairsConsistent();
    }
    // The twins are not in the fixture vector, so they are taken out here; otherwise the reference
    // would still hold their entries when it is destroyed after them.
    for (auto& t : twins)
        reference.Remove(&t->octree_entry);
}

// Random insertions, moves and removals keep the tree and its pairs
// consistent and leave only the root behind.
TEST_F(OctreeTest, RandomTrafficKeepsTreeConsistent)
{
    std::mt19937 rng(7);
    // Wide coordinates, radii up to 30 and speeds up to 300 make the root grow and put many
    // entries in large cells. Node i % 3 includes node 0.
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f), radius(0.1f, 30.0f);
    std::uniform_int_distribution<int> cls(0, 11);
    for (uint16_t i = 1; i <= 60; ++i) {
        Object* o = Make(i, static_cast<uint16_t>(i % 3), {coord(rng), coord(rng), coord(rng)},
                         radius(rng), cls(rng));
        o->velocity = {coord(rng), 0, 0};
        tree.Insert(&o->octree_entry);
    }
    for (int round = 0; round < 5; ++round) {
        for (auto& o : objects) {
            o->position += GVector{coord(rng), coord(rng), coord(rng)} * 0.1f;
            tree.Move(&o->octree_entry);
        }
    }
    ExpectPairsConsistent();
    // Removing every other object must leave no pair naming an unfiled entry.
    for (size_t i = 0; i < objects.size(); i += 2)
        tree.Remove(&objects[i]->octree_entry);
    ExpectPairsConsistent();
    for (const auto& p : tree.pairs) {
        EXPECT_TRUE(p.first->IsFiled());
        EXPECT_TRUE(p.second->IsFiled());
    }
    for (auto& o : objects) {
        const int links = Links(&o->octree_entry);
        // Every entry, filed or not, must show the all-or-nothing link count of 8 or 0.
        EXPECT_EQ(links, o->octree_entry.IsFiled() ? 8 : 0);
        tree.Remove(&o->octree_entry);
    }
    EXPECT_TRUE(tree.pairs.empty());
    EXPECT_EQ(CountCells(tree.root), 1);
}

// --- range queries ---

class OctreeQueryTest : public OctreeTest {
protected:
    void SetUp() override
    {
        OctreeTest::SetUp();
        // The four objects are a ship, a second ship with a type flag, a missile and a distant
        // station, with categories 1, 1, 2 and 3 and classes 1, 1, 2 and 0.
        ship = Make(1, 1, {20, 20, 20}, 1.0f, 1);
        ship->category = 1;
        flaggedShip = Make(2, 1, {22, 20, 20}, 1.0f, 1);
        flaggedShip->category = 1;
        flaggedShip->type = 0x8005;
        missile = Make(3, 1, {20, 23, 20}, 0.5f, 2);
        missile->category = 2;
        farStation = Make(4, 1, {50, 50, 50}, 3.0f, 0);
        farStation->category = 3;
        for (auto& o : objects)
            tree.Insert(&o->octree_entry);
    }
    // Sorting by pointer makes the comparison independent of the order in which a query appends.
    std::vector<const Object*> Owners(const std::vector<OctreeEntry*>& out) const
    {
        std::vector<const Object*> owners;
        for (const OctreeEntry* e : out)
            owners.push_back(e->owner);
        std::sort(owners.begin(), owners.end());
        return owners;
    }
    std::vector<const Object*> Sorted(std::vector<const Object*> v) const
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    Object* ship = nullptr;
    Object* flaggedShip = nullptr;
    Object* missile = nullptr;
    Object* farStation = nullptr;
};

TEST_F(OctreeQueryTest, SphereQueryAppendsEachMatchOnce)
{
    // Only the three new matches are counted, the flagged ship at distance 2 and the missile at 3
    // among them; the pre-seeded element stays, giving size 4.
    std::vector<OctreeEntry*> out{&ship->octree_entry};  // appended to, never cleared
    EXPECT_EQ(tree.QuerySphere(out, {20, 20, 20}, -1, -1, 5.0f), 3);
    ASSERT_EQ(out.size(), 4u);
    out.erase(out.begin());
    EXPECT_EQ(Owners(out), Sorted({ship, flaggedShip, missile}));

    out.clear();
    // A radius of 200 from the origin reaches even the station, about 87 away.
    EXPECT_EQ(tree.QuerySphere(out, {0, 0, 0}, -1, -1, 200.0f), 4);
    EXPECT_EQ(out.size(), 4u);
}

TEST_F(OctreeQueryTest, SphereReachAddsTheObjectRadius)
{
    std::vector<OctreeEntry*> out;
    // distance 3 to the missile; reach 2.5 + 0.5 = 3 accepts, 2.4 + 0.5 rejects
    EXPECT_EQ(tree.QuerySphere(out, {20, 20, 20}, 2, -1, 2.5f), 1);
    EXPECT_EQ(tree.QuerySphere(out, {20, 20, 20}, 2, -1, 2.4f), 0);
    EXPECT_EQ(tree.QuerySphere(out, {100, 100, 100}, -1, -1, 10.0f), 0);  // outside the root
}

struct FilterCase {
    int generic;
    int cls;
    int expected;
};

TEST_F(OctreeQueryTest, FiltersSelectCategoryFlagAndClass)
{
    // -1 disables a filter. Category 1 matches both ships, class 1 matches both ships too, and
    // category 1 with class 2 matches nothing, because both filters must pass. Sphere and cylinder
    // must agree: the cylinder runs along the diagonal through both (20,20,20) and (50,50,50), and
    // the farthest object, the missile, is only about 2.45 from it, well within 10.
    const FilterCase cases[] = {
        {-1, -1, 4}, {1, -1, 2}, {0x8001, -1, 1}, {2, -1, 1}, {3, -1, 1},
        {0, -1, 0},  {-1, 1, 2}, {-1, 2, 1},      {1, 2, 0},  {0x8002, -1, 0},
    };
    for (const FilterCase& c : cases) {
        std::vector<OctreeEntry*> out;
        EXPECT_EQ(tree.QuerySphere(out, {30, 30, 30}, c.generic, c.cls, 100.0f), c.expected)
            << c.generic << " " << c.cls;
        out.clear();
        EXPECT_EQ(tree.QueryCylinder(out, {0, 0, 0}, {60, 60, 60}, c.generic, c.cls, 10.0f),
                  c.expected)
            << c.generic << " " << c.cls;
    }
    std::vector<OctreeEntry*> out;
    tree.QuerySphere(out, {30, 30, 30}, 0x8001, -1, 100.0f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->owner, flaggedShip);
}

TEST_F(OctreeQueryTest, CylinderQueryMeasuresToTheSegment)
{
    std::vector<OctreeEntry*> out;
    // along x at y = z = 20: ship and flagged ship on it, missile 3 off it
    EXPECT_EQ(tree.QueryCylinder(out, {0, 20, 20}, {40, 20, 20}, -1, -1, 1.0f), 2);
    EXPECT_EQ(Owners(out), Sorted({ship, flaggedShip}));
    out.clear();
    EXPECT_EQ(tree.QueryCylinder(out, {0, 20, 20}, {40, 20, 20}, -1, -1, 2.5f), 3);
    out.clear();
    // the segment ends before the flagged ship's reach
    EXPECT_EQ(tree.QueryCylinder(out, {0, 20, 20}, {20.5f, 20, 20}, -1, -1, 0.1f), 1);
}

TEST_F(OctreeQueryTest, DegenerateCylinderFindsNothing)
{
    std::vector<OctreeEntry*> out;
    // A zero-length segment finds nothing and appends nothing, even with the ship's centre exactly
    // on it.
    EXPECT_EQ(tree.QueryCylinder(out, {20, 20, 20}, {20, 20, 20}, -1, -1, 50.0f), 0);
    EXPECT_TRUE(out.empty());
}

TEST_F(OctreeQueryTest, EachQueryAdvancesTheStamp)
{
    const uint32_t before = tree.stamp;
    std::vector<OctreeEntry*> out;
    tree.QuerySphere(out, {20, 20, 20}, 3, -1, 1.0f);
    tree.QueryCylinder(out, {20, 20, 20}, {21, 20, 20}, 3, -1, 1.0f);
    // One increment per query, whether or not anything matched.
    EXPECT_EQ(tree.stamp, before + 2);
    // Entries rejected by the filters are still marked as visited.
    EXPECT_EQ(ship->octree_entry.queryStamp, tree.stamp);
}

}  // namespace
