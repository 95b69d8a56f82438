// Physics workers of the collision step. ObjectEngine::Interact deals the
// narrow phase of the pairs that pass the pretest to these workers in turn,
// one pair at a time, wakes them all once, waits for all of them and then
// applies the responses on the game thread:
//
//   game thread                                   worker w
//   -----------                                   --------
//   walk octree.pairs: pretest, take a record,
//   Post({record, A, B}) to worker w, w = next
//   Signal() every worker in index order  ----->  Detect(A, B, record, step)
//   WaitForBatch() each worker in index order <--  for every job, result = job
//   Collect() each worker's results in order:
//     Respond(A, B, record, step) on contact,
//     record back to the free stack
//
// Workers read the two objects of their jobs and write only the job's pair
// record; nothing else changes while they run. A job names its two objects,
// each holding a reference until its result is collected, and never points
// into the octree's pair set: callbacks during the walk and the responses
// may move, insert and remove octree entries and pairs.
#pragma once

#include <atomic>

#include "nq/kernel/workerthread.h"

class Object;
struct CollisionPair;

// Job and result of one pair: the work record and the pair's two objects
// (A owns the first entry of the octree pair, B the second), each with a
// reference held for the job.
struct workerdata {
    CollisionPair* pair;
    Object* a;
    Object* b;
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
