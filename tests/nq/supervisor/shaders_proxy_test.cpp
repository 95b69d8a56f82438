// Effects in multithreaded mode, on copies of the headless driver loaded as
// plug-ins: programs compiled on the real driver are wrapped for the main
// proxy when the game thread starts, their values reach the driver through
// the replay, and a render-driver switch recompiles them on the new driver
// and wraps them again on the game thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "effecttest.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqgl_proxy_objects.h"
#include "nq/supervisor/proxytest.h"
#include "nq/supervisor/supermat.h"

namespace {

using effecttest::ProgramFiles;
using effecttest::ProgramText;
using effecttest::ShaderListHooks;
using svtest::DriverSandbox;
using svtest::HeadlessCopy;

class ProxyEffectsTest : public testing::Test {
protected:
    void SetUp() override
    {
        hooks.list = {{"shaders/lit.cg", "GenericVPClassFactory", "GenericFPClassFactory"}};
        files.Add("shaders/lit.cg.hl", ProgramText("diffuseMaterial\n", "SomeColor\n"));
        a = std::make_unique<HeadlessCopy>(box, "gl_a.so", "GL_A", 20);
        b = std::make_unique<HeadlessCopy>(box, "gl_b.so", "GL_B", 10);
        testing::internal::CaptureStdout();
        sv = std::make_unique<NQSupervisor>();
        testing::internal::GetCapturedStdout();
        ASSERT_STREQ(sv->GetVideoDriverName(), "GL_A");
        ASSERT_EQ(sv->SetVideoMode(2, "Game"), 1);
        ASSERT_EQ(sv->LoadShaders(), 1);
        sv->CreateProxies();
        ASSERT_NE(sv->m_mainproxy, nullptr);
        material.diffuse[0] = 0.5f;
        material.diffuse[3] = 1;
        material.factor[1] = 0.25f;
    }
    void TearDown() override { sv.reset(); }

    void Play(const std::function<void()>& game) { proxytest::PlayOnGameThread(sv.get(), game); }

    // Both effects of the program and their pair.
    std::vector<NQEffect*> Effects()
    {
        std::vector<NQEffect*> out;
        for (const auto& entry : sv->m_effects)
            out.push_back(entry.second);
        return out;
    }

    static bool Wrapped(const NQEffect* effect)
    {
        return dynamic_cast<NQGLEffect_Proxy*>(effect->m_program) != nullptr;
    }

    ShaderListHooks hooks;
    ProgramFiles files;
    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    DriverSandbox box;
    std::unique_ptr<HeadlessCopy> a;
    std::unique_ptr<HeadlessCopy> b;
    std::unique_ptr<NQSupervisor> sv;
    NQMaterial material{};
};

TEST_F(ProxyEffectsTest, ValuesAreRecordedAndReachTheDriverThroughTheReplay)
{
    ASSERT_EQ(Effects().size(), 3u);
    for (NQEffect* effect : Effects())
        EXPECT_FALSE(Wrapped(effect));
    a->hooks.ClearTrace();
    NQEffect* pair = sv->FindEffect("shaders/lit.cgshaders/lit.cg", NQEFFECT_LINKED);
    ASSERT_NE(pair, nullptr);
    Play([&] {
        for (NQEffect* effect : Effects())
            EXPECT_TRUE(Wrapped(effect));
        pair->Apply(sv->m_renderer, &material, 0);
        sv->m_renderer->SetProgram(pair->m_program);
    });
    EXPECT_EQ(a->TraceOf({"SetVector4", "SetVector3", "SetProgram"}),
              (std::vector<std::string>{"SetVector4 prog3 diffuseMaterial 0.5 0 0 1 @0",
                                        "SetVector3 prog3 SomeColor 0 0.25 0 @0", "SetProgram prog3"}));
}

TEST_F(ProxyEffectsTest, ASwitchRecompilesOnTheNewDriverAndWrapsAgain)
{
    NQDriverInfo* recordB = nullptr;
    for (NQDriverInfo* record : sv->m_driverList)
        if (std::string(record->name) == "GL_B")
            recordB = record;
    ASSERT_NE(recordB, nullptr);
    std::vector<NQEffect*> before = Effects();
    NQEffect* vertex = sv->FindEffect("shaders/lit.cg", NQEFFECT_VERTEX);
    b->hooks.ClearTrace();
    Play([&] {
        ASSERT_EQ(sv->SwitchVideoDriver(recordB), 1);
        // The new driver's display change compiled the programs on the main
        // thread; the game thread's event step wraps them.
        EXPECT_TRUE(proxytest::Eventually([&] {
            sv->ProcessEvents(0);
            return Wrapped(vertex);
        }));
        vertex->Apply(sv->m_renderer, &material, 0);
    });
    EXPECT_EQ(Effects(), before);  // the same effect objects
    for (NQEffect* effect : Effects())
        EXPECT_TRUE(Wrapped(effect));
    EXPECT_EQ(b->Count("CreateVertexProgram"), 1);
    EXPECT_EQ(b->Count("CreateFragmentProgram"), 1);
    EXPECT_EQ(b->Count("LinkProgram"), 1);
    EXPECT_EQ(b->TraceOf({"SetVector4"}), (std::vector<std::string>{"SetVector4 prog1 diffuseMaterial 0.5 0 0 1 @0"}));
}

} // namespace
