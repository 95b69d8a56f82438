// The render octree: growth, the level an entry is filed at, pruning,
// re-filing, single reports, the coordinate limit, and random scenes checked
// against a brute-force scan.
#include "nq/supervisor/renderoctree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqobject.h"
#include "testlog.h"

namespace {

// A positioned object with its octree entry.
struct Item {
    // Position and radius are set before the entry is initialised with the object it describes.
    explicit Item(GVector position, float radius)
    {
        object.m_position = position;
        object.m_radius = radius;
        entry.Init(&object);
    }
    NQ3DObject object;
    RenderOctreeEntry entry;
};

// Wraps QuerySphere with two checks on every call: its returned count must match the entries it
// appended, and no entry may be reported twice. Returning a set makes comparisons independent of
// report order.
std::set<RenderOctreeEntry*> Query(RenderOctree& tree, GVector centre, float radius, float maxDistance = 0)
{
    std::vector<RenderOctreeEntry*> found;
    int count = tree.QuerySphere(&found, centre, radius, maxDistance);
    EXPECT_EQ(count, static_cast<int>(found.size()));
    std::set<RenderOctreeEntry*> unique(found.begin(), found.end());
    EXPECT_EQ(unique.size(), found.size()) << "an entry was reported twice";
    return unique;
}

// Counts the parent links up to the root, so a child of the root has depth 1.
int Depth(const RenderOctreeCell* cell)
{
    int depth = 0;
    for (; cell->parent; cell = cell->parent)
        ++depth;
    return depth;
}

TEST(RenderOctree, StartsAsOneCellAndGrowsDownTowardsALowCorner)
{
    RenderOctree tree;
    EXPECT_EQ(tree.cellCount, 1);
    // A fresh tree is one root cell of side 62.625 with its low corner at origin 0.
    EXPECT_FLOAT_EQ(tree.rootSize, 62.625f);
    EXPECT_FLOAT_EQ(tree.origin, 0.0f);

    Item item({-99, 10, 10}, 1);  // lowest corner x = -100
    ASSERT_TRUE(tree.Insert(&item.entry));
    // Each downward step doubles the root and moves the origin down by the old size. Origin and
    // size go from 0 and 62.625 to -62.625 and 125.25, then to -187.875 and 250.5, the first span
    // that reaches the corner at -100.
    EXPECT_FLOAT_EQ(tree.origin, -187.875f);
    EXPECT_FLOAT_EQ(tree.rootSize, 250.5f);
    EXPECT_EQ(tree.insertCount, 1);
}

TEST(RenderOctree, ARootWithChildrenGrowsUnderANewRoot)
{
    RenderOctree tree;
    Item inside({10, 10, 10}, 1);
    ASSERT_TRUE(tree.Insert(&inside.entry));
    RenderOctreeCell* oldRoot = tree.root;
    ASSERT_GT(oldRoot->childCount, 0);

    // The lowest corner, -31, lies below origin 0 but within one step (-62.625). The old root, now
    // the upper half on every axis, becomes children[7].
    Item below({-30, 10, 10}, 1);  // one step down
    ASSERT_TRUE(tree.Insert(&below.entry));
    EXPECT_NE(tree.root, oldRoot);
    EXPECT_EQ(tree.root->children[7], oldRoot);
    EXPECT_FLOAT_EQ(tree.origin, -62.625f);

    RenderOctreeCell* lowRoot = tree.root;
    // The upper side, 101, is beyond the current 62.625, so the root grows upward. The origin
    // stays at -62.625, the size doubles to 250.5, and the previous root becomes children[0].
    Item above({100, 10, 10}, 1);  // one step up
    ASSERT_TRUE(tree.Insert(&above.entry));
    EXPECT_EQ(tree.root->children[0], lowRoot);
    EXPECT_FLOAT_EQ(tree.rootSize, 250.5f);
    // A 200-radius query around the first item still finds all three items after both growths.
    EXPECT_EQ(Query(tree, {10, 10, 10}, 200).size(), 3u);
}

TEST(RenderOctree, SmallEntriesAreFiledThreeLevelsBelowAFreshRoot)
{
    RenderOctree tree;
    Item item({20, 20, 20}, 2);  // side 4 < 7.7
    ASSERT_TRUE(tree.Insert(&item.entry));
    // Three halvings of 62.625 give 7.828125, and the cell origin 15.65625 is twice that, so the
    // entry lies in the third cell along each axis.
    EXPECT_FLOAT_EQ(item.entry.cellSize, 7.828125f);
    for (RenderOctreeCell* cell : item.entry.cells)
        EXPECT_EQ(Depth(cell), 3);
    // The recorded cell holds the lowest corner (18, 18, 18).
    for (float origin : item.entry.cellOrigin)
        EXPECT_FLOAT_EQ(origin, 15.65625f);
}

TEST(RenderOctree, RemovingTheLastEntryOfABranchFreesItUpToALiveCell)
{
    RenderOctree tree;
    Item a({5, 5, 5}, 1);
    Item b({50, 50, 50}, 1);
    ASSERT_TRUE(tree.Insert(&a.entry));
    // Item b at 50 needs cells of its own, so the count rises. Removing b must drop it back
    // exactly to the count with a alone.
    int cellsWithA = tree.cellCount;
    ASSERT_TRUE(tree.Insert(&b.entry));
    EXPECT_GT(tree.cellCount, cellsWithA);

    EXPECT_TRUE(tree.Remove(&b.entry));
    EXPECT_EQ(tree.cellCount, cellsWithA);
    // Removal clears every recorded cell pointer of the entry.
    for (RenderOctreeCell* cell : b.entry.cells)
        EXPECT_EQ(cell, nullptr);
    EXPECT_TRUE(tree.Remove(&a.entry));
    // With both entries gone, the tree prunes back to its single root with no children, and
    // removeCount counts both removals.
    EXPECT_EQ(tree.cellCount, 1);
    EXPECT_EQ(tree.root->childCount, 0);
    EXPECT_EQ(tree.removeCount, 2);
    EXPECT_TRUE(Query(tree, {5, 5, 5}, 100).empty());
}

TEST(RenderOctree, MovingInsideTheRecordedCellDoesNotRefile)
{
    RenderOctree tree;
    Item item({20, 20, 20}, 2);
    ASSERT_TRUE(tree.Insert(&item.entry));
    float upper = item.entry.cellOrigin[0] + item.entry.cellSize;  // 23.484375

    item.object.m_position.x = upper + 2 - 0.01f;  // lowest corner just below the upper side
    // Update returns false while the lowest corner stays inside the recorded cell. It returns true
    // when it re-files the entry, here into the next cell, whose origin is the old upper side.
    EXPECT_FALSE(tree.Update(&item.entry));
    item.object.m_position.x = upper + 2;  // lowest corner on the upper side
    EXPECT_TRUE(tree.Update(&item.entry));
    EXPECT_FLOAT_EQ(item.entry.cellOrigin[0], upper);
    EXPECT_EQ(Query(tree, item.object.m_position, 0.5f).size(), 1u);
}

TEST(RenderOctree, ARadiusChangeAloneDoesNotRefile)
{
    RenderOctree tree;
    Item item({20, 20, 20}, 2);
    ASSERT_TRUE(tree.Insert(&item.entry));
    // The recorded side stays 4, twice the old radius 2. The radius change neither re-files the
    // entry nor updates the side.
    item.object.m_radius = 40;
    EXPECT_FALSE(tree.Update(&item.entry));
    EXPECT_FLOAT_EQ(item.entry.side, 4.0f);
}

TEST(RenderOctree, AnEntryInSeveralVisitedCellsIsReportedOnce)
{
    RenderOctree tree;
    // The cube from 28.3 to 34.3 crosses 31.3125, half the root, on all three axes, so the entry
    // is filed in eight cells. A query over them must still report it once.
    Item item({31.3f, 31.3f, 31.3f}, 3);  // straddles the root's middle
    ASSERT_TRUE(tree.Insert(&item.entry));
    std::set<RenderOctreeCell*> cells(std::begin(item.entry.cells), std::end(item.entry.cells));
    EXPECT_EQ(cells.size(), 8u);
    EXPECT_EQ(Query(tree, {31, 31, 31}, 30).size(), 1u);
}

TEST(RenderOctree, MaximumDistanceLimitsTheReport)
{
    RenderOctree tree;
    Item near({10, 0, 0}, 1);
    Item far({30, 0, 0}, 1);
    tree.Insert(&near.entry);
    tree.Insert(&far.entry);
    // With no limit, both items are reported. A limit of 20 keeps only the item at distance 10. A
    // negative limit counts as none, matching the scan's maxDistance <= 0 rule.
    EXPECT_EQ(Query(tree, {0, 0, 0}, 40).size(), 2u);
    EXPECT_EQ(Query(tree, {0, 0, 0}, 40, 20), std::set<RenderOctreeEntry*>{&near.entry});
    EXPECT_EQ(Query(tree, {0, 0, 0}, 40, -1).size(), 2u);
}

TEST(RenderOctree, CoordinatesBeyondTheLimitAreRefusedWithAWarning)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    SetLogVerbosity(3);
    RenderOctree tree;

