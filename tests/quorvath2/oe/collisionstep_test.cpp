#include "quorvath2/oe/collisionstep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "oetest_boxes.h"
#include "quorvath2/oe/collisionpair.h"
#include "quorvath2/oe/objectengine.h"
#include "testlog.h"

namespace {

// Every proximity callback of the step in call order: (object, other).
std::vector<std::pair<ObjectKey, ObjectKey>> proximityLog;

// A world object that records the callbacks of the collision step.
class StepObject : public Object {
public:
    StepObject(uint16_t id, const OBBTree* tree)
    {
        key = MakeObjectKey(id, 1);
        type = 7;
        collides = 1;
        dynamic = 1;
        collision_class = 1;  // ships collide with ships
        mass = inv_mass = base_mass = 1.0f;
        inv_inertia = Matrix3{};  // no rotation response: easy numbers
        shape.kind = kShapeMesh;
        shape.tree = const_cast<OBBTree*>(tree);
        shape.radius = tree->radius;
        shape.radiusSquared = tree->radius * tree->radius;
        AddRef();
    }
    void OnProximity(Object* other, float distanceSq) override
    {
        proximityWith.push_back(other);
        proximityLog.emplace_back(key, other->key);
        lastDistanceSq = distanceSq;
        Octree& octree = TheObjectEngine->octree;
        if (refileOnProximity)
            Refile(other);
        if (dropOnProximity && other->octree_entry.IsFiled()) {
            octree.Remove(&other->octree_entry);
            dropped.push_back(other);
        }
    }
    void OnCollision(Object* other, GVector*, GVector*, GVector*, GVector*) override
    {
        collisionsWith.push_back(other);
        if (refileOnCollision) {
            Refile(this);
            Refile(other);
        }
    }
    bool AcceptCollision(Object* other) override
    {
        if (refileOnAccept)
            Refile(other);
        return accept;
    }

    // Takes the object out of the octree, with all its pairs, and files it
    // again where it is: its pairs come back as new elements of the set.
    static void Refile(Object* object)
    {
        Octree& octree = TheObjectEngine->octree;
        octree.Remove(&object->octree_entry);
        octree.Insert(&object->octree_entry);
    }

    std::vector<Object*> proximityWith;
    std::vector<Object*> collisionsWith;
    std::vector<Object*> dropped;
    float lastDistanceSq = -1.0f;
    bool accept = true;
    bool refileOnProximity = false;
    bool refileOnAccept = false;
    bool refileOnCollision = false;
    bool dropOnProximity = false;
};

class CollisionStepTest : public ::testing::Test {
protected:
    CollisionStepTest() : cube_(oetest::CubeTriangles(1.0f))
    {
        const_cast<OBBTree*>(cube_.tree())->radius = std::sqrt(3.0f);
    }
    void SetUp() override
    {
        engine_ = new ObjectEngine;
        TheObjectEngine = engine_;
        engine_->own_node = 1;
        engine_->step_s = 0.2f;
    }
    void TearDown() override
    {
        delete engine_;
        TheObjectEngine = nullptr;
        for (StepObject* object : objects_)
            object->Release();
    }
    StepObject* Make(uint16_t id, GVector position, GVector velocity)
    {
        StepObject* object = new StepObject(id, cube_.tree());
        object->position = position;
        object->velocity = velocity;
        objects_.push_back(object);
        return object;
    }
    StepObject* Add(uint16_t id, GVector position, GVector velocity)
    {
        StepObject* object = Make(id, position, velocity);
        object->AddToWorld(0);
        return object;
    }
    // `count` head-on pairs of unit cubes, 1 apart and closing at 10, each
    // pair far from the others; the step of 0.2 brings them into contact.
    std::vector<StepObject*> AddHeadOnPairs(int count)
    {
        std::vector<StepObject*> out;
        for (int i = 0; i < count; ++i) {
            float z = 100.0f * static_cast<float>(i);
            out.push_back(Add(static_cast<uint16_t>(2 * i + 1), {-1.5f, 0, z}, {5, 0, 0}));
            out.push_back(Add(static_cast<uint16_t>(2 * i + 2), {1.5f, 0, z}, {-5, 0, 0}));
        }
        return out;
    }

