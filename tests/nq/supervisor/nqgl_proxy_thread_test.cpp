// The render-command proxy across threads: when the recording thread waits
// for the main thread, synchronous calls that return only after their
// replay, and command buffers of other proxies spliced into the main stream.
#include <algorithm>

#include "nq/supervisor/proxytest.h"

namespace {

using namespace proxytest;

bool Traced(const std::string& line)
{
    std::vector<std::string> trace = Trace();
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

class ProxyThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        proxy.SetDriver(driver.get());
        NQGLHeadless_ClearTrace();
    }

    HeadlessReset reset;
    Driver driver;
    NQGL_Proxy proxy;
};

// The recorder runs one buffer ahead: its second flip returns only once the
// main thread has replayed the first buffer.
TEST_F(ProxyThreadTest, TheSecondFlipWaitsForTheFirstBuffersReplay)
{
    std::atomic<int> stage{0};
    bool firstWasReplayed = false;
    std::thread game([&] {
        proxy.Lock();
        proxy.Clear(1);
        proxy.Flip();  // the other buffer is free: no wait
        proxy.Clear(2);
        stage.store(1);
        proxy.Flip();  // waits for "Clear 1"
        firstWasReplayed = Traced("Clear 1");
        stage.store(2);
    });
    ASSERT_TRUE(Eventually([&] { return stage.load() == 1; }));
    // The main thread never blocks: while the recorder is inside a buffer's
    // mutex, it answers 0 and tries again later.
    ASSERT_TRUE(Eventually([&] { return proxy.ServiceCommands() == 1; }));
    ASSERT_TRUE(Eventually([&] { return stage.load() == 2; }));
    game.join();
    EXPECT_TRUE(firstWasReplayed);
    EXPECT_EQ(Trace(), std::vector<std::string>{"Clear 1"});
    EXPECT_EQ(proxy.ServiceCommands(), 1);  // the recorder is done: nothing busy
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Clear 1", "Clear 2"}));
    EXPECT_EQ(proxy.ServiceCommands(), 0);
}

// The main thread may sleep between services: a hand-over wakes it, long
// before its time-out; without one it returns at the time-out.
TEST_F(ProxyThreadTest, AWaitingMainThreadWakesAtTheHandOver)
{
    proxy.WaitForHandOver(std::chrono::milliseconds(1));  // nothing to wait for
    std::atomic<bool> waiting{false};
    std::thread game([&] {
        proxy.Lock();
        proxy.Clear(1);
        while (!waiting.load()) {
        }
        proxy.Flip();
    });
    auto start = std::chrono::steady_clock::now();
    waiting.store(true);
    proxy.WaitForHandOver(std::chrono::seconds(60));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "slept through the hand-over";
    EXPECT_EQ(proxy.ServiceCommands(), 1);
    game.join();
    EXPECT_EQ(Trace(), std::vector<std::string>{"Clear 1"});
}

// Calls that need the driver's answer return only after everything recorded
// before them has been replayed, their own record included.
TEST_F(ProxyThreadTest, SynchronousCallsReturnAfterTheirReplay)
{
    std::vector<std::string> seenAtOptions;
    char* clip = nullptr;
    int pitch = 0;
    void* pixels = nullptr;
    RunAsGameThread(proxy, [&] {
        for (int i = 0; i < 1000; ++i)
            proxy.SetClearStencil(i);
        NQGLOptions* options = proxy.GetOptions();
        EXPECT_NE(options, nullptr);
        seenAtOptions = TraceOf("SetClearStencil");
        proxy.SetClipboardText("pilot", 5);  // alone in its buffer
        clip = proxy.GetClipboardText();
        pixels = proxy.LockFrameBuffer(&pitch);
        proxy.UnlockFrameBuffer();
        proxy.FreeText(clip);
        proxy.Finish();
        EXPECT_TRUE(Traced("UnlockFrameBuffer"));
        EXPECT_TRUE(Traced("FreeText"));
    });
    EXPECT_EQ(seenAtOptions.size(), 1000u);
    EXPECT_NE(clip, nullptr);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(pitch, 1024 * 4);
}

// The shadow pass: worker threads record into proxies of their own, flip
// them, and the main proxy's stream replays them where it queued them.
TEST_F(ProxyThreadTest, QueuedReplaysOfOtherProxiesRunInTheMainStream)
{
    NQGL_Proxy shadow, worker;
    shadow.SetDriver(driver.get());
    worker.SetDriver(driver.get());
    NQGLHeadless_ClearTrace();
    RunAsGameThread(proxy, [&] {
        for (int frame = 0; frame < 3; ++frame) {
            int base = frame * 10;
            proxy.Clear(uint32_t(base + 1));
            proxy.QueueReplayOf(&shadow);
            shadow.CopyStateFrom(&proxy);
            std::thread master([&] {
                shadow.Clear(uint32_t(base + 2));
                shadow.QueueReplayOf(&worker);
                std::thread cascade([&] {
                    worker.Clear(uint32_t(base + 3));
                    worker.Flip();
                });
                cascade.join();
                shadow.Clear(uint32_t(base + 4));
                shadow.Flip();
            });
            master.join();
            proxy.Clear(uint32_t(base + 5));
            proxy.EndFrame();
        }
    });
    std::vector<std::string> expected;
    for (int frame = 0; frame < 3; ++frame) {
        for (int step : {1, 2, 3, 4, 5})
            expected.push_back("Clear " + std::to_string(frame * 10 + step));
        expected.push_back("EndFrame");
    }
    // The drawing calls; the state copy asks the driver's matrix builders
    // from the game thread in between.
    std::vector<std::string> seen;
    for (const std::string& line : Trace())
        if (Operation(line) == "Clear" || Operation(line) == "EndFrame")
            seen.push_back(line);
    EXPECT_EQ(seen, expected);
}

} // namespace

TEST_F(ProxyThreadTest, AQueuedReplayOfAProxyWithNothingHandedOverDoesNothing)
{
    NQGL_Proxy idle;
    idle.SetDriver(driver.get());
    idle.Clear(9);  // recorded, never flipped
    NQGLHeadless_ClearTrace();
    proxy.Lock();
    proxy.QueueReplayOf(&idle);
    proxy.Clear(1);
    proxy.Flip();
    EXPECT_EQ(proxy.ServiceCommands(), 1);
    EXPECT_EQ(Trace(), std::vector<std::string>{"Clear 1"});
    idle.Flip();  // now handed over: the main thread's next queued replay takes it
    proxy.QueueReplayOf(&idle);
    proxy.Flip();
    EXPECT_EQ(proxy.ServiceCommands(), 1);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Clear 1", "Clear 9"}));
}