    // A coordinate of exactly 1e8 is accepted silently; 1.0001e8 on either side, or a NaN, is
    // refused.
    Item edge({1e8f, 0, 0}, 0);
    EXPECT_TRUE(tree.Insert(&edge.entry));
    EXPECT_FALSE(log.Contains("octree warning"));
    EXPECT_EQ(Query(tree, {1e8f, 0, 0}, 1).size(), 1u);

    struct Case {
        GVector position;
    } cases[] = {{{1.0001e8f, 0, 0}}, {{0, -1.0001e8f, 0}}, {{0, 0, std::nanf("")}}};
    for (const Case& c : cases) {
        Item beyond(c.position, 0);
        int inserted = tree.insertCount;
        log.Clear();
        // A refused entry is not filed and does not count as an insertion, and it logs a warning;
        // Remove on it still returns true.
        EXPECT_FALSE(tree.Insert(&beyond.entry));
        EXPECT_FALSE(beyond.entry.IsFiled());
        EXPECT_EQ(tree.insertCount, inserted);
        EXPECT_TRUE(log.Contains("octree warning: worldpos ")) << log.Joined();
        EXPECT_TRUE(tree.Remove(&beyond.entry));
    }
    // The warning prints the world position and the point with six decimals each, with NaN shown
    // as nan.
    EXPECT_TRUE(log.HasLine("octree warning: worldpos 0.000000,0.000000,nan   point 0.000000,0.000000,nan\n"))
        << log.Joined();
}

