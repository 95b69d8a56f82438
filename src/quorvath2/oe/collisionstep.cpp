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

namespace {

// More workers than this only cost memory (two rings of 8192 jobs each) and
// threads; a larger count from the command line or a script is capped.
constexpr int kMaxPhysicsWorkers = 64;

using PairRecordAlloc = FSA_Alloc<200, 20>;
static_assert(sizeof(CollisionPair) <= 200, "a pair record fits an allocator block");

// Held through a pointer that is never cleared, so the recycled records
// stay reachable until the process ends.
std::vector<CollisionPair*>* free_records = new std::vector<CollisionPair*>;

Object* OwnerA(const OctreePair& pair) { return pair.first->owner; }
Object* OwnerB(const OctreePair& pair) { return pair.second->owner; }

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
// The callbacks it runs may change the octree and its pair set, so it holds
// the two objects, not the pair, and keeps both alive while it works.
int ObjectEngine::HandleCollisionPair(Object* a, Object* b, int worker)
{
    a->AddRef();
    b->AddRef();
    workerdata job{nullptr, a, b};
    if (!PairPretest(a, b)) {
        ReleaseJobObjects(job);
        return worker;
    }
    if (num_workers < 1) {
        CollisionPair::ResolveInline(a, b, step_s);
        ReleaseJobObjects(job);
        return worker;
    }
    NQPhysicsWorkerThread& target = workers[worker];
    job.pair = TakePairRecord();
    // A worker whose thread did not start would never run its jobs. A posted
    // job keeps its references until its result is collected.
    if (!target.IsRunning() || !target.Post(job)) {
        ReturnPairRecord(job.pair);
        CollisionPair::ResolveInline(a, b, step_s);
        ReleaseJobObjects(job);
    }
    return worker + 1 < num_workers ? worker + 1 : 0;
}

void ObjectEngine::RunCollisionPairs()
{
    for (int i = 0; i < num_workers; ++i)
        workers[i].step.store(step_s, std::memory_order_relaxed);

    int worker = 0;
    auto it = octree.pairs.begin();
    while (it != octree.pairs.end()) {
        const OctreePair pair = *it;
        const OctreePairKeys seen = KeysOf(pair);
        Object* a = OwnerA(pair);
        Object* b = OwnerB(pair);
        if (a->IsValid() && b->IsValid())
            worker = HandleCollisionPair(a, b, worker);
        else
            octree.Remove(a->IsValid() ? pair.second : pair.first);
        // Handling may have erased this pair, its successor or any other and
        // filed new ones: go on from the first pair after this one's keys.
        it = octree.pairs.upper_bound(seen);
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