    oetest::MemoryTree cube_;
    ObjectEngine* engine_ = nullptr;
    std::vector<StepObject*> objects_;
};

TEST_F(CollisionStepTest, PretestFiltersAfterProximity)
{
    struct Case {
        const char* name;
        bool assembly;       // B is a child of A
        int classB;
        int kindB;
        bool acceptA, acceptB;
        bool proximity;      // callbacks expected
        bool result;
    };
    const Case cases[] = {
        {"passes", false, 1, kShapeMesh, true, true, true, true},
        {"one assembly", true, 1, kShapeMesh, true, true, false, false},
        {"classes never collide", false, 6 /* power-up */, kShapeMesh, true, true, true, false},
        {"no shape", false, 1, kShapeNone, true, true, true, false},
        {"A refuses", false, 1, kShapeMesh, false, true, true, false},
        {"B refuses", false, 1, kShapeMesh, true, false, true, false},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepObject* a = Make(id++, {0, 0, 0}, {0, 0, 0});
        StepObject* b = Make(id++, {3, 4, 0}, {0, 0, 0});
        a->proximity = b->proximity = 1;
        b->collision_class = c.classB;
        b->shape.kind = c.kindB;
        a->accept = c.acceptA;
        b->accept = c.acceptB;
        if (c.assembly)
            b->parent = a;
        EXPECT_EQ(engine_->PairPretest(a, b), c.result);
        EXPECT_EQ(a->proximityWith.size(), c.proximity ? 1u : 0u);
        EXPECT_EQ(b->proximityWith.size(), c.proximity ? 1u : 0u);
        if (c.proximity) {
            EXPECT_FLOAT_EQ(a->lastDistanceSq, 25.0f);
        }
        b->parent = nullptr;
    }
}

TEST_F(CollisionStepTest, ProximityOnlyForFlaggedObjects)
{
    StepObject* a = Make(1, {0, 0, 0}, {0, 0, 0});
    StepObject* b = Make(2, {1, 0, 0}, {0, 0, 0});
    b->proximity = 1;
    EXPECT_TRUE(engine_->PairPretest(a, b));
    EXPECT_TRUE(a->proximityWith.empty());
    ASSERT_EQ(b->proximityWith.size(), 1u);
    EXPECT_EQ(b->proximityWith[0], a);
}

TEST_F(CollisionStepTest, GrandchildNeverReachesNarrowPhase)
{
    StepObject* root = Make(1, {0, 0, 0}, {0, 0, 0});
    StepObject* mid = Make(2, {0, 0, 0}, {0, 0, 0});
    StepObject* leaf = Make(3, {0, 0, 0}, {0, 0, 0});
    mid->parent = root;
    leaf->parent = mid;
    EXPECT_FALSE(engine_->PairPretest(leaf, root));
    EXPECT_FALSE(engine_->PairPretest(root, leaf));
    leaf->parent = mid->parent = nullptr;
}

// The same world stepped inline and with 1 to 4 workers ends in the same
// velocities: every closing pair is answered once, whoever detects it.
class CollisionStepWorkers : public CollisionStepTest, public ::testing::WithParamInterface<int> {};

TEST_P(CollisionStepWorkers, HeadOnPairsAreAnsweredOnce)
{
    engine_->SetNumWorkerThreads(GetParam());
    std::vector<StepObject*> cubes = AddHeadOnPairs(7);
    ASSERT_EQ(engine_->octree.pairs.size(), 7u);
    engine_->Interact();
    for (size_t i = 0; i < cubes.size(); i += 2) {
        SCOPED_TRACE(i / 2);
        StepObject* a = cubes[i];
        StepObject* b = cubes[i + 1];
        EXPECT_NEAR(a->velocity.x, -4.5f, 1e-4f);
        EXPECT_NEAR(b->velocity.x, 4.5f, 1e-4f);
        ASSERT_EQ(a->collisionsWith.size(), 1u);
        ASSERT_EQ(b->collisionsWith.size(), 1u);
        EXPECT_EQ(a->collisionsWith[0], b);
        EXPECT_EQ(b->collisionsWith[0], a);
        // The response leaves positions where they were.
        EXPECT_FLOAT_EQ(a->position.x, -1.5f);
    }
    // Separating now: a second step answers nothing.
    engine_->Interact();
    for (StepObject* cube : cubes)
        EXPECT_EQ(cube->collisionsWith.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Counts, CollisionStepWorkers, ::testing::Values(0, 1, 3, 4));

// A cube turned 0.2 rad about z and 8 units from passing through a resting
// one within the step is met at its first contact and answered, instead of
// tunnelling through on the next step.
TEST_F(CollisionStepTest, FastTurnedCubeIsAnswered)
{
    StepObject* still = Add(1, {0, 0, 0}, {0, 0, 0});
    StepObject* fast = Make(2, {3, 0, 0}, {-8.0f / 0.2f, 0, 0});
    fast->orientation = oetest::AxisAngle({0, 0, 1}, 0.2f);
    fast->matrix_valid = 0;  // the rotation cache follows the new orientation
    fast->AddToWorld(0);
    engine_->Interact();
    ASSERT_EQ(fast->collisionsWith.size(), 1u);
    EXPECT_EQ(fast->collisionsWith[0], still);
    // Equal masses with restitution 0.9: the resting cube takes most of the
    // motion (head on it would be -38 of -40; the turned face and the
    // averaging over the contacts take a little off).
    EXPECT_GT(fast->velocity.x, -8.0f);
    EXPECT_LT(still->velocity.x, -30.0f);
}

// A pushes B into C within one step. Inline, the answer to (A, B) comes
// before (B, C) is detected, so B reaches C; with workers every detection
// sees the motion from before the step, so C is left alone.
TEST_F(CollisionStepTest, InlineResponsesFeedLaterDetections)
{
    engine_->step_s = 0.4f;
    for (int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        engine_->SetNumWorkerThreads(workers);
        float z = 100.0f * static_cast<float>(workers);
        uint16_t id = static_cast<uint16_t>(10 * workers + 1);
        StepObject* a = Add(id, {-1.5f, 0, z}, {5, 0, 0});
        StepObject* b = Add(static_cast<uint16_t>(id + 1), {1.5f, 0, z}, {0, 0, 0});
        StepObject* c = Add(static_cast<uint16_t>(id + 2), {4.5f, 0, z}, {0, 0, 0});
        engine_->Interact();
        EXPECT_NEAR(a->velocity.x, 0.25f, 1e-4f);
        if (workers == 0) {
            EXPECT_EQ(c->collisionsWith.size(), 1u);
            EXPECT_GT(c->velocity.x, 0.0f);
            EXPECT_EQ(b->collisionsWith.size(), 2u);
        } else {
            EXPECT_TRUE(c->collisionsWith.empty());
            EXPECT_FLOAT_EQ(c->velocity.x, 0.0f);
            EXPECT_NEAR(b->velocity.x, 4.75f, 1e-4f);
        }
    }
}

TEST_F(CollisionStepTest, JobsAreDealtInTurn)
{
    engine_->SetNumWorkerThreads(3);
    AddHeadOnPairs(7);
    engine_->Interact();
    const uint32_t expected[] = {3, 2, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine_->workers[i].in_write.load(), expected[i]) << "worker " << i;
        EXPECT_EQ(engine_->workers[i].in_read.load(), expected[i]) << "worker " << i;
    }
}

// A worker whose input ring is full: the pairs it would get are resolved
// inline during the walk, and the jobs already queued still run.
TEST_F(CollisionStepTest, FullRingResolvesInline)
{
    engine_->SetNumWorkerThreads(1);
    StepObject* farA = Add(100, {-500, 0, 0}, {0, 0, 0});
    StepObject* farB = Add(101, {-497, 0, 0}, {0, 0, 0});
    std::vector<StepObject*> closing = AddHeadOnPairs(2);
    ASSERT_EQ(engine_->octree.pairs.size(), 1u + 2u);
    NQPhysicsWorkerThread& worker = engine_->workers[0];
    while (!worker.InputFull()) {
        farA->AddRef();  // a job holds a reference on each object
        farB->AddRef();
        ASSERT_TRUE(worker.Post(workerdata{TakePairRecord(), farA, farB}));
    }
    engine_->Interact();
    EXPECT_FALSE(worker.InputFull());
    for (size_t i = 0; i < closing.size(); i += 2) {
        EXPECT_NEAR(closing[i]->velocity.x, -4.5f, 1e-4f);
        EXPECT_NEAR(closing[i + 1]->velocity.x, 4.5f, 1e-4f);
        EXPECT_EQ(closing[i]->collisionsWith.size(), 1u);
    }
    EXPECT_TRUE(farA->collisionsWith.empty());
    EXPECT_TRUE(farB->collisionsWith.empty());
    EXPECT_EQ(farA->refcount, 2);  // the test's and the engine's: every job let go
}

TEST_F(CollisionStepTest, WorkersFollowTheEngineStep)
{
    engine_->SetNumWorkerThreads(2);
    EXPECT_FLOAT_EQ(engine_->workers[1].step.load(), 0.2f);
    engine_->step_s = 0.064f;
    engine_->Interact();
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(engine_->workers[i].step.load(), 0.064f);
}

TEST_F(CollisionStepTest, PoolCanBeReplacedAndDropped)
{
    const int counts[] = {2, 5, 1, 0, 3, -1};
    for (int n : counts) {
        engine_->SetNumWorkerThreads(n);
        EXPECT_EQ(engine_->num_workers, n);
        EXPECT_EQ(engine_->workers == nullptr, n < 1);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(engine_->workers[i].IsRunning());
    }
    // The engine's destruction stops the last pool.
    engine_->SetNumWorkerThreads(2);
}

// A count far beyond any machine (a script or the command line may pass
// anything) is capped and logged; the capped pool exists in full and the
// step runs on it.
TEST_F(CollisionStepTest, HugeWorkerCountIsCappedAndLogged)
{
    RecordingLog log;
    ScopedGameLog logScope(&log);
    engine_->SetNumWorkerThreads(INT_MAX);
    EXPECT_TRUE(log.HasLine("SetNumWorkerThreads: 2147483647 physics workers asked for, "
                            "capped at 64\n"));
    ASSERT_EQ(engine_->num_workers, 64);
    ASSERT_NE(engine_->workers, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(engine_->workers[i].IsRunning()) << i;
    std::vector<StepObject*> cubes = AddHeadOnPairs(3);
    engine_->Interact();
    for (size_t i = 0; i < cubes.size(); i += 2)
        EXPECT_NEAR(cubes[i]->velocity.x, -4.5f, 1e-4f);

    log.Clear();
    engine_->SetNumWorkerThreads(64);
    EXPECT_EQ(engine_->num_workers, 64);
    EXPECT_TRUE(log.lines.empty());
}

// No contact within the step (too far apart): nobody is answered, and with
// workers the records still come back.
TEST_F(CollisionStepTest, MissedPairsGetNoResponse)
{
    for (int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        engine_->SetNumWorkerThreads(workers);
        StepObject* a = Add(static_cast<uint16_t>(10 + workers), {-1.5f, 0, 50.0f * workers}, {0, 0, 0});
        StepObject* b = Add(static_cast<uint16_t>(20 + workers), {1.5f, 0, 50.0f * workers}, {0, 0, 0});
        engine_->Interact();
        EXPECT_TRUE(a->collisionsWith.empty());
        EXPECT_TRUE(b->collisionsWith.empty());
        EXPECT_FLOAT_EQ(a->velocity.x, 0.0f);
    }
}

// A stale (invalid) object in the pair set is taken out of the octree with
// all its pairs; the walk still handles every other pair.
TEST_P(CollisionStepWorkers, StaleEntryIsRemovedAndWalkGoesOn)
{
    engine_->SetNumWorkerThreads(GetParam());
    StepObject* a = Add(1, {0, 0, 0}, {0, 0, 0});
    StepObject* stale = Add(2, {0.5f, 0, 0}, {0, 0, 0});
    StepObject* c = Add(3, {1.0f, 0, 0}, {0, 0, 0});
    StepObject* d = Add(4, {1.5f, 0, 0}, {0, 0, 0});
    for (StepObject* o : {a, c, d})
        o->proximity = 1;
    ASSERT_EQ(engine_->octree.pairs.size(), 6u);
    stale->valid = 0;
    engine_->Interact();
    stale->valid = 1;  // so the engine can deactivate it at teardown
    EXPECT_EQ(engine_->octree.pairs.size(), 3u);
    for (const OctreePair& pair : engine_->octree.pairs) {
        EXPECT_NE(pair.first, &stale->octree_entry);
        EXPECT_NE(pair.second, &stale->octree_entry);
    }
    EXPECT_EQ(a->proximityWith.size(), 2u);  // c and d
    EXPECT_EQ(c->proximityWith.size(), 2u);  // a and d
    EXPECT_EQ(d->proximityWith.size(), 2u);  // a and c
}

// Callbacks that re-file objects while the step walks the pair set: the
// pairs they erase and file again (the current one, its successor, others)
// are new elements of the set, the re-filed object first. The walk goes on
// after the keys of the pair it last saw, so it moves strictly forward
// through the set. Re-filing the pair's second object turns its pairs only
// forward, so the walk meets every pair a quiet world meets; an inline
// response that re-files the first object can turn pairs ahead of the walk
// behind it, and those wait for the next step. The jobs name their
// objects, so the responses after the walk reach the right ones.
class CollisionStepRefiling : public CollisionStepTest,
                              public ::testing::WithParamInterface<int> {};

// Partners met through the proximity callbacks, as a sorted list of keys.
std::vector<ObjectKey> PartnerKeys(const StepObject* object)
{
    std::vector<ObjectKey> keys;
    for (const Object* other : object->proximityWith)
        keys.push_back(ObjectKeyId(other->key));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

TEST_P(CollisionStepRefiling, WalkMovesForwardWhateverTheCallbacksRefile)
{
    struct Case {
        const char* name;
        bool onProximity, onAccept, onCollision;
    };
    const Case cases[] = {
        {"proximity re-files the other", true, false, false},
        {"acceptance re-files the other", false, true, false},
        {"response re-files both", false, false, true},
        {"all of them", true, true, true},
    };
    engine_->SetNumWorkerThreads(GetParam());
    uint16_t id = 1;
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row of five cubes, overlapping their neighbours and closing on
        // them in turn; one row re-files (ids offset by 100), its twin far
        // away does not.
        std::vector<StepObject*> rows[2];
        for (int row = 0; row < 2; ++row, z += 100.0f) {
            for (int i = 0; i < 5; ++i) {
                StepObject* o = Add(static_cast<uint16_t>(id + 100 * row + i),
                                    {1.5f * static_cast<float>(i), 0, z},
                                    {i % 2 == 0 ? 2.0f : -2.0f, 0, 0});
                o->proximity = 1;
                rows[row].push_back(o);
            }
        }
        id = static_cast<uint16_t>(id + 5);
        for (StepObject* o : rows[1]) {
            o->refileOnProximity = c.onProximity;
            o->refileOnAccept = c.onAccept;
            o->refileOnCollision = c.onCollision;
        }
        proximityLog.clear();
        engine_->Interact();

        // Both objects of a pair are told in turn, the pair's first first:
        // the first of each two log entries is the pair, in walk order.
        ASSERT_EQ(proximityLog.size() % 2, 0u);
        const ObjectKeyLess less;
        for (size_t k = 2; k < proximityLog.size(); k += 2) {
            const auto& before = proximityLog[k - 2];
            const auto& now = proximityLog[k];
            EXPECT_TRUE(less(before.first, now.first) ||
                        (before.first == now.first && less(before.second, now.second)))
                << k;
        }
        const bool walkAsQuiet = !c.onCollision || GetParam() > 0;
        size_t answered = 0;
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const StepObject* quiet = rows[0][i];
            const StepObject* busy = rows[1][i];
            std::vector<ObjectKey> quietPartners = PartnerKeys(quiet);
            for (ObjectKey& k : quietPartners)
                k += 100;
            const std::vector<ObjectKey> busyPartners = PartnerKeys(busy);
            EXPECT_TRUE(std::includes(quietPartners.begin(), quietPartners.end(),
                                      busyPartners.begin(), busyPartners.end()));
            answered += quiet->collisionsWith.size();
            if (!walkAsQuiet)
                continue;
            EXPECT_EQ(busyPartners, quietPartners);
            // Answered by the same partners (possibly once more each, when a
            // re-filed pair came back in the other order ahead of the walk).
            for (const Object* partner : quiet->collisionsWith) {
                const ObjectKey want =
                    MakeObjectKey(static_cast<uint16_t>(ObjectKeyId(partner->key) + 100), 1);
                EXPECT_NE(std::find_if(busy->collisionsWith.begin(), busy->collisionsWith.end(),
                                       [&](const Object* o) { return o->key == want; }),
                          busy->collisionsWith.end());
            }
        }
        EXPECT_GT(answered, 0u);
    }
}

// A callback that takes objects out of the octree: their remaining pairs
// are not visited, and nothing is visited twice.
TEST_P(CollisionStepRefiling, ObjectsTakenOutDuringTheWalkAreNotVisited)
{
    engine_->SetNumWorkerThreads(GetParam());
    std::vector<StepObject*> row;
    for (uint16_t i = 0; i < 6; ++i) {
        StepObject* o = Add(static_cast<uint16_t>(i + 1), {1.5f * i, 0, 0}, {0, 0, 0});
        o->proximity = 1;
        row.push_back(o);
    }
    row[0]->dropOnProximity = true;  // drops everyone it meets first
    engine_->Interact();
    ASSERT_FALSE(row[0]->dropped.empty());
    for (Object* gone : row[0]->dropped) {
        EXPECT_FALSE(gone->octree_entry.IsFiled());
        for (const OctreePair& pair : engine_->octree.pairs) {
            EXPECT_NE(pair.first->owner, gone);
            EXPECT_NE(pair.second->owner, gone);
        }
        // The pair that dropped it was its last.
        EXPECT_EQ(static_cast<StepObject*>(gone)->proximityWith.size(), 1u);
    }
    for (StepObject* o : row) {
        std::vector<Object*> seen = o->proximityWith;
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, CollisionStepRefiling, ::testing::Values(0, 1, 3));

TEST(PairRecords, FreshAndRecycled)
{
    CollisionPair* fresh = TakePairRecord();
    EXPECT_TRUE(fresh->contacts.empty());
    EXPECT_FLOAT_EQ(fresh->poseA.rotation.m[0], 1.0f);
    EXPECT_FLOAT_EQ(fresh->poseB.rotation.m[4], 1.0f);
    EXPECT_FLOAT_EQ(fresh->poseB.rotation.m[1], 0.0f);
    fresh->contacts.push_back(Contact{{1, 2, 3}, {0, 0, 1}});
    ReturnPairRecord(fresh);
    CollisionPair* again = TakePairRecord();
    EXPECT_EQ(again, fresh);  // last in, first out
    EXPECT_TRUE(again->contacts.empty());
    ReturnPairRecord(again);
}

}  // namespace
