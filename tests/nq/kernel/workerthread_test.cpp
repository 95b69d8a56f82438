#include "nq/kernel/workerthread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Job {
    uint32_t id = 0;
    uint32_t payload = 0;
};

struct Result {
    uint32_t id = 0;
    uint32_t value = 0;
};

uint32_t Expected(uint32_t payload) { return payload * 2 + 1; }

// Echoes every job as a result (or only the even ids with keep_odd false)
// and records the order in which jobs arrive on the worker.
template <uint32_t N>
class EchoWorker : public NQWorkerThread<Job, Result, N> {
public:
    explicit EchoWorker(bool keep_odd = true) : keep_odd_(keep_odd) {}
    ~EchoWorker() override { this->Shutdown(); }

    void ThreadInit() override
    {
        init_thread = pthread_self();
        inits.fetch_add(1);
    }

    bool ProcessJob(const Job* job, Result* result) override
    {
        seen.push_back(job->id);   // worker thread only; read after a batch
        result->id = job->id;
        result->value = Expected(job->payload);
        return keep_odd_ || job->id % 2 == 0;
    }

    std::vector<uint32_t> seen;
    std::atomic<int> inits{0};
    pthread_t init_thread{};

private:
    bool keep_odd_;
};

template <class W>
bool InReady(W& w)
{
    pthread_mutex_lock(&w.in_mutex);
    bool ready = w.in_ready;
    pthread_mutex_unlock(&w.in_mutex);
    return ready;
}

TEST(WorkerThread, StrictBatchesHandOverThousandsOfJobsInOrder)
{
    auto w = std::make_unique<EchoWorker<1024>>();
    ASSERT_TRUE(w->Start());
    uint32_t next_id = 0;
    size_t total = 0;
    for (uint32_t batch = 0; batch < 60; ++batch) {
        // Sizes from empty to a full ring (1023), so indices wrap often.
        uint32_t count = (batch * 337) % 1024;
        uint32_t first = next_id;
        for (uint32_t i = 0; i < count; ++i, ++next_id)
            ASSERT_TRUE(w->Post({next_id, next_id ^ 0x5a5a}));
        w->Signal();
        ASSERT_TRUE(w->WaitForBatch());

        Result r;
        uint32_t want = first;
        while (w->Collect(&r)) {
            ASSERT_EQ(r.id, want) << "batch " << batch;
            ASSERT_EQ(r.value, Expected(want ^ 0x5a5a));
            ++want;
        }
        ASSERT_EQ(want, next_id) << "batch " << batch << " lost results";
        total += count;
    }
    EXPECT_GT(total, 25000u);
    EXPECT_EQ(w->seen.size(), total);
    EXPECT_EQ(w->inits.load(), 1);
    EXPECT_TRUE(pthread_equal(w->init_thread, w->thread));
}

// The posting thread keeps posting and collecting while the worker runs, as
// the network client does. Every job arrives exactly once, in order; at most
// N - 1 jobs are outstanding, so neither ring can overflow.
TEST(WorkerThread, PostingWhileTheWorkerRunsLosesAndDuplicatesNothing)
{
    constexpr uint32_t kJobs = 20000;
    constexpr uint32_t kRing = 64;
    auto w = std::make_unique<EchoWorker<kRing>>();
    ASSERT_TRUE(w->Start());
    uint32_t posted = 0, collected = 0;
    while (collected < kJobs) {
        bool any = false;
        while (posted < kJobs && posted - collected < kRing - 1 && w->Post({posted, posted})) {
            ++posted;
            any = true;
        }
        if (any)
            w->Signal();
        Result r;
        while (w->Collect(&r)) {
            ASSERT_EQ(r.id, collected);
            ASSERT_EQ(r.value, Expected(collected));
            ++collected;
        }
    }
    w->Shutdown();
    ASSERT_EQ(w->seen.size(), kJobs);
    for (uint32_t i = 0; i < kJobs; ++i)
        ASSERT_EQ(w->seen[i], i);
}

TEST(WorkerThread, FullRingOf8192RefusesThe8192ndPost)
{
    auto w = std::make_unique<EchoWorker<8192>>();
    for (uint32_t i = 0; i < 8191; ++i)
        ASSERT_TRUE(w->Post({i, i})) << i;
    EXPECT_TRUE(w->InputFull());
    EXPECT_FALSE(w->Post({8191, 8191}));

    ASSERT_TRUE(w->Start());
    w->Signal();
    ASSERT_TRUE(w->WaitForBatch());
    Result r;
    uint32_t n = 0;
    while (w->Collect(&r))
        ASSERT_EQ(r.id, n++);
    EXPECT_EQ(n, 8191u);
    EXPECT_FALSE(w->InputFull());
    EXPECT_TRUE(w->Post({1, 1}));
}