// An entry much larger than a root that already has children is still found
// all over its sphere: the root grows to span the entry's whole cube.
TEST(RenderOctree, AnEntryLargerThanTheRootIsFoundAllOverItsSphere)
{
    RenderOctree tree;
    Item small({10, 10, 10}, 1);
    ASSERT_TRUE(tree.Insert(&small.entry));
    // The big entry's cube reaches 990 on each axis while the root spans only 62.625. The root
    // must grow until origin plus size covers 990, and queries near the far side check that it
    // did.
    Item big({500, 500, 500}, 490);  // lowest corner (10, 10, 10) inside the root
    ASSERT_TRUE(tree.Insert(&big.entry));
    EXPECT_GE(tree.origin + tree.rootSize, 990.0f);
    EXPECT_EQ(Query(tree, {700, 700, 700}, 1), std::set<RenderOctreeEntry*>{&big.entry});
    EXPECT_EQ(Query(tree, {985, 500, 500}, 1), std::set<RenderOctreeEntry*>{&big.entry});
}

TEST(RenderOctree, ClearAndInitStartOver)
{
    RenderOctree tree;
    Item item({-500, 300, 20}, 5);
    tree.Insert(&item.entry);
    // Clear leaves root null, so Init must run before the tree is used again. The entry is also
    // initialised afresh, since its recorded cells belonged to the tree before Clear.
    tree.Clear();
    EXPECT_EQ(tree.root, nullptr);
    tree.Init();
    EXPECT_EQ(tree.cellCount, 1);
    EXPECT_FLOAT_EQ(tree.rootSize, 62.625f);
    item.entry.Init(&item.object);
    EXPECT_TRUE(tree.Insert(&item.entry));
    EXPECT_EQ(Query(tree, {-500, 300, 20}, 1).size(), 1u);
}

// ---------------------------------------------------------------------------
// Random scenes against a brute-force scan

class RandomScene {
public:
    explicit RandomScene(unsigned seed) : rng_(seed) {}

