// The collision step of the object engine: pair walk, pretest, narrow phase
// inline or on the physics workers, response on the game thread.
//
//   Interact: deferral on
//     for each pair (A, B) of octree.pairs in order (successor taken first):
//       A or B not valid      -> Octree::Remove(invalid entry), continue at
//                                the first pair after (A, B) still in the set
//       PairPretest false     -> next
//       no workers            -> ResolveInline now
//       ring of worker w full -> ResolveInline now
//       else                  -> post {record, pair} to worker w
//       w = (w + 1) % num_workers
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

using PairRecordAlloc = FSA_Alloc<200, 20>;
static_assert(sizeof(CollisionPair) <= 200, "a pair record fits an allocator block");

// Held through a pointer that is never cleared, so the recycled records
// stay reachable until the process ends.
std::vector<CollisionPair*>* free_records = new std::vector<CollisionPair*>;

Object* OwnerA(const OctreePair& pair) { return pair.first->owner; }
Object* OwnerB(const OctreePair& pair) { return pair.second->owner; }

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
    CollisionPair::Detect(OwnerA(*job->octree_pair), OwnerB(*job->octree_pair), *job->pair,
                          step.load(std::memory_order_relaxed));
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
int ObjectEngine::HandleCollisionPair(const OctreePair& pair, int worker)
{
    Object* a = OwnerA(pair);
    Object* b = OwnerB(pair);
    if (!PairPretest(a, b))
        return worker;
    if (num_workers < 1) {
        CollisionPair::ResolveInline(a, b, step_s);
        return worker;
    }
    NQPhysicsWorkerThread& target = workers[worker];
    CollisionPair* record = TakePairRecord();
    // A worker whose thread did not start would never run its jobs.
    if (!target.IsRunning() || !target.Post(workerdata{record, &pair})) {
        ReturnPairRecord(record);
        CollisionPair::ResolveInline(a, b, step_s);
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
        const OctreePair& pair = *it;
        Object* a = OwnerA(pair);
        Object* b = OwnerB(pair);
        if (a->IsValid() && b->IsValid()) {
            worker = HandleCollisionPair(pair, worker);
            ++it;
            continue;
        }
        // The removal takes every pair of the stale entry out of the set,
        // this one and possibly its successor, so the walk goes on from the
        // first pair after this one that is still there.
        OctreePair current = pair;
        octree.Remove(a->IsValid() ? current.second : current.first);
        it = octree.pairs.upper_bound(current);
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
                CollisionPair::Respond(OwnerA(*result.octree_pair), OwnerB(*result.octree_pair),
                                       record, step_s);
            ReturnPairRecord(result.pair);
        }
    }
}

void ObjectEngine::SetNumWorkerThreads(int count)
{
    // The old threads stop (and are joined) before their memory goes.
    delete[] workers;
    workers = nullptr;
    num_workers = count;
    if (count < 1)
        return;
    workers = new NQPhysicsWorkerThread[count];
    for (int i = 0; i < count; ++i) {
        workers[i].step.store(step_s, std::memory_order_relaxed);
        workers[i].Start();
    }
}