TEST(WorkerThread, EmptySignalStillCompletesABatch)
{
    auto w = std::make_unique<EchoWorker<8>>();
    ASSERT_TRUE(w->Start());
    w->Signal();
    ASSERT_TRUE(w->WaitForBatch());
    Result r;
    EXPECT_FALSE(w->Collect(&r));
    w->Shutdown();
    EXPECT_TRUE(w->seen.empty());
}

// Signals given before the thread runs coalesce: one batch takes all jobs
// and nothing is left pending for a second one.
TEST(WorkerThread, TwoSignalsBeforeWakingRunOneBatch)
{
    auto w = std::make_unique<EchoWorker<8>>();
    ASSERT_TRUE(w->Post({1, 1}));
    w->Signal();
    ASSERT_TRUE(w->Post({2, 2}));
    w->Signal();
    ASSERT_TRUE(w->Start());
    ASSERT_TRUE(w->WaitForBatch());
    EXPECT_FALSE(InReady(*w));
    Result r;
    ASSERT_TRUE(w->Collect(&r));
    EXPECT_EQ(r.id, 1u);
    ASSERT_TRUE(w->Collect(&r));
    EXPECT_EQ(r.id, 2u);
    EXPECT_FALSE(w->Collect(&r));
}

TEST(WorkerThread, JobsReturningFalseQueueNoResult)
{
    auto w = std::make_unique<EchoWorker<16>>(false);
    ASSERT_TRUE(w->Start());
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(w->Post({i, i}));
    w->Signal();
    ASSERT_TRUE(w->WaitForBatch());
    std::vector<uint32_t> ids;
    Result r;
    while (w->Collect(&r))
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 2, 4, 6, 8}));
    EXPECT_EQ(w->seen.size(), 10u);
}

// Results that find the output ring full are dropped; the ones already
// waiting are not overwritten.
TEST(WorkerThread, FullOutputRingDropsNewResults)
{
    auto w = std::make_unique<EchoWorker<8>>();
    ASSERT_TRUE(w->Start());
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < 7; ++i)
            ASSERT_TRUE(w->Post({round * 100 + i, i}));
        w->Signal();
        ASSERT_TRUE(w->WaitForBatch());
    }
    Result r;
    uint32_t n = 0;
    while (w->Collect(&r))
        ASSERT_EQ(r.id, n++);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(w->seen.size(), 14u);
}

TEST(WorkerThread, ShutdownJoinsAnIdleWorkerOnce)
{
    auto w = std::make_unique<EchoWorker<16>>();
    ASSERT_TRUE(w->Start());
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_TRUE(w->Post({i, i}));
    w->Signal();
    ASSERT_TRUE(w->WaitForBatch());
    w->Shutdown();
    EXPECT_FALSE(w->IsRunning());
    EXPECT_TRUE(w->stop.load());
    EXPECT_EQ(w->seen.size(), 5u);
    w->Shutdown();   // no second join
    EXPECT_FALSE(w->WaitForBatch());
}

TEST(WorkerThread, NeverStartedWorkerDoesNotBlock)
{
    auto w = std::make_unique<EchoWorker<4>>();
    EXPECT_TRUE(w->Post({1, 1}));
    w->Signal();
    EXPECT_FALSE(w->WaitForBatch());
    w.reset();   // destroys without a thread
}

std::atomic<int> g_late_jobs{0};

// Does not shut down in its own destructor.
class CarelessWorker : public NQWorkerThread<Job, Result, 8> {
public:
    bool ProcessJob(const Job*, Result*) override
    {
        g_late_jobs.fetch_add(1);
        return false;
    }
};

// Jobs still waiting when only the base destructor stops the thread are
// dropped: the subclass's ProcessJob is gone by then.
TEST(WorkerThread, BaseDestructorDropsWaitingJobs)
{
    auto w = std::make_unique<CarelessWorker>();
    ASSERT_TRUE(w->Start());
    w->Signal();   // the thread is past ThreadInit once a batch ends
    ASSERT_TRUE(w->WaitForBatch());
    ASSERT_TRUE(w->Post({1, 1}));
    ASSERT_TRUE(w->Post({2, 2}));
    w.reset();
    EXPECT_EQ(g_late_jobs.load(), 0);
}

} // namespace