    void Add(int count, float extent)
    {
        for (int i = 0; i < count; ++i) {
            // The first draw is below 0.1 for about one item in nineteen (0.05 of its 0.95 range),
            // giving a large radius of 20 to 200; the rest get 0.1 to 15.
            auto item = std::make_unique<Item>(Point(extent), Uniform(0.05f, 1.0f) < 0.1f ? Uniform(20, 200)
                                                                                           : Uniform(0.1f, 15));
            ASSERT_TRUE(tree.Insert(&item->entry));
            items.push_back(std::move(item));
        }
    }

    // Moves every other item, some a little, some far.
    void Move()
    {
        // Only items at even indices move. Half of them move up to 3 along each axis; the other
        // half move up to 400, which can carry them outside the current root.
        for (size_t i = 0; i < items.size(); i += 2) {
            NQ3DObject& o = items[i]->object;
            float step = Uniform(0, 1) < 0.5f ? 3.0f : 400.0f;
            o.m_position += GVector{Uniform(-step, step), Uniform(-step, step), Uniform(-step, step)};
            tree.Update(&items[i]->entry);
        }
    }

    void RemoveSome(size_t count)
    {
        for (size_t i = 0; i < count && !items.empty(); ++i) {
            // The upper bound of size - 0.01 keeps the truncated index within 0..size-1.
            size_t at = static_cast<size_t>(Uniform(0, static_cast<float>(items.size()) - 0.01f));
            tree.Remove(&items[at]->entry);
            items.erase(items.begin() + static_cast<long>(at));
        }
    }

    // Random queries, each compared with the scan; returns the number of
    // entries reported over all queries.
    size_t CheckQueries(int count, float extent)
    {
        size_t total = 0;
        for (int q = 0; q < count; ++q) {
            GVector centre = Point(extent);
            // About a fifth of the queries use a large radius of 100 to 800, and about 30% set a
            // distance limit; 0 means no limit in both the scan and the tree.
            float radius = Uniform(0, 1) < 0.2f ? Uniform(100, 800) : Uniform(0, 60);
            float maxDistance = Uniform(0, 1) < 0.3f ? Uniform(1, 400) : 0;
            std::set<RenderOctreeEntry*> expected;
            for (auto& item : items) {
                float d2 = LengthSquared(centre - item->object.m_position);
                float reach = radius + item->object.m_radius;
                // The scan's rule: the centre lies within radius plus the object's radius and,
                // when a limit is set, within that limit of the object's position.
                if (d2 <= reach * reach && (maxDistance <= 0 || d2 <= maxDistance * maxDistance))
                    expected.insert(&item->entry);
            }
            std::set<RenderOctreeEntry*> found = Query(tree, centre, radius, maxDistance);
            EXPECT_EQ(found, expected) << "query " << q << " at " << centre.x << "," << centre.y << ","
                                       << centre.z << " radius " << radius << " max " << maxDistance;
            // Stops at the first mismatch, so one broken tree state does not flood the output with
            // failures.
            if (found != expected)
                return total;
            total += found.size();
        }
        return total;
    }

    RenderOctree tree;
    std::vector<std::unique_ptr<Item>> items;

private:
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    GVector Point(float extent) { return {Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)}; }

    std::mt19937 rng_;
};

TEST(RenderOctreeRandom, InsertMoveRemoveAndGrowMatchABruteForceScan)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        RandomScene scene(seed);
        scene.Add(300, 60);  // starts inside the first root, then grows
        // Requiring a nonzero total ensures the small scene's queries actually found something.
        EXPECT_GT(scene.CheckQueries(200, 100), 0u);
        scene.Add(300, 3000);  // growth in both directions with children
        scene.CheckQueries(200, 3000);
        scene.Move();
        scene.CheckQueries(200, 3000);
        // 600 items were added, so removing 400 leaves 200. The request for 1000 more removes them
        // all, stopping when the list is empty, after which the tree must be back to one root with
        // no children.
        scene.RemoveSome(400);
        scene.CheckQueries(200, 3000);
        scene.RemoveSome(1000);
        EXPECT_EQ(scene.tree.cellCount, 1);
        EXPECT_EQ(scene.tree.root->childCount, 0);
    }
}

} // namespace
