// The collision step of the object engine: pair walk, pretest, narrow phase
// inline or on the physics workers, response on the game thread.
//
//   Interact: deferral on
//     for each pair (A, B) of octree.pairs in order:
//       A or B not valid      -> Octree::Remove(invalid entry)
//       PairPretest false     -> next
//       no workers            -> ResolveInline now
//       ring of worker w full -> ResolveInline now
//       else                  -> post {record, A, B} to worker w
//       w = (w + 1) % num_workers
//       next: the first pair after the keys of (A, B) that is in the set now
//             (the successor, when the set did not change)
//     signal all workers, wait for all (index order)
//     collect results worker by worker: Respond when timeOfImpact < 1 and
//     contacts; every record back to the free stack
//   deferred adds, then deferred removes
#include "quorvath2/oe/collisionstep.h"

#include <vector>

#include "nq/kernel/fsa.h"
#include "nq/kernel/gamelog.h"
#include "quorvath2/oe/categories.h"
#include "quorvath2/oe/collisionpair.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/octree.h"

namespace {

// More workers than this only cost memory (two rings of 8192 jobs each) and
// threads; a larger count from the command line or a script is capped.
constexpr int kMaxPhysicsWorkers = 64;

using PairRecordAlloc = FSA_Alloc<200, 20>;
static_assert(sizeof(CollisionPair) <= 200, "a pair record fits an allocator block");

// Held through a pointer that is never cleared, so the recycled records
// stay reachable until the process ends.
std::vector<CollisionPair*>* free_records = new std::vector<CollisionPair*>;

// The pair walk waits mostly on memory: the second objects of the pairs lie
// anywhere. Two cursors run ahead of it: the far one fetches the pair's two
// entries, the near one (their owner pointers have arrived by then) the
// first lines of both objects, which hold all the pretest reads. Prefetches
// change nothing; a cursor is only advanced while the set is unchanged.
class WalkPrefetch {
public:
    static constexpr int kNear = 3;
    static constexpr int kFar = 6;

    // Puts both cursors ahead of `it`, fetching on the way.
    void Restart(const OctreePairSet& pairs, OctreePairSet::const_iterator it)
    {
        end_ = pairs.end();
        near_ = far_ = it;
        for (int i = 0; i < kFar && far_ != end_; ++i) {
            FetchEntries(*far_);
            ++far_;
        }
        for (int i = 0; i < kNear && near_ != end_; ++i) {
            FetchOwners(*near_);
            ++near_;
        }
    }
    // One step of the walk: both cursors move one pair on.
    void Step()
    {
        if (far_ != end_) {
            FetchEntries(*far_);
            ++far_;
        }
        if (near_ != end_) {
            FetchOwners(*near_);
            ++near_;
        }
    }

private:
    static void FetchEntries(const OctreePair& pair)
    {
        __builtin_prefetch(pair.first);
        __builtin_prefetch(pair.second);
    }
    static void FetchObject(const Object* object)
    {
        const char* bytes = reinterpret_cast<const char*>(object);
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
        __builtin_prefetch(bytes + 128);
    }
    static void FetchOwners(const OctreePair& pair)
    {
        FetchObject(pair.first->owner);
        FetchObject(pair.second->owner);
    }

    OctreePairSet::const_iterator near_;
    OctreePairSet::const_iterator far_;
    OctreePairSet::const_iterator end_;
};

void ReleaseJobObjects(const workerdata& job)
{
    job.a->Release();
    job.b->Release();
}

}  // namespace

CollisionPair* TakePairRecord()
{
    if (free_records->empty())
        return PairRecordAlloc::New<CollisionPair>();
    CollisionPair* record = free_records->back();
    free_records->pop_back();
    record->contacts.clear();
    return record;
}

void ReturnPairRecord(CollisionPair* record)
{
    free_records->push_back(record);
}

bool NQPhysicsWorkerThread::ProcessJob(const workerdata* job, workerdata* result)
{
    CollisionPair::Detect(job->a, job->b, *job->pair, step.load(std::memory_order_relaxed));
    *result = *job;
    return true;
}

