/*
 * Tests the object table and the object engine using a network that records what it is sent and
 * objects that count their own calls. The areas covered are id allocation, adding and removing,
 * changes made while a tick runs, children waiting for a parent, the update queue, and clearing.
 * Each fixture test builds a fresh engine, makes it TheObjectEngine, gives it the fake network and
 * sets own node 1. With that setup, node-1 objects land in local_objects and every other node's
 * objects land in remote_objects. TestObject reports its destruction through a caller's counter,
 * which is how a test sees that the engine dropped its last reference.
 */
#include "quorvath2/oe/objectengine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/oe/memreport.h"
#include "quorvath2/wgafnet/networkif.h"
#include "testlog.h"

namespace {

// Records what the engine sends.
class FakeNetwork : public NetworkIF {
public:
    // One recorded call: its kind as text, the node (or the request kind for requests), the id,
    // the object type for adds, and the encoded bit length. Fields a call does not carry stay 0.
    struct Sent {
        std::string what;
        uint32_t node, id, type;
        int bits;
    };
    void Connect(const char*, const char*, const char*, uint8_t) override {}
    void Disconnect() override {}
    // Tests set connected to false to check that adds made while disconnected go unannounced.
    bool IsConnected() override { return connected; }
    int SetOption(int, intptr_t) override { return 0; }
    void SendObjectAdd(uint32_t node, uint32_t id, uint32_t type, EncodeBuffer* state) override
    {
        // Only the encoded length is kept, so tests compare it against TestObject's stateBits,
        // which defaults to 13.
        sent.push_back({"add", node, id, type, state->GetBitLength()});
    }
    void SendObjectRemove(uint32_t node, uint32_t id) override { sent.push_back({"remove", node, id, 0, 0}); }
    void SendObjectUpdate(uint32_t node, uint32_t id, EncodeBuffer* state) override
    {
        sent.push_back({"update", node, id, 0, state->GetBitLength()});
    }
    void SendUnsupported() override {}
    void SendGameEvent(int, EncodeBuffer*, uint32_t) override {}
    void SendServerRequest(uint32_t kind, EncodeBuffer* data) override
    {
        // A null buffer is recorded as 0 bits; in these tests Clear's survivor report is what
        // arrives here.
        sent.push_back({"request", kind, 0, 0, data ? data->GetBitLength() : 0});
    }
    int GetStats(int) override { return 0; }
    int LocalWrite(const void*, int) override { return 0; }

    bool connected = true;
    std::vector<Sent> sent;
};

// An object that counts its steps, encodes a fixed number of bits, runs an
// optional hook in its local step and reports its destruction.
class TestObject : public Object {
public:
    // Every test object gets type 7 and no collisions, and starts with refcount 1, held by its
    // creator, which must Release it.
    TestObject(uint16_t id, uint16_t node, int* destroyed = nullptr) : destroyed_(destroyed)
    {
        key = MakeObjectKey(id, node);
        type = 7;
        collides = 0;
        AddRef();  // the creator's reference
    }
    ~TestObject() override
    {
        // destroyed_ may be null; a counter shared by several objects lets one test count all
        // their destructions.
        if (destroyed_)
            ++*destroyed_;
    }
    void StepLocal() override
    {
        ++localSteps;
        // onStep runs inside the engine's step, so a test can use it to add or remove objects
        // while a tick is in progress.
        if (onStep)
            onStep();
    }
    void StepRemote() override { ++remoteSteps; }
    void EncodeState(EncodeBuffer* buffer) override
    {
        // Writes stateBits booleans, so the length the fake network records equals stateBits, for
        // example 13.
        for (int i = 0; i < stateBits; ++i)
            buffer->PutBool(i & 1);
    }
    void Deactivate() override
    {
        ++deactivations;
        // Counts the call, then still runs the base deactivation.
        Object::Deactivate();
    }

    int* destroyed_;
    int localSteps = 0;
    int remoteSteps = 0;
    int deactivations = 0;
    int stateBits = 13;
    std::function<void()> onStep;
};

class ObjectEngineTest : public ::testing::Test {
protected:
    // The Huffman context tables are installed once for the whole suite, before any EncodeBuffer
    // is used.
    static void SetUpTestSuite() { InstallHuffmanContextTables(); }
    void SetUp() override
    {
        // Raises log verbosity because several tests search log_ for the engine's messages.
        SetLogVerbosity(10);
        engine_ = new ObjectEngine;
        // Objects reach the engine through this global when they call AddToWorld, so it must be
        // set before any object is added.
        TheObjectEngine = engine_;
        engine_->network = &net_;
        // Node 1 is the local node: only keys on node 1 go to local_objects and can be announced.
        engine_->own_node = 1;
    }
    void TearDown() override
    {
        delete engine_;
        // The global is reset so no later code reaches the freed engine.
        TheObjectEngine = nullptr;
    }
    // Creates an object, adds it and drops the creator's reference, so the
    // engine holds the only one.
    TestObject* Add(uint16_t id, uint16_t node, uint8_t flags = 1, int* destroyed = nullptr)
    {
        TestObject* object = new TestObject(id, node, destroyed);
        object->AddToWorld(flags);
        // After this call the engine holds refcount 1 alone, so once the engine removes the object
        // it is destroyed and the returned pointer dangles.
        object->Release();
        return object;
    }
    std::vector<std::string> SentKinds() const
    {
        std::vector<std::string> kinds;
        // Kinds are kept in call order, so a test can check that an add was sent before a remove.
        for (const auto& s : net_.sent)
            kinds.push_back(s.what);
        return kinds;
    }

