// The object engine: the one world store of the client. Every object in the
// world is filed by its ObjectKey in one of two ObjectTables (local: the own
// node; remote: every other node) and in the ordered update set of the same
// side, which the engine steps once per tick. Adds and removals asked for
// while a step runs are queued and applied at the end of that step, adds
// first. Everything runs on the game thread except the narrow phase of the
// collision step, which the physics workers run while the game thread waits
// for them; the engine mutex is taken by Clear and by the deferred-change
// phase of Update.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "quorvath2/oe/object.h"
#include "quorvath2/oe/octree.h"
#include "quorvath2/oe/updatequeue.h"
#include "quorvath2/oe/updateset.h"

class MemoryReport;
class NetworkIF;
class NQPhysicsWorkerThread;

// Observer of the engine; nothing in the client installs one.
class OETracker {
public:
    virtual ~OETracker() = default;
    virtual void ObjectAdded(Object* object) = 0;
    virtual void ObjectRemoved(Object* object) = 0;
    virtual void UpdateSent(Object* object) = 0;
};

// One list node of the table's insertion-ordered object list.
struct ObjectTableNode {
    ObjectTableNode* prev;
    ObjectTableNode* next;
    Object* object;
};

// One entry of a hash bucket; points at the object's list node.
struct ObjectTableLink {
    ObjectTableLink* prev;
    ObjectTableLink* next;
    ObjectTableNode* node;
};

// Index of objects by key: 256 hash buckets for lookups and one list in
// insertion order for walks. Plain pointers; the table takes no references
// and does not check for duplicate keys (the engine replaces first).
// Nodes never move, so list nodes stay valid while other objects come and go.
class ObjectTable {
public:
    struct NodeList {
        ObjectTableNode sentinel;
        int32_t count;
    };
    struct BucketList {
        ObjectTableLink sentinel;
        int32_t count;
    };

    ObjectTable();
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    // The bucket of a key: the low eight bits of (object id XOR node id).
    static unsigned BucketOf(ObjectKey key) { return (key ^ (key >> 16)) & 0xffu; }

    void Insert(Object* object);
    Object* Find(ObjectKey key) const;
    ObjectTableNode* FindEntry(ObjectKey key) const;
    ObjectTableLink* FindBucketLink(ObjectKey key) const;
    // Unlinks and returns the object, or logs the miss and returns null.
    Object* Remove(ObjectKey key);
    void Clear();
    uint64_t ReportMemory(MemoryReport& report, const char* path) const;

    int32_t Count() const { return objects.count; }
    bool Empty() const { return objects.count == 0; }
    // Walk in insertion order: for (n = First(); n != End(); n = n->next).
    ObjectTableNode* First() const { return objects.sentinel.next; }
    const ObjectTableNode* End() const { return &objects.sentinel; }
    // Walk of one bucket in insertion order.
    ObjectTableLink* BucketFirst(unsigned bucket) const { return buckets[bucket & 0xffu].sentinel.next; }
    const ObjectTableLink* BucketEnd(unsigned bucket) const { return &buckets[bucket & 0xffu].sentinel; }
    int32_t BucketCount(unsigned bucket) const { return buckets[bucket & 0xffu].count; }

    BucketList buckets[256];
    NodeList objects;
};

class ObjectEngine {
public:
    struct DeferredAdd {
        Object* object;  // holds a reference
        uint8_t flags;
    };
    using ObjectSet = ObjectUpdateSet;

    ObjectEngine();
    virtual ~ObjectEngine();
    ObjectEngine(const ObjectEngine&) = delete;
    ObjectEngine& operator=(const ObjectEngine&) = delete;

    // Writes a free key of the node into key (its current id seeds the
    // search for a foreign node).
    virtual void AllocateID(ObjectKey& key, uint16_t node);
    virtual uint16_t GetID() { return own_node; }
    virtual bool IsLocal(uint16_t node) { return node == own_node; }

    void AssignID(ObjectKey& key, const Object* reference);
    Object* FindObject(ObjectKey key);
    void AddObject(Object* object, uint8_t flags);
    bool RemoveObject(ObjectKey key, bool notify);
    void RemoveNodeObjects(uint16_t node);
    void AddPendingChild(Object* child, ObjectKey parentKey);
    bool RemovePendingChild(Object* child);
    void ApplyDeferredAdds();
    void FlushDeferredRemoves(bool notify);
    void Update();
    // The collision step: deferral around the pair walk (collisionstep.cpp).
    void Interact();
    // True when the pair goes on to the narrow phase; delivers the
    // proximity callbacks of every pair that is not one assembly.
    bool PairPretest(Object* a, Object* b);
    void QueueUpdate(Object* object);
    // Sends the state of every queued object; without a network client the
    // queue is released unsent.
    void ProcessUpdateQueue();
    void DiscardUpdateQueue();
    void RemoveFromUpdateSet(Object* object);
    void AddToUpdateSet(Object* object);
    void ClearPendingChildren();
    void Clear();
    // Replaces the physics worker pool; below 1 drops it (pairs resolve
    // inline). A count above 64 is logged and capped.
    void SetNumWorkerThreads(int count);

    // Scene snapshot, principal axes and memory report; they live in their
    // own source file.
    void DumpScene(FILE* file);
    GVector FindMajorWorldAxis(GVector* a, GVector* b, GVector* c, GVector* centre);
    uint64_t ReportMemory(MemoryReport& report, const char* path);

    uint16_t own_node = 0;
    uint16_t next_id = 1;
    NetworkIF* network = nullptr;
    int32_t step_ms = 32;
    int32_t engine_time = 0;
    float step_s = 0.032f;
    Octree octree;
    bool removes_deferred = false;
    bool adds_deferred = false;
    ObjectUpdateQueue update_queue;  // each entry holds a reference
    std::deque<DeferredAdd> deferred_adds;
    std::deque<ObjectKey> deferred_removes;
    ObjectSet m_UpdateSet_local;   // no references of its own
    ObjectSet m_UpdateSet_remote;  // no references of its own
    OETracker* tracker = nullptr;
    ObjectTable local_objects;
    ObjectTable remote_objects;
    NQPhysicsWorkerThread* workers = nullptr;
    int32_t num_workers = 0;
    // Awaited parent key -> waiting child (holds a reference); entries of one
    // key keep their insertion order.
    std::multimap<ObjectKey, Object*, ObjectKeyLess> pending_children;

private:
    void AttachPendingChildren(Object* parent);
    bool RemovePendingChildByKey(ObjectKey key);
    ObjectSet& UpdateSetOf(uint16_t node);
    void ReplaceInTable(ObjectTable& table, ObjectSet& updateSet, ObjectKey key);
    void SendObjectAdd(Object* object);
    // The pair walk of the collision step and its worker hand-off.
    void RunCollisionPairs();
    int HandleCollisionPair(Object* a, Object* b, int worker);
    void CollectWorkerResults();
    void ReportSurvivors();

    std::mutex mutex;  // the engine mutex
};