bool ObjectEngine::PairPretest(Object* a, Object* b)
{
    // Parts of one assembly never collide with each other.
    if (a->IsAncestorOf(b) || b->IsAncestorOf(a))
        return false;
    GVector d = b->position - a->position;
    float distanceSq = LengthSquared(d);
    if (a->proximity)
        a->OnProximity(b, distanceSq);
    if (b->proximity)
        b->OnProximity(a, distanceSq);
    bool sameNode = ObjectKeyNode(a->key) == ObjectKeyNode(b->key);
    if (!CategoriesCollide(a->collision_class, b->collision_class, sameNode))
        return false;
    if (a->shape.kind == kShapeNone || b->shape.kind == kShapeNone)
        return false;
    if (!a->AcceptCollision(b))
        return false;
    return b->AcceptCollision(a);
}

// Handles one pair of the walk; returns the worker index for the next pair.
// The caller keeps both objects alive meanwhile; a posted job takes its own
// references, held until its result is collected.
int ObjectEngine::HandleCollisionPair(Object* a, Object* b, int worker)
{
    if (!PairPretest(a, b))
        return worker;
    if (num_workers < 1) {
        CollisionPair::ResolveInline(a, b, step_s);
        return worker;
    }
    NQPhysicsWorkerThread& target = workers[worker];
    const workerdata job{TakePairRecord(), a, b};
    // A worker whose thread did not start would never run its jobs.
    if (target.IsRunning() && target.Post(job)) {
        a->AddRef();
        b->AddRef();
    } else {
        ReturnPairRecord(job.pair);
        CollisionPair::ResolveInline(a, b, step_s);
    }
    return worker + 1 < num_workers ? worker + 1 : 0;
}

// The callbacks of a pair may move, insert and remove octree entries, so the
// walk keeps no reference into the pair set across them: it holds the two
// objects, and when the set changed meanwhile it goes on from the first pair
// after the keys of the one it handled.
void ObjectEngine::RunCollisionPairs()
{
    for (int i = 0; i < num_workers; ++i)
        workers[i].step.store(step_s, std::memory_order_relaxed);

    int worker = 0;
    auto it = octree.pairs.begin();
    WalkPrefetch prefetch;
    prefetch.Restart(octree.pairs, it);
    while (it != octree.pairs.end()) {
        OctreeEntry* const entryA = it->first;
        OctreeEntry* const entryB = it->second;
        Object* a = entryA->owner;
        Object* b = entryB->owner;
        const uint64_t changes = octree.pairChanges;
        a->AddRef();
        b->AddRef();
        if (a->IsValid() && b->IsValid())
            worker = HandleCollisionPair(a, b, worker);
        else
            octree.Remove(a->IsValid() ? entryB : entryA);
        const OctreePairKeys seen{a->key, b->key};
        a->Release();  // may destroy an object that a callback let go of
        b->Release();
        if (octree.pairChanges == changes) {
            ++it;
            prefetch.Step();
        } else {
            it = octree.pairs.upper_bound(seen);
            prefetch.Restart(octree.pairs, it);
        }
    }
    if (num_workers >= 1)
        CollectWorkerResults();
}

void ObjectEngine::CollectWorkerResults()
{
    for (int i = 0; i < num_workers; ++i)
        workers[i].Signal();
    for (int i = 0; i < num_workers; ++i)
        workers[i].WaitForBatch();
    for (int i = 0; i < num_workers; ++i) {
        workerdata result;
        while (workers[i].Collect(&result)) {
            CollisionPair& record = *result.pair;
            if (record.timeOfImpact < 1.0f && !record.contacts.empty())
                CollisionPair::Respond(result.a, result.b, record, step_s);
            ReturnPairRecord(result.pair);
            ReleaseJobObjects(result);
        }
    }
}

void ObjectEngine::SetNumWorkerThreads(int count)
{
    // The old threads stop (and are joined) before their memory goes.
    delete[] workers;
    workers = nullptr;
    num_workers = 0;
    if (count > kMaxPhysicsWorkers) {
        LogOrPrintf("SetNumWorkerThreads: %d physics workers asked for, capped at %d\n", count,
                    kMaxPhysicsWorkers);
        count = kMaxPhysicsWorkers;
    }
    if (count < 1) {
        num_workers = count;
        return;
    }
    NQPhysicsWorkerThread* pool = new NQPhysicsWorkerThread[count];
    for (int i = 0; i < count; ++i) {
        pool[i].step.store(step_s, std::memory_order_relaxed);
        pool[i].Start();
    }
    // The count goes with a pool that exists, so the step never indexes
    // workers that are not there.
    workers = pool;
    num_workers = count;
}