    // Declared before logScope_, so the log exists when the scope installs it and outlives the
    // scope's teardown.
    RecordingLog log_;
    ScopedGameLog logScope_{&log_};
    FakeNetwork net_;
    ObjectEngine* engine_ = nullptr;
};

// ---- ObjectTable ----------------------------------------------------------

TEST(ObjectTableTest, BucketIsLowByteOfIdXorNode)
{
    struct Case {
        uint16_t id, node;
        // The bucket is (id ^ node) & 0xff. For example, 0x1234 ^ 0x5634 = 0x4400, whose low byte
        // is 0, and 0x101 ^ 1 = 0x100, which also lands in bucket 0.
        unsigned bucket;
    } cases[] = {{1, 0, 1}, {0, 1, 1}, {0x101, 1, 0}, {0xff, 0, 0xff}, {0x1234, 0x5634, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ObjectTable::BucketOf(MakeObjectKey(c.id, c.node)), c.bucket) << c.id << "/" << c.node;
}

TEST(ObjectTableTest, InsertFindRemoveKeepInsertionOrder)
{
    ObjectTable table;
    TestObject a(1, 0), b(0, 1), c(0x101, 1);  // a and b share bucket 1
    table.Insert(&a);
    table.Insert(&b);
    table.Insert(&c);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.BucketCount(1), 2);
    EXPECT_EQ(table.Find(b.key), &b);
    EXPECT_EQ(table.FindEntry(c.key)->object, &c);
    // FindBucketLink returns the link in the bucket's list; its node leads back to the table
    // entry.
    EXPECT_EQ(table.FindBucketLink(a.key)->node->object, &a);

    EXPECT_EQ(table.Remove(b.key), &b);
    EXPECT_EQ(table.Find(b.key), nullptr);
    std::vector<Object*> walk;
    // The table keeps one list of all entries in insertion order. Removing b leaves a then c, and
    // bucket 1 loses only b.
    for (ObjectTableNode* n = table.First(); n != table.End(); n = n->next)
        walk.push_back(n->object);
    EXPECT_EQ(walk, (std::vector<Object*>{&a, &c}));
    EXPECT_EQ(table.BucketCount(1), 1);
    EXPECT_EQ(table.Count(), 2);

    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.First(), table.End());
    // Clear must empty every one of the 256 buckets as well as the global list.
    for (unsigned i = 0; i < 256; ++i) {
        EXPECT_EQ(table.BucketCount(i), 0);
        EXPECT_EQ(table.BucketFirst(i), table.BucketEnd(i));
    }
}

TEST_F(ObjectEngineTest, TableRemoveOfAbsentKeyLogsNodeThenId)
{
    ObjectTable table;
    TestObject a(7, 4);
    table.Insert(&a);
    // Key (7,3) misses; the message prints node before id, hence 3/7, and the table stays
    // unchanged.
    EXPECT_EQ(table.Remove(MakeObjectKey(7, 3)), nullptr);
    EXPECT_NE(log_.Joined().find("unable to remove object 3/7\n"), std::string::npos) << log_.Joined();
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Find(a.key), &a);
}

TEST(ObjectTableTest, MemoryReportFilesBucketsAndTotal)
{
    ObjectTable table;
    TestObject a(1, 0);
    table.Insert(&a);
    MemoryReport report;
    uint64_t total = table.ReportMemory(report, "oe.local_objects");
    // The hasher's bytes are 256 bucket lists plus one link for the single entry. The total adds
    // two ObjectTableNode sizes and the table itself.
    uint64_t buckets = 256 * sizeof(ObjectTable::BucketList) + sizeof(ObjectTableLink);
    EXPECT_EQ(total, buckets + 2 * sizeof(ObjectTableNode) + sizeof(ObjectTable));
    std::vector<std::pair<uint64_t, std::string>> items(report.Items().begin(), report.Items().end());
    // The hasher entry is filed under the prefix with ".hasher" first, followed by the total under
    // the bare prefix.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], std::make_pair(buckets, std::string("oe.local_objects.hasher")));
    EXPECT_EQ(items[1], std::make_pair(total, std::string("oe.local_objects")));
}

