// NQWorkerThread<In, Out, N>: hands batches of jobs to one background thread.
//
//   posting thread                          worker thread
//   --------------                          -------------
//   Post(job)...   in_ring [in_read .. in_write)  ---> copy job, ProcessJob
//   Signal():  lock in_mutex, in_ready = 1,        |   (true: result into
//              broadcast in_cond                   |    out_ring, dropped
//                                                  |    when the ring is full)
//   WaitForBatch(): wait out_ready, clear it  <----+   lock out_mutex,
//   Collect(&result)... out_ring [out_read .. out_write)  out_ready = 1, broadcast
//
// Worker states:
//
//   idle --(in_ready)--> running a batch --(ring empty)--> batch done
//     ^                                                        |
//     +-------- stop clear: wait for the next signal ----------+
//                stop set:  thread ends
//
// Each ring has one writer per index: the posting thread owns in_write and
// out_read, the worker owns in_read and out_write. The indices are atomics
// (release on store, acquire on load), so the caller may post while a batch
// runs and ring slots are handed over without data races. A ring of length
// N holds at most N - 1 records (full when (write + 1) & mask == read).
//
// The flags in_ready and out_ready change only under their mutexes. Two
// signals before the worker wakes run one batch, which takes every job
// posted by then.
//
// The caller-side helpers (Start, Post, Signal, WaitForBatch, Collect,
// Shutdown) may be used from one owning thread only. A subclass whose
// ProcessJob uses its own fields must call Shutdown() in its destructor;
// the base destructor shuts down too but drops jobs still waiting, as the
// subclass part is gone by then.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// Starts a thread with default attributes; logs and returns false on failure.
bool NQWorkerStartThread(pthread_t* thread, void* (*proc)(void*), void* arg);
void NQWorkerJoinThread(pthread_t thread);

template <class In, class Out, uint32_t N>
class NQWorkerThread {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "the ring length is a power of two");

public:
    NQWorkerThread()
    {
        pthread_mutex_init(&out_mutex, nullptr);
        pthread_cond_init(&out_cond, nullptr);
        pthread_mutex_init(&in_mutex, nullptr);
        pthread_cond_init(&in_cond, nullptr);
    }

    NQWorkerThread(const NQWorkerThread&) = delete;
    NQWorkerThread& operator=(const NQWorkerThread&) = delete;

    // Called once on the worker thread before its loop.
    virtual void ThreadInit() {}
    // Handles one job; true queues *result in the output ring.
    virtual bool ProcessJob(const In* job, Out* result) = 0;

    virtual ~NQWorkerThread()
    {
        drop_jobs.store(true, std::memory_order_relaxed);
        Shutdown();
        pthread_cond_destroy(&in_cond);
        pthread_mutex_destroy(&in_mutex);
        pthread_cond_destroy(&out_cond);
        pthread_mutex_destroy(&out_mutex);
    }

    // The thread procedure; its argument is the worker.
    static void* threadproc(void* worker)
    {
        auto* self = static_cast<NQWorkerThread*>(worker);
        self->ThreadInit();
        while (!self->stop.load(std::memory_order_acquire))
            self->RunBatch();
        return nullptr;
    }

    bool Start()
    {
        if (running)
            return true;
        running = NQWorkerStartThread(&thread, threadproc, this);
        return running;
    }

    bool IsRunning() const { return running; }

    bool InputFull() const
    {
        uint32_t next = (in_write.load(std::memory_order_relaxed) + 1) & in_mask;
        return next == in_read.load(std::memory_order_acquire);
    }

    // Queues one job without waking the worker; false when the ring is full.
    bool Post(const In& job)
    {
        uint32_t w = in_write.load(std::memory_order_relaxed);
        uint32_t next = (w + 1) & in_mask;
        if (next == in_read.load(std::memory_order_acquire))
            return false;
        in_ring[w] = job;
        in_write.store(next, std::memory_order_release);
        return true;
    }

    // Wakes the worker for a batch (also when nothing was posted).
    void Signal()
    {
        pthread_mutex_lock(&in_mutex);
        in_ready = true;
        pthread_cond_broadcast(&in_cond);
        pthread_mutex_unlock(&in_mutex);
    }

    // Waits until the worker has finished a batch and clears the flag.
    // Returns false at once when no thread runs (no batch would ever end).
    bool WaitForBatch()
    {
        if (!running)
            return false;
        pthread_mutex_lock(&out_mutex);
        while (!out_ready)
            pthread_cond_wait(&out_cond, &out_mutex);
        out_ready = false;
        pthread_mutex_unlock(&out_mutex);
        return true;
    }

    // Takes the oldest result; false when the output ring is empty.
    bool Collect(Out* result)
    {
        uint32_t r = out_read.load(std::memory_order_relaxed);
        if (r == out_write.load(std::memory_order_acquire))
            return false;
        *result = out_ring[r];
        out_read.store((r + 1) & out_mask, std::memory_order_release);
        return true;
    }

    // Sets stop, wakes the worker and joins it. A worker inside a batch
    // finishes it; jobs that no batch took stay in the ring unrun.
    void Shutdown()
    {
        if (!running)
            return;
        pthread_mutex_lock(&in_mutex);
        stop.store(true, std::memory_order_release);
        in_ready = true;
        pthread_cond_broadcast(&in_cond);
        pthread_mutex_unlock(&in_mutex);
        NQWorkerJoinThread(thread);
        running = false;
    }

    In in_ring[N];
    std::atomic<uint32_t> in_write{0};
    std::atomic<uint32_t> in_read{0};
    const uint32_t in_mask = N - 1;
    Out out_ring[N];
    std::atomic<uint32_t> out_write{0};
    std::atomic<uint32_t> out_read{0};
    const uint32_t out_mask = N - 1;
    pthread_mutex_t out_mutex;
    pthread_cond_t out_cond;
    bool out_ready = false;
    pthread_mutex_t in_mutex;
    pthread_cond_t in_cond;
    bool in_ready = false;
    pthread_t thread{};
    std::atomic<bool> stop{false};

private:
    void RunBatch()
    {
        pthread_mutex_lock(&in_mutex);
        while (!in_ready)
            pthread_cond_wait(&in_cond, &in_mutex);
        in_ready = false;
        pthread_mutex_unlock(&in_mutex);

        uint32_t r = in_read.load(std::memory_order_relaxed);
        while (r != in_write.load(std::memory_order_acquire) &&
               !drop_jobs.load(std::memory_order_relaxed)) {
            In job = in_ring[r];    // copied out, so the slot may be reused at once
            r = (r + 1) & in_mask;
            in_read.store(r, std::memory_order_release);
            Out result{};
            if (ProcessJob(&job, &result))
                PushResult(result);
        }

        pthread_mutex_lock(&out_mutex);
        out_ready = true;
        pthread_cond_broadcast(&out_cond);
        pthread_mutex_unlock(&out_mutex);
    }

    // A result that finds the output ring full is dropped.
    void PushResult(const Out& result)
    {
        uint32_t w = out_write.load(std::memory_order_relaxed);
        uint32_t next = (w + 1) & out_mask;
        if (next == out_read.load(std::memory_order_acquire))
            return;
        out_ring[w] = result;
        out_write.store(next, std::memory_order_release);
    }

    bool running = false;                   // owner thread only
    std::atomic<bool> drop_jobs{false};     // set by the base destructor
};
