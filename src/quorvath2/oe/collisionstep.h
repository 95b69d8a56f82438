// Physics workers of the collision step. ObjectEngine::Interact deals the
// narrow phase of the pairs that pass the pretest to these workers in turn,
// one pair at a time, wakes them all once, waits for all of them and then
// applies the responses on the game thread:
//
//   game thread                                   worker w
//   -----------                                   --------
//   walk octree.pairs: pretest, take a record,
//   Post({record, pair}) to worker w, w = next
//   Signal() every worker in index order  ----->  Detect(A, B, record, step)
//   WaitForBatch() each worker in index order <--  for every job, result = job
//   Collect() each worker's results in order:
//     Respond(A, B, record, step) on contact,
//     record back to the free stack
//
// Workers read the two objects of their jobs and write only the job's pair
// record; nothing else changes while they run.
#pragma once

#include <atomic>
#include <utility>

#include "nq/kernel/workerthread.h"

struct CollisionPair;
struct OctreeEntry;

// Job and result of one pair: the work record and the pair's element in the
// octree's pair set (first entry's owner is object A, second's object B).
struct workerdata {
    CollisionPair* pair;
    const std::pair<OctreeEntry*, OctreeEntry*>* octree_pair;
};

class NQPhysicsWorkerThread : public NQWorkerThread<workerdata, workerdata, 8192> {
public:
    NQPhysicsWorkerThread() = default;
    // ProcessJob reads `step`, so the thread stops before this part goes.
    ~NQPhysicsWorkerThread() override { Shutdown(); }

    bool ProcessJob(const workerdata* job, workerdata* result) override;

    // Time step of the narrow phase in seconds; the game thread sets it to
    // the engine's step before each batch.
    std::atomic<float> step{0.0f};
};

// Free pair records of the collision step (game thread only). A record
// taken fresh has identity rotations and no contacts; a reused one has its
// contact list emptied. Records are recycled, never freed.
CollisionPair* TakePairRecord();
void ReturnPairRecord(CollisionPair* record);