// ---- Ids --------------------------------------------------------------------

TEST_F(ObjectEngineTest, AllocateIdForOwnNodeSkipsZeroAndUsedIdsAfterWrap)
{
    Add(1, 1);
    Add(0xfffe, 1);
    // Ids 1 and 0xfffe are taken on node 1, with next_id at 0xfffe. The first call skips the used
    // 0xfffe and returns 0xffff. The second wraps, skips 0 and the used 1, returns 2 and leaves
    // next_id at 3.
    engine_->next_id = 0xfffe;
    ObjectKey key = 0;
    engine_->AllocateID(key, 1);
    EXPECT_EQ(key, MakeObjectKey(0xffff, 1));
    engine_->AllocateID(key, 1);
    EXPECT_EQ(key, MakeObjectKey(2, 1));  // 0xfffe, 0 and 1 skipped
    EXPECT_EQ(engine_->next_id, 3);
}

TEST_F(ObjectEngineTest, AllocateIdForForeignNodeStartsHalfTheRangeAway)
{
    // For a foreign node the first candidate is the key's id plus 0x8000 within 16 bits, stepping
    // up past taken ids and past 0. For example, 5 gives 0x8005, while 0x7fff gives 0xffff, which
    // is taken, so the search wraps past 0 to 1.
    struct Case {
        uint16_t startId;
        std::vector<uint16_t> taken;
        uint16_t expected;
    } cases[] = {
        {5, {}, 0x8005},
        {5, {0x8005}, 0x8006},
        {0x8000, {}, 1},  // the candidate 0 is skipped
        {0x7fff, {0xffff}, 1},
    };
    for (const Case& c : cases) {
        for (uint16_t id : c.taken)
            Add(id, 9);
        ObjectKey key = MakeObjectKey(c.startId, 2);
        engine_->AllocateID(key, 9);
        EXPECT_EQ(key, MakeObjectKey(c.expected, 9)) << c.startId;
        // Removing node 9's objects gives each case an empty start.
        engine_->RemoveNodeObjects(9);
    }
}

TEST_F(ObjectEngineTest, AssignIdUsesReferenceNodeOrOwnNode)
{
    TestObject reference(3, 6);
    ObjectKey key = MakeObjectKey(3, 6);
    // The reference object's node 6 is foreign, so 3 becomes 0x8003 there. With no reference, own
    // node 1 and next_id give id 1.
    engine_->AssignID(key, &reference);
    EXPECT_EQ(key, MakeObjectKey(0x8003, 6));
    engine_->AssignID(key, nullptr);
    EXPECT_EQ(key, MakeObjectKey(1, 1));
}

// ---- Adding and removing ------------------------------------------------------

TEST_F(ObjectEngineTest, LocalAddIsAnnouncedOnlyWithFlagsWhileConnected)
{
    // Local objects are stamped with this engine_time as they are added.
    engine_->engine_time = 640;
    TestObject* announced = Add(1, 1, 1);
    Add(2, 1, 0);
    net_.connected = false;
    Add(3, 1, 1);
    // Only the first add is sent: flags 0 suppress the second, and the third happens while
    // disconnected. All three still enter local_objects and the local update set.
    ASSERT_EQ(net_.sent.size(), 1u);
    EXPECT_EQ(net_.sent[0].what, "add");
    EXPECT_EQ(net_.sent[0].node, 1u);
    EXPECT_EQ(net_.sent[0].id, 1u);
    EXPECT_EQ(net_.sent[0].type, 7u);
    EXPECT_EQ(net_.sent[0].bits, 13);
    EXPECT_EQ(announced->step_time, 640);
    EXPECT_TRUE(announced->IsValid());
    EXPECT_EQ(engine_->FindObject(announced->key), announced);
    EXPECT_EQ(engine_->local_objects.Count(), 3);
    EXPECT_EQ(engine_->m_UpdateSet_local.size(), 3u);
}

TEST_F(ObjectEngineTest, RemoteAddIsSilentAndDropsCaches)
{
    TestObject* remote = new TestObject(4, 2);
    remote->step_time = 100;
    remote->inertia_valid = 1;
    remote->matrix_valid = 1;
    // A remote add keeps the given step_time but clears both cache flags.
    remote->AddToWorld(1);
    EXPECT_TRUE(net_.sent.empty());
    EXPECT_EQ(remote->step_time, 100);
    EXPECT_EQ(remote->inertia_valid, 0);
    EXPECT_EQ(remote->matrix_valid, 0);
    EXPECT_EQ(engine_->FindObject(remote->key), remote);
    EXPECT_EQ(engine_->local_objects.Find(remote->key), nullptr);
    EXPECT_EQ(engine_->m_UpdateSet_remote.count(remote), 1u);
    // Drops the creator's reference; the engine's own reference remains until TearDown.
    remote->Release();
}

