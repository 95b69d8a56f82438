// The supervisor in multithreaded mode with real render-command proxies, on
// copies of the headless driver loaded from a temporary "drivers"
// directory: the render-driver switch runs on the main thread while the game
// thread waits, and display changes and driver events raised on the main
// thread are handled on the game thread.
#include <mutex>
#include <thread>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/proxytest.h"
#include "supervisortest.h"
#include "testlog.h"

namespace {

using proxytest::Eventually;
using svtest::DriverSandbox;
using svtest::HeadlessCopy;

// The default hooks (real proxies) that also note which thread reached the
// calls the tests look at.
class ThreadHooks : public NQSupervisorHooks {
public:
    ThreadHooks() { SetSupervisorHooks(this); }
    ~ThreadHooks() override { SetSupervisorHooks(nullptr); }

    void SetLinearColourMode(bool) override { Note(&bindThreads); }
    void ReloadTextures(NQSupervisor*) override { Note(&textureReloads); }
    void ReloadShaders(NQSupervisor*) override { Note(&shaderReloads); }

    std::vector<std::thread::id> Calls(const std::vector<std::thread::id>& calls)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }

    std::mutex mutex;
    std::vector<std::thread::id> bindThreads, textureReloads, shaderReloads;

private:
    void Note(std::vector<std::thread::id>* calls)
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls->push_back(std::this_thread::get_id());
    }
};

NQDriverInfo* FindRecord(const NQSupervisor& sv, const char* name)
{
    for (NQDriverInfo* record : sv.m_driverList)
        if (std::string(record->name) == name)
            return record;
    return nullptr;
}

std::atomic<int> g_clientDriverEvents{0};
std::atomic<std::thread::id> g_clientDriverEventThread;
void OnClientDriverEvent(void*)
{
    g_clientDriverEventThread.store(std::this_thread::get_id());
    ++g_clientDriverEvents;
}

class ProxySwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogVerbosity(5);
        a = std::make_unique<HeadlessCopy>(box, "gl_a.so", "GL_A", 20);
        b = std::make_unique<HeadlessCopy>(box, "gl_b.so", "GL_B", 10);
        sv = std::make_unique<NQSupervisor>();
        ASSERT_STREQ(sv->GetVideoDriverName(), "GL_A");
        ASSERT_EQ(sv->SetVideoMode(2, "Game"), 1);
        sv->CreateProxies();
        ASSERT_NE(sv->m_mainproxy, nullptr);
        ASSERT_EQ(sv->m_renderer, sv->m_mainproxy);
        std::lock_guard<std::mutex> guard(hooks.mutex);
        hooks.textureReloads.clear();  // the mode change above reloaded at once
        hooks.shaderReloads.clear();
    }
    void TearDown() override { sv.reset(); }

    void Play(const std::function<void()>& game) { proxytest::PlayOnGameThread(sv.get(), game); }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    ThreadHooks hooks;
    DriverSandbox box;
    std::unique_ptr<HeadlessCopy> a;
    std::unique_ptr<HeadlessCopy> b;
    std::unique_ptr<NQSupervisor> sv;
};

TEST_F(ProxySwitchTest, TheSwitchRunsOnTheMainThreadAndRebindsEveryProxy)
{
    NQDriverInfo* recordB = FindRecord(*sv, "GL_B");
    ASSERT_NE(recordB, nullptr);
    size_t bindsBefore = hooks.Calls(hooks.bindThreads).size();
    a->hooks.ClearTrace();
    int result = -1;
    std::thread::id gameThread;
    Play([&] {
        gameThread = std::this_thread::get_id();
        sv->SetFieldOfView(75);
        result = sv->SwitchVideoDriver(recordB);
        sv->m_renderer->Clear(7);
    });
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(sv->GetVideoDriverName(), "GL_B");

    // The driver work ran here, on the main thread.
    std::vector<std::thread::id> binds = hooks.Calls(hooks.bindThreads);
    ASSERT_GT(binds.size(), bindsBefore);
    for (size_t i = bindsBefore; i < binds.size(); ++i)
        EXPECT_EQ(binds[i], std::this_thread::get_id());
    EXPECT_NE(gameThread, std::this_thread::get_id());

    // The old driver finished its work before it went; everything recorded
    // before the switch reached it.
    std::vector<std::string> old = a->TraceOf({"SetFieldOfView", "Finish", "Destroy"});
    ASSERT_EQ(old.size(), 3u);
    EXPECT_EQ(old[0], "SetFieldOfView 75");
    EXPECT_EQ(old.back(), "Destroy");

    // Every proxy stands in front of the new driver, and the engine state
    // went to it through the main proxy after the switch.
    NQGL_Proxy* proxies[7] = {sv->m_mainproxy, sv->m_shadowproxy};
    for (int i = 0; i < 5; ++i)
        proxies[2 + i] = sv->m_workerproxy[i];
    for (NQGL_Proxy* proxy : proxies) {
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->Driver(), sv->m_directvideodriver);
    }
    EXPECT_EQ(b->TraceOf({"SetDisplayMode"}).size(), 1u);
    EXPECT_EQ(b->TraceOf({"SetFieldOfView"}), std::vector<std::string>{"SetFieldOfView 75"});
    EXPECT_EQ(b->TraceOf({"Clear"}), std::vector<std::string>{"Clear 7"});
}

TEST_F(ProxySwitchTest, DisplayChangesAndDriverEventsAreHandledOnTheGameThread)
{
    g_clientDriverEvents.store(0);
    sv->SetDriverEventHandler(OnClientDriverEvent, nullptr);
    std::thread::id gameThread;
    Play([&] {
        gameThread = std::this_thread::get_id();
        NQGLHeadlessEvent change = {NQGLHEADLESS_DISPLAY_CHANGE, 0, 0, 0, 0, 0, 0, 0};
        NQGLHeadlessEvent event = {NQGLHEADLESS_DRIVER_EVENT, 0, 0, 0, 0, 0, 0, 0};
        a->hooks.InjectEvent(&change);
        a->hooks.InjectEvent(&event);
        EXPECT_TRUE(Eventually([&] {
            EXPECT_EQ(sv->ProcessEvents(0), 1);
            return g_clientDriverEvents.load() == 1 && !hooks.Calls(hooks.textureReloads).empty();
        }));

        // A changed option that resets the device: SetOptions returns after
        // the reload.
        size_t reloads = hooks.Calls(hooks.textureReloads).size();
        NQGLOptions* options = sv->m_renderer->GetOptions();
        ASSERT_NE(options, nullptr);
        options->entries[1].choice = 1 - options->entries[1].choice;
        sv->m_renderer->SetOptions(options);
        EXPECT_EQ(hooks.Calls(hooks.textureReloads).size(), reloads + 1);
    });
    for (std::thread::id id : hooks.Calls(hooks.shaderReloads))
        EXPECT_EQ(id, std::this_thread::get_id());  // the programs reload on the main thread
    std::vector<std::thread::id> reloads = hooks.Calls(hooks.textureReloads);
    ASSERT_EQ(reloads.size(), 2u);
    for (std::thread::id id : reloads)
        EXPECT_EQ(id, gameThread);
    EXPECT_EQ(g_clientDriverEventThread.load(), gameThread);
    EXPECT_EQ(g_clientDriverEvents.load(), 1);
}

} // namespace
