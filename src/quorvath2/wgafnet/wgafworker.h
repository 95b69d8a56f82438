// The network worker of the game-server client (internal to wgafnet): a
// worker thread that resolves the server's name and makes the login proof,
// so that neither blocks the game thread. Results travel back through the
// worker's output ring; the game thread takes them up after a pass of the
// event loop, so the worker never touches the client, the connection or
// the event loop.
#pragma once

#include <cstdint>

#include "nq/kernel/workerthread.h"
#include "nq/net/eventloop.h"
#include "quorvath2/wgafnet/login.h"

class WGAFClientInst;

enum {
    kJobConnect = 0,  // resolve host to a numeric address
    kJobProof = 1,    // ComputeLoginProof
};

struct InputWorkerdata {
    char host[kServerNameMax + 1];  // connect job
    int32_t port;                   // connect job
    int32_t jobNumber;
    int32_t kind;
    bool anyFamily;                 // connect job: IPv6 results allowed
    char password[kPasswordMax + 1];
    uint8_t challenge[kChallengeBytes];
    char setting[kSettingSize];
};

struct OutputWorkerdata {
    int32_t jobNumber;
    int32_t kind;
    int32_t ok;          // 1 resolved / proof made, 0 failed
    char address[64];    // connect job: numeric address text
    uint8_t proof1[8];
    uint8_t proof2[32];
};

class NQWGAFNetWorkerThread : public NQWorkerThread<InputWorkerdata, OutputWorkerdata, 2> {
public:
    ~NQWGAFNetWorkerThread() override;
    bool ProcessJob(const InputWorkerdata* job, OutputWorkerdata* result) override;
    // Runs a job on the caller's thread (a client without a worker thread).
    static void RunJob(InputWorkerdata* job, OutputWorkerdata* result);
    // Wipes the input slots no job occupies and the whole output ring's
    // slots that were collected. Owner thread only.
    void WipeFreeSlots();
};

// Takes up the worker's results after every pass of the client's loop.
class WGAFWorkerPoll : public Poll_Event {
public:
    WGAFWorkerPoll(EventLoop* loop, WGAFClientInst* owner) : Poll_Event(loop), owner(owner) {}
    void OnPoll() override;

private:
    WGAFClientInst* owner;
};