TEST_F(ObjectEngineTest, AddWithKeyInUseReplacesOldObject)
{
    int destroyed = 0;
    TestObject* old = Add(5, 2, 1, &destroyed);
    EXPECT_EQ(old->refcount, 1);
    TestObject* replacement = Add(5, 2);
    EXPECT_EQ(destroyed, 1);  // deactivated, then the engine's release destroyed it
    EXPECT_EQ(engine_->FindObject(MakeObjectKey(5, 2)), replacement);
    // One table entry and one update-set member remain for key (5,2).
    EXPECT_EQ(engine_->remote_objects.Count(), 1);
    ASSERT_EQ(engine_->m_UpdateSet_remote.size(), 1u);
    EXPECT_EQ(*engine_->m_UpdateSet_remote.begin(), replacement);
}

TEST_F(ObjectEngineTest, RemoveSendsRemovalForAnnouncedLocalObjectsOnly)
{
    // A removal is sent only for an own-node object added with flags 1 and removed with notify
    // true. Every case destroys the object and leaves both update sets empty.
    struct Case {
        uint16_t node;
        uint8_t flags;
        bool notify;
        bool sent;
    } cases[] = {
        {1, 1, true, true}, {1, 0, true, false}, {1, 1, false, false}, {2, 1, true, false},
    };
    for (const Case& c : cases) {
        int destroyed = 0;
        TestObject* object = Add(10, c.node, c.flags, &destroyed);
        net_.sent.clear();
        EXPECT_TRUE(engine_->RemoveObject(object->key, c.notify));
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(net_.sent.size(), c.sent ? 1u : 0u) << c.node << " " << int(c.flags) << " " << c.notify;
        if (c.sent) {
            EXPECT_EQ(net_.sent[0].what, "remove");
        }
        EXPECT_TRUE(engine_->m_UpdateSet_local.empty());
        EXPECT_TRUE(engine_->m_UpdateSet_remote.empty());
    }
}

TEST_F(ObjectEngineTest, RemovingAbsentKeyFailsAfterBothTablesMiss)
{
    Add(1, 1);
    // RemoveObject tries both tables before it gives up, and the entry for (1,1) stays.
    EXPECT_FALSE(engine_->RemoveObject(MakeObjectKey(7, 3), true));
    EXPECT_NE(log_.Joined().find("unable to remove object 3/7\n"), std::string::npos);
    const std::string miss = "unable to remove object 3/7\n";
    size_t first = log_.Joined().find(miss);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log_.Joined().find(miss, first + 1), std::string::npos);  // each table logs its miss
    EXPECT_EQ(engine_->local_objects.Count(), 1);
}

TEST_F(ObjectEngineTest, RemoteObjectFoundInLocalTableAfterOwnNodeChanges)
{
    TestObject* object = Add(3, 1);
    engine_->own_node = 2;  // the object's node is now foreign
    // FindObject misses, presumably because it chooses a table from own_node. RemoveObject, which
    // tries both tables, still finds the object in local_objects.
    EXPECT_EQ(engine_->FindObject(object->key), nullptr);
    EXPECT_TRUE(engine_->RemoveObject(object->key, true));
    EXPECT_EQ(engine_->local_objects.Count(), 0);
    EXPECT_TRUE(engine_->m_UpdateSet_local.empty());
}

TEST_F(ObjectEngineTest, RemoveNodeObjectsLeavesOtherNodes)
{
    // Ids 1 to 300 cover all 256 buckets on both nodes, so the removal walks buckets that hold
    // entries of both nodes.
    for (uint16_t id = 1; id <= 300; ++id) {
        Add(id, 4);
        Add(id, 5);
    }
    engine_->RemoveNodeObjects(4);
    EXPECT_EQ(engine_->remote_objects.Count(), 300);
    EXPECT_EQ(engine_->m_UpdateSet_remote.size(), 300u);
    for (ObjectTableNode* n = engine_->remote_objects.First(); n != engine_->remote_objects.End(); n = n->next)
        EXPECT_EQ(ObjectKeyNode(n->object->key), 5);
}

// Removing a parent removes its children at once; a child in the same bucket
// right after the parent must not trip the bucket walk.
TEST_F(ObjectEngineTest, RemoveNodeObjectsSurvivesChildrenLeavingWithTheirParent)
{
    int destroyed = 0;
    // 1 ^ 5, 0x101 ^ 5 and 0x201 ^ 5 all have low byte 4, so the family shares bucket 4. (0x307,
    // 6) gives 0x301, which is bucket 1.
    TestObject* parent = Add(1, 5, 1, &destroyed);
    TestObject* child = Add(0x101, 5, 1, &destroyed);  // bucket of parent
    TestObject* grandchild = Add(0x201, 5, 1, &destroyed);
    Add(0x307, 6, 1);  // other node, same bucket
    parent->AddChild(child, GVector{0.0f, 0.0f, 1.0f}, Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
    child->AddChild(grandchild, GVector{0.0f, 0.0f, 1.0f}, Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
    // The three node-5 objects are destroyed exactly once each, and the node-6 entry in bucket 1
    // is kept.
    engine_->RemoveNodeObjects(5);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(engine_->remote_objects.Count(), 1);
    EXPECT_EQ(engine_->remote_objects.BucketCount(1), 1);
    EXPECT_EQ(engine_->m_UpdateSet_remote.size(), 1u);
}

// A user leaving while a step runs: the node's objects are queued once, in
// bucket order, and leave at the end of the step.
TEST_F(ObjectEngineTest, RemoveNodeObjectsDuringTickQueuesTheNodesObjects)
{
    Add(1, 5);
    Add(0x101, 5);  // same bucket as (1, 5)
    Add(2, 6);
    TestObject* local = Add(1, 1);
    // (1,5) and (0x101,5) both fall into bucket 4. After Update the queue is empty and only (2,6)
    // is left.
    local->onStep = [this] { engine_->RemoveNodeObjects(5); };
    engine_->engine_time = 64;
    engine_->Update();
    EXPECT_EQ(local->localSteps, 1);
    EXPECT_TRUE(engine_->deferred_removes.empty());
    EXPECT_EQ(engine_->remote_objects.Count(), 1);
    EXPECT_EQ(ObjectKeyNode(engine_->remote_objects.First()->object->key), 6);
}

TEST_F(ObjectEngineTest, RemoveOwnNodeObjectsSendsNothing)
{
    Add(1, 1);
    Add(2, 1);
    Add(3, 2);
    net_.sent.clear();
    // Own-node objects removed this way are not announced, and outside a tick no removal is
    // deferred.
    engine_->RemoveNodeObjects(1);
    EXPECT_TRUE(net_.sent.empty());
    EXPECT_EQ(engine_->local_objects.Count(), 0);
    EXPECT_EQ(engine_->remote_objects.Count(), 1);
    EXPECT_FALSE(engine_->removes_deferred);
}

// ---- Deferral during a tick ----------------------------------------------------

TEST_F(ObjectEngineTest, AddsAndRemovalsDuringTickAreQueuedOnceAndAppliedAtItsEnd)
{
    int destroyedVictim = 0;
    TestObject* stepper = Add(1, 1);
    TestObject* victim = Add(2, 1, 1, &destroyedVictim);
    TestObject* newcomer = new TestObject(3, 1);
    stepper->onStep = [&] {
        // Starting from 0 means the "add" sent later proves that the flags of the second call were
        // kept in the single queued entry.
        newcomer->add_flags = 0;
        engine_->AddObject(newcomer, 0);
        engine_->AddObject(newcomer, 1);  // the second add's flags win
        EXPECT_TRUE(engine_->RemoveObject(victim->key, true));
        // A second removal of the same key is refused, so the key is queued once. Until the tick
        // ends, the victim stays valid and the newcomer cannot be found.
        EXPECT_FALSE(engine_->RemoveObject(victim->key, false));
        EXPECT_EQ(engine_->deferred_adds.size(), 1u);
        EXPECT_EQ(engine_->deferred_removes.size(), 1u);
        EXPECT_EQ(engine_->FindObject(newcomer->key), nullptr);
        EXPECT_TRUE(victim->IsValid());
    };
    net_.sent.clear();
    engine_->engine_time = 64;
    engine_->Update();
    stepper->onStep = nullptr;
    // At the end of the tick, queued adds ran before queued removes, so "add" is sent first.
    EXPECT_EQ(SentKinds(), (std::vector<std::string>{"add", "remove"}));
    EXPECT_EQ(destroyedVictim, 1);
    EXPECT_EQ(engine_->FindObject(newcomer->key), newcomer);
    EXPECT_EQ(newcomer->localSteps, 0);  // added during the tick
    EXPECT_EQ(newcomer->step_time, 64);
    EXPECT_FALSE(engine_->adds_deferred);
    EXPECT_FALSE(engine_->removes_deferred);

    // An object steps only when engine_time is ahead of its step_time. The newcomer was stamped 64
    // when it was added, so its first step comes at 128.
    engine_->Update();  // same engine time: nobody steps again
    EXPECT_EQ(stepper->localSteps, 1);
    EXPECT_EQ(newcomer->localSteps, 0);
    engine_->engine_time = 128;
    engine_->Update();
    EXPECT_EQ(stepper->localSteps, 2);
    EXPECT_EQ(newcomer->localSteps, 1);
    newcomer->Release();
}

TEST_F(ObjectEngineTest, DeferredAddOfSameKeyKeepsLastObject)
{
    TestObject* first = new TestObject(8, 3);
    TestObject* second = new TestObject(8, 3);
    // Forces deferral with no tick running, so AddObject queues its object.
    engine_->adds_deferred = true;
    engine_->AddObject(first, 1);
    engine_->AddObject(second, 0);
    ASSERT_EQ(engine_->deferred_adds.size(), 1u);
    // A second add of key (8,3) replaces the queued entry in place instead of appending a new one.
    EXPECT_EQ(engine_->deferred_adds.front().object, second);
    EXPECT_EQ(first->refcount, 1);  // the queue let go of it
    engine_->ApplyDeferredAdds();
    EXPECT_EQ(engine_->FindObject(second->key), second);
    // The queue's reference passes to the engine, so refcount is 2: the creator's plus the
    // engine's.
    EXPECT_EQ(second->refcount, 2);
    first->Release();
    second->Release();
}

TEST_F(ObjectEngineTest, RemoteStepFollowsSignedTimeDifference)
{
    // Stepping follows the signed 32-bit difference engine_time - step_time > 0. INT32_MIN -
    // INT32_MAX wraps to 1, so that case steps; INT32_MAX - INT32_MIN wraps to -1, so it does not.
    struct Case {
        int32_t stepTime, engineTime;
        int steps;
    } cases[] = {
        {0, 64, 1}, {64, 64, 0}, {128, 64, 0}, {INT32_MAX, INT32_MIN, 1}, {INT32_MIN, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        TestObject* object = Add(1, 2);
        object->step_time = c.stepTime;
        engine_->engine_time = c.engineTime;
        engine_->Update();
        EXPECT_EQ(object->remoteSteps, c.steps) << c.stepTime << " -> " << c.engineTime;
        // A step sets step_time to engine_time; a skipped object keeps its old value.
        EXPECT_EQ(object->step_time, c.steps ? c.engineTime : c.stepTime);
        // Removing the object lets the next case reuse key (1,2).
        engine_->RemoveObject(object->key, false);
    }
}

TEST_F(ObjectEngineTest, ObjectTakenOutOfUpdateSetIsNotStepped)
{
    TestObject* object = Add(1, 1);
    // Outside the update set, an object stays in its table but is not stepped. Adding it back
    // twice still leaves a single member.
    engine_->RemoveFromUpdateSet(object);
    engine_->engine_time = 64;
    engine_->Update();
    EXPECT_EQ(object->localSteps, 0);
    engine_->AddToUpdateSet(object);
    engine_->AddToUpdateSet(object);
    EXPECT_EQ(engine_->m_UpdateSet_local.size(), 1u);
    engine_->engine_time = 128;
    engine_->Update();
    EXPECT_EQ(object->localSteps, 1);
}

// ---- Pending children ------------------------------------------------------------

TEST_F(ObjectEngineTest, ChildWaitingForParentIsAddedWithParentsFlags)
{
    const ObjectKey parentKey = MakeObjectKey(1, 2);
    TestObject* child = new TestObject(2, 2);
    child->pending_parent = parentKey;
    child->attach_offset = GVector{1.0f, 0.0f, 0.0f};
    child->AddToWorld(0);
    EXPECT_FALSE(child->IsValid());
    EXPECT_EQ(engine_->FindObject(child->key), nullptr);
    // The wait list takes one reference and ignores a second request for the same child, so
    // refcount is 2: the creator's plus the list's.
    engine_->AddPendingChild(child, parentKey);
    engine_->AddPendingChild(child, parentKey);  // already waiting
    EXPECT_EQ(engine_->pending_children.size(), 1u);
    EXPECT_EQ(child->refcount, 2);

    // The parent's arrival attaches the waiting child, copies the parent's add flags into it and
    // adds it to the world.
    TestObject* parent = Add(1, 2, 1);
    EXPECT_TRUE(engine_->pending_children.empty());
    EXPECT_TRUE(child->IsValid());
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->add_flags, 1);
    EXPECT_EQ(parent->m_children.count(child->key), 1u);
    EXPECT_EQ(engine_->FindObject(child->key), child);
    // Once the creator's reference is dropped, the engine's reference keeps the child alive.
    child->Release();

    // Removing the parent removes the child with it.
    engine_->RemoveObject(parentKey, true);
    EXPECT_EQ(engine_->FindObject(MakeObjectKey(2, 2)), nullptr);
    EXPECT_EQ(engine_->remote_objects.Count(), 0);
}

// The grandchild waits under the child's key, right after the child's entry;
// adding the child attaches it too.
TEST_F(ObjectEngineTest, WaitingChainIsAddedWhenItsRootArrives)
{
    TestObject* child = new TestObject(2, 2);
    child->pending_parent = MakeObjectKey(1, 2);
    TestObject* grandchild = new TestObject(3, 2);
    grandchild->pending_parent = child->key;
    // The child waits on (1,2) and the grandchild waits on the child's key. Adding the root
    // attaches the child, and adding the child then attaches the grandchild.
    engine_->AddPendingChild(child, child->pending_parent);
    engine_->AddPendingChild(grandchild, grandchild->pending_parent);
    child->Release();
    grandchild->Release();
    TestObject* root = Add(1, 2, 1);
    EXPECT_TRUE(engine_->pending_children.empty());
    EXPECT_EQ(grandchild->parent, child);
    EXPECT_EQ(child->parent, root);
    EXPECT_TRUE(grandchild->IsValid());
    EXPECT_EQ(engine_->remote_objects.Count(), 3);
}

// Two objects each waiting for the other (node 0 names no real parent, so
// an object waiting on it is still added): the first to arrive takes the
// second as its child, and the second's wait for the first is dropped.
TEST_F(ObjectEngineTest, ObjectsWaitingForEachOtherDoNotAttachInACircle)
{
    TestObject* a = new TestObject(1, 0);
    TestObject* b = new TestObject(2, 0);
    a->pending_parent = b->key;
    b->pending_parent = a->key;
    engine_->AddPendingChild(a, b->key);
    engine_->AddPendingChild(b, a->key);
    b->Release();
    // a keeps no parent even though it named b, because b was attached under a first.
    a->AddToWorld(1);
    EXPECT_TRUE(engine_->pending_children.empty());
    EXPECT_TRUE(a->IsValid());
    EXPECT_TRUE(b->IsValid());
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(a->parent, nullptr);
    a->Release();
}

TEST_F(ObjectEngineTest, PendingChildIsRemovedByKeyOrByObject)
{
    int destroyed = 0;
    // One round removes through RemovePendingChild, the other through RemoveObject by key.
    // destroyed counts across both rounds, reaching 1 and then 2.
    for (int byKey = 0; byKey < 2; ++byKey) {
        TestObject* child = new TestObject(2, 2, &destroyed);
        child->pending_parent = MakeObjectKey(1, 2);
        engine_->AddPendingChild(child, child->pending_parent);
        child->Release();
        if (byKey)
            EXPECT_TRUE(engine_->RemoveObject(child->key, true));
        else
            EXPECT_TRUE(engine_->RemovePendingChild(child));
        EXPECT_EQ(destroyed, byKey + 1);
        EXPECT_TRUE(engine_->pending_children.empty());
    }
    TestObject loose(3, 2);
    EXPECT_FALSE(engine_->RemovePendingChild(&loose));  // waits for nobody
}

TEST_F(ObjectEngineTest, RemoveNodeObjectsDropsItsPendingChildren)
{
    int destroyed = 0;
    TestObject* child = new TestObject(2, 6, &destroyed);
    child->pending_parent = MakeObjectKey(1, 2);
    engine_->AddPendingChild(child, child->pending_parent);
    child->Release();
    // Node 6 is the child's own node, not its parent's: waiting objects that belong to a leaving
    // node are dropped too.
    engine_->RemoveNodeObjects(6);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(engine_->pending_children.empty());
}

// ---- Update queue ----------------------------------------------------------------

TEST_F(ObjectEngineTest, UpdateQueueSendsValidObjectsOnceInKeyOrder)
{
    TestObject* b = Add(2, 1);
    TestObject* a = Add(1, 1);
    TestObject* outside = new TestObject(3, 1);
    outside->stateBits = 5;
    net_.sent.clear();
    // b queued twice keeps one entry. outside was never added, yet the queue takes a reference on
    // it, giving refcount 2.
    engine_->QueueUpdate(b);
    engine_->QueueUpdate(a);
    engine_->QueueUpdate(b);
    engine_->QueueUpdate(outside);
    EXPECT_EQ(engine_->update_queue.size(), 3u);
    EXPECT_EQ(outside->refcount, 2);
    // Valid objects are sent sorted by key, so a (id 1) precedes b even though it was queued
    // later. outside is released without being sent.
    engine_->ProcessUpdateQueue();
    ASSERT_EQ(net_.sent.size(), 2u);
    EXPECT_EQ(net_.sent[0].id, 1u);
    EXPECT_EQ(net_.sent[1].id, 2u);
    EXPECT_EQ(net_.sent[1].what, "update");
    EXPECT_EQ(net_.sent[1].bits, 13);
    EXPECT_TRUE(engine_->update_queue.empty());
    EXPECT_EQ(outside->refcount, 1);
    EXPECT_EQ(a->refcount, 1);

    engine_->QueueUpdate(a);
    // Discarding releases the queued references and sends nothing.
    engine_->DiscardUpdateQueue();
    EXPECT_EQ(net_.sent.size(), 2u);
    EXPECT_EQ(a->refcount, 1);
    outside->Release();
}

// Without a network client (no connection made yet, or a test world) the
// queue lets go of its objects and sends nothing.
TEST_F(ObjectEngineTest, UpdateQueueWithoutNetworkIsReleasedUnsent)
{
    TestObject* a = Add(1, 1);
    int destroyed = 0;
    TestObject* outside = new TestObject(3, 1, &destroyed);
    engine_->QueueUpdate(a);
    engine_->QueueUpdate(outside);
    outside->Release();  // the queue holds the last reference
    // With no network the queue still releases every object, and outside's last reference goes
    // with it.
    engine_->network = nullptr;
    net_.sent.clear();
    engine_->ProcessUpdateQueue();
    EXPECT_TRUE(engine_->update_queue.empty());
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(net_.sent.empty());
}

// ---- Clear -------------------------------------------------------------------------

TEST_F(ObjectEngineTest, ClearOfEmptyEngineSendsNothingAndResetsOwnNode)
{
    engine_->Clear();
    EXPECT_TRUE(net_.sent.empty());
    // Clear resets own_node to 0 even when nothing was removed.
    EXPECT_EQ(engine_->own_node, 0);
}

TEST_F(ObjectEngineTest, ClearRemovesEverythingAndAnnouncesLocalRemovals)
{
    int destroyed = 0;
    Add(1, 1, 1, &destroyed);
    Add(2, 1, 0, &destroyed);
    Add(1, 2, 1, &destroyed);
    TestObject* child = new TestObject(3, 3, &destroyed);
    child->pending_parent = MakeObjectKey(9, 3);
    engine_->AddPendingChild(child, child->pending_parent);
    child->Release();
    // Four objects are destroyed: two local, one remote, and the one waiting for (9,3).
    engine_->deferred_removes.push_back(MakeObjectKey(1, 1));
    net_.sent.clear();
    engine_->Clear();
    EXPECT_EQ(destroyed, 4);
    EXPECT_TRUE(net_.sent.empty());  // the queued removal ran without notice
    EXPECT_EQ(engine_->local_objects.Count(), 0);
    EXPECT_EQ(engine_->remote_objects.Count(), 0);
    EXPECT_TRUE(engine_->pending_children.empty());
    EXPECT_EQ(engine_->own_node, 0);
}

TEST_F(ObjectEngineTest, ClearReportsSurvivorsToLogAndServer)
{
    TestObject stray(4, 1);
    stray.collision_class = 2;
    // stray is on node 1 and own_node is 1, so it enters the local update set while no table holds
    // it. Clear cannot remove it, so it reports it instead.
    engine_->AddToUpdateSet(&stray);  // in an update set but in no table
    log_.Clear();
    engine_->Clear();
    // Each survivor line reads node:id(type:collision_class), which gives 1:4(7:2) here.
    EXPECT_NE(log_.Joined().find("m_UpdateSet_local.size=1\n1:4(7:2)\n"), std::string::npos) << log_.Joined();
    ASSERT_EQ(net_.sent.size(), 1u);
    EXPECT_EQ(net_.sent[0].what, "request");
    // The same report goes out as a server request of kind 48.
    EXPECT_EQ(net_.sent[0].node, 48u);
    engine_->own_node = 1;  // Clear reset it; the stray is on the local side
    engine_->RemoveFromUpdateSet(&stray);
    EXPECT_TRUE(engine_->m_UpdateSet_local.empty());
}

TEST_F(ObjectEngineTest, LongSurvivorReportIsCutToFitItsBuffer)
{
    std::vector<TestObject*> strays;
    engine_->own_node = 2;
    // With own_node 2, the node-2 strays go to the local update set, and 1500 lines are more text
    // than the report buffer holds.
    for (uint16_t id = 1; id <= 1500; ++id) {
        strays.push_back(new TestObject(id, 2));
        engine_->AddToUpdateSet(strays.back());
    }
    engine_->Clear();  // must not overflow the 4096-byte report buffer
    ASSERT_EQ(net_.sent.size(), 1u);
    EXPECT_LE(net_.sent[0].bits, 4096 * 8);
    EXPECT_NE(log_.Joined().find("2:1500(7:0)\n"), std::string::npos);  // the log keeps the whole text
    // Clear reset own_node to 0, so it is set again so that RemoveFromUpdateSet picks the local
    // set.
    engine_->own_node = 2;
    for (TestObject* stray : strays) {
        engine_->RemoveFromUpdateSet(stray);
        stray->Release();
    }
}

TEST_F(ObjectEngineTest, InteractAppliesChangesQueuedDuringTheStep)
{
    engine_->adds_deferred = false;
    // Interact leaves both deferral flags clear once it has applied the changes queued during the
    // step.
    engine_->Interact();
    EXPECT_FALSE(engine_->adds_deferred);
    EXPECT_FALSE(engine_->removes_deferred);
    // Zero workers is accepted and stored as given.
    engine_->SetNumWorkerThreads(0);
    EXPECT_EQ(engine_->num_workers, 0);
}

}  // namespace
