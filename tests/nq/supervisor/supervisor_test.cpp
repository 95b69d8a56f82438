// The supervisor's start-up and shutdown: order of the steps, the settings
// read and written back, the program factories of "ShaderList", the proxies
// and the driver callbacks.
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/nqgl.h"
#include "supervisortest.h"
#include "testlog.h"

using svtest::DriverSandbox;
using svtest::HeadlessCopy;
using svtest::RecordingHooks;

namespace {

// The fixture holds the log, hooks and sandbox each supervisor is built in; log is declared before
// scopedLog, which takes its address, so it is built first and destroyed last.
class SupervisorTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogVerbosity(5); }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    RecordingHooks hooks;
    DriverSandbox box;
};

// Calls of the hooks that are part of the start-up and shutdown order.
std::vector<std::string> OrderCalls(const std::vector<std::string>& calls)
{
    // Matched as prefixes, so calls with arguments such as "FXListCount ShaderList" are kept
    // whole.
    static const char* const kTracked[] = {
        "ResetShadowState", "FXListCount", "SetLinearColourMode", "SetZPrepass", "CreateFlares",
        "DeleteFlares", "ReleaseTexture", "FreeShadows", "FreeGlowTargets", "ReleaseAllMaterials",
        "ClearImageCache", "FreeAllTextures", "FreeEffects", "DeleteProxy"};
    std::vector<std::string> out;
    for (const std::string& c : calls)
        for (const char* tracked : kTracked)
            if (c.rfind(tracked, 0) == 0)
                out.push_back(c);
    return out;
}

TEST_F(SupervisorTest, StartsUpAndShutsDownInOrderAndWritesTheDriversBack)
{
    HeadlessCopy gl(box, "gl.so", "Headless", 10);
    box.InstallTestPlugin("svsound_a");
    // An unrelated section written beforehand must survive the supervisor writing its keys back.
    box.WriteSettings("[Other]\nkey=1\n");
    {
        NQSupervisor sv;
        EXPECT_EQ(CurrentSupervisor(), &sv);
        ASSERT_NE(sv.m_renderer, nullptr);
        EXPECT_STREQ(sv.GetVideoDriverName(), "Headless");
        EXPECT_STREQ(sv.GetAudioDriverName(), "SoundA");
        // Start-up steps in their order, with their arguments.
        EXPECT_EQ(OrderCalls(hooks.calls),
                  (std::vector<std::string>{"ResetShadowState", "FXListCount ShaderList", "SetLinearColourMode 0",
                                            "SetZPrepass 0", "CreateFlares"}));
        // View 0, the field of view and both clips reach the driver once.
        EXPECT_EQ(gl.TraceOf({"SetCamera", "SetFieldOfView", "SetNearClip", "SetFarClip"}),
                  (std::vector<std::string>{"SetCamera 0 0 0 0 0 0 1 0 1 0", "SetFieldOfView 60", "SetNearClip 1",
                                            "SetFarClip 20000"}));
        // Both driver callbacks get the supervisor as their data.
        EXPECT_EQ(sv.m_directvideodriver->displayChangeData, &sv);
        EXPECT_EQ(sv.m_directvideodriver->driverEventData, &sv);
        EXPECT_EQ(sv.m_doinstancing, 1);
        EXPECT_EQ(sv.m_copyBufferEnabled, 1);
        // Succeeds with the headless video driver; compare the failure with no driver in the next
        // test.
        ASSERT_EQ(sv.SetDefaultVideoMode("Quorvath"), 1);
        // Cleared inside the scope so the comparison below sees only shutdown calls.
        hooks.calls.clear();
    }
    // Destruction unregisters the supervisor.
    EXPECT_EQ(CurrentSupervisor(), nullptr);
    EXPECT_EQ(OrderCalls(hooks.calls),
              (std::vector<std::string>{"DeleteFlares", "FreeShadows", "FreeGlowTargets", "ReleaseAllMaterials",
                                        "ClearImageCache", "FreeAllTextures", "FreeEffects"}));
    // The driver is destroyed exactly once and leaves no live instance.
    EXPECT_EQ(gl.Count("Destroy"), 1);
    EXPECT_EQ(gl.hooks.LiveInstances(), 0);
    EXPECT_EQ(box.Setting("VideoDriver"), "Headless");
    EXPECT_EQ(box.Setting("AudioDriver"), "SoundA");
    EXPECT_EQ(box.Setting("xres"), "1920");
    EXPECT_EQ(box.Setting("yres"), "1080");
    EXPECT_EQ(box.Setting("bpp"), "32");
    // Reads the [Other] key straight from the sandbox settings file.
    char other[8];
    GetNQIniFuncs()->GetString("Other", "key", "", other, sizeof other - 1, box.settings.c_str());
    EXPECT_STREQ(other, "1");
}

TEST_F(SupervisorTest, WithoutDriversNothingIsWrittenAndTheRestIsLeftToExit)
{
    // The named video driver does not exist, so no renderer comes up.
    box.WriteSettings("[Quorvath]\nVideoDriver=Gone\nxres=640\n");
    {
        NQSupervisor sv;
        EXPECT_EQ(sv.m_renderer, nullptr);
        EXPECT_EQ(sv.m_sounddriver, nullptr);
        EXPECT_EQ(sv.SetDefaultVideoMode("Quorvath"), 0);
        // The log line shows both driver pointers null.
        EXPECT_TRUE(log.HasLine("SetVideoMode failed, line 39: m_currentvideodriverinfo=(nil), "
                                "m_directvideodriver=(nil)\n"))
            << log.Joined();
        hooks.calls.clear();
    }
    // Only three shutdown steps run without a driver; the material, image, texture and effect
    // releases are not called.
    EXPECT_EQ(OrderCalls(hooks.calls), (std::vector<std::string>{"DeleteFlares", "FreeShadows", "FreeGlowTargets"}));
    // Nothing is written back: the old values stay and no AudioDriver key appears.
    EXPECT_EQ(box.Setting("VideoDriver"), "Gone");
    EXPECT_EQ(box.Setting("xres"), "640");
    // "<missing>" is what the sandbox reports for an absent key.
    EXPECT_EQ(box.Setting("AudioDriver"), "<missing>");
}

TEST_F(SupervisorTest, SoundDriverAloneWritesItsNameAndLeavesTheVideoKeys)
{
    box.InstallTestPlugin("svsound_b");
    box.WriteSettings("[Quorvath]\nVideoDriver=Old\nxres=640\n");
    { NQSupervisor sv; }
    EXPECT_EQ(box.Setting("AudioDriver"), "SoundB");
    EXPECT_EQ(box.Setting("VideoDriver"), "Old");
    EXPECT_EQ(box.Setting("xres"), "640");
    EXPECT_EQ(box.Setting("bpp"), "<missing>");
}

TEST_F(SupervisorTest, InstancingSwitchedOffIsAnnouncedOnce)
{
    // Settings text, the two values expected and whether the notice prints: an absent key gives 1
    // for both, 0 switches instancing off with the notice, and 2 is kept as read with no notice.
    struct Case {
        const char* settings;
        int instancing;
        int copyBuffer;
        bool announced;
    } cases[] = {
        {"", 1, 1, false},
        {"[Quorvath]\ndoinstancing=0\n", 0, 1, true},
        {"[Quorvath]\ndoinstancing=2\ncopyBufferEnabled=0\n", 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        box.WriteSettings(c.settings);
        // Stdout is captured only around construction.
        testing::internal::CaptureStdout();
        // Held by unique_ptr so each supervisor is destroyed at the end of its iteration, before
        // the next settings are written.
        std::unique_ptr<NQSupervisor> sv = std::make_unique<NQSupervisor>();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(sv->m_doinstancing, c.instancing);
        EXPECT_EQ(sv->m_copyBufferEnabled, c.copyBuffer);
        size_t first = out.find("Bypassing instanced rendering.\n");
        EXPECT_EQ(first != std::string::npos, c.announced) << out;
        if (first != std::string::npos) {
            // A second "Bypassing" after the first would be a repeated announcement.
            EXPECT_EQ(out.find("Bypassing", first + 1), std::string::npos);
        }
    }
}

TEST_F(SupervisorTest, ShaderListGivesEachProgramItsFactoriesUnderBothNames)
{
    hooks.hasShaderList = true;
    // Each entry names a program, a vertex factory and a fragment factory; the last entry has no
    // fragment name.
    hooks.shaderList = {
        {"shaders/lit", "GenericVPClassFactory", "GenericFPClassFactory"},
        {"shaders/odd", "NoSuchVP", "GlowFPClassFactory"},
        {"shaders/half", "Dot3ClassFactory", "NoSuchFP"},
        {"shaders/short", "ShadowBlurVPClassFactory"},
    };
    testing::internal::CaptureStdout();
    NQSupervisor sv;
    std::string out = testing::internal::GetCapturedStdout();

    // Looks a name up in kProgramFactories, giving a null factory if it is absent.
    auto factory = [](const char* name) {
        for (const ProgramFactoryEntry& e : kProgramFactories)
            if (std::string(e.name) == name)
                return e.factory;
        return ProgramFactory{};
    };
    // Per program the vertex factory is registered under the plain name and the ".0lights" name,
    // then the fragment factory likewise; kind 0 is vertex and 1 fragment, and an unknown name
    // skips only its own half.
    struct Expected {
        const char* program;
        const char* factory;
        int kind;
    } expected[] = {
        {"shaders/lit", "GenericVPClassFactory", 0},
        {"shaders/lit.0lights", "GenericVPClassFactory", 0},
        {"shaders/lit", "GenericFPClassFactory", 1},
        {"shaders/lit.0lights", "GenericFPClassFactory", 1},
        {"shaders/odd", "GlowFPClassFactory", 1},
        {"shaders/odd.0lights", "GlowFPClassFactory", 1},
        {"shaders/half", "Dot3ClassFactory", 0},
        {"shaders/half.0lights", "Dot3ClassFactory", 0},
        {"shaders/short", "ShadowBlurVPClassFactory", 0},
        {"shaders/short.0lights", "ShadowBlurVPClassFactory", 0},
    };
    ASSERT_EQ(hooks.registrations.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hooks.registrations[i].program, expected[i].program);
        EXPECT_EQ(hooks.registrations[i].factory, factory(expected[i].factory));
        EXPECT_EQ(hooks.registrations[i].kind, expected[i].kind);
    }
    // Each skipped half prints one error, and an absent fragment name shows as ''.
    EXPECT_EQ(out, "Error registering shader 'shaders/odd' vertex factory 'NoSuchVP'\n"
                   "Error registering shader 'shaders/half' fragment factory 'NoSuchFP'\n"
                   "Error registering shader 'shaders/short' fragment factory ''\n");
}

// Unique names and distinct non-null factories, so comparing factory pointers in the test above
// tells the entries apart.
TEST_F(SupervisorTest, EveryFactoryNameHasAFactoryOfItsOwn)
{
    std::vector<std::string> names;
    std::vector<ProgramFactory> factories;
    for (const ProgramFactoryEntry& e : kProgramFactories) {
        EXPECT_EQ(std::count(names.begin(), names.end(), e.name), 0) << e.name;
        EXPECT_NE(e.factory, nullptr) << e.name;
        EXPECT_EQ(std::count(factories.begin(), factories.end(), e.factory), 0) << e.name;
        names.push_back(e.name);
        factories.push_back(e.factory);
    }
}

TEST_F(SupervisorTest, ProxiesAreCreatedOnceBoundOnEveryCallAndDeletedAtShutdown)
{
    HeadlessCopy gl(box, "gl.so", "Headless", 10);
    hooks.makeProxies = true;
    {
        NQSupervisor sv;
        // Set after construction, since the direct driver exists only then.
        hooks.proxyRenderer = sv.m_directvideodriver;
        hooks.calls.clear();
        // Called twice: the seven proxies are created on the first call only, while binding
        // happens on both.
        sv.CreateProxies();
        sv.CreateProxies();
        // Binding order per call: proxy2 to proxy6, then proxy1, then proxy0, followed by one
        // ProxyRenderer call on proxy0.
        const std::vector<std::string> bind = {"ProxySetDriver proxy2", "ProxySetDriver proxy3",
                                               "ProxySetDriver proxy4", "ProxySetDriver proxy5",
                                               "ProxySetDriver proxy6", "ProxySetDriver proxy1",
                                               "ProxySetDriver proxy0"};
        std::vector<std::string> expected(7, "CreateProxy");
        for (int round = 0; round < 2; ++round) {
            expected.insert(expected.end(), bind.begin(), bind.end());
            expected.push_back("ProxyRenderer proxy0");
        }
        EXPECT_EQ(hooks.calls, expected);
        // The main proxy is slot 0 and the shadow proxy slot 1.
        EXPECT_EQ(sv.m_mainproxy, reinterpret_cast<NQGL_Proxy*>(&hooks.proxySlots[0]));
        EXPECT_EQ(sv.m_shadowproxy, reinterpret_cast<NQGL_Proxy*>(&hooks.proxySlots[1]));
        hooks.calls.clear();
    }
    // Shutdown deletes in another order again: 0, 1, 5, 6, 2, 3, 4.
    EXPECT_EQ(hooks.CallsStartingWith("DeleteProxy"),
              (std::vector<std::string>{"DeleteProxy proxy0", "DeleteProxy proxy1", "DeleteProxy proxy5",
                                        "DeleteProxy proxy6", "DeleteProxy proxy2", "DeleteProxy proxy3",
                                        "DeleteProxy proxy4"}));
}

// Handler for the tests: data points at an int that each call increments.
void CountCall(void* data)
{
    ++*static_cast<int*>(data);
}

TEST_F(SupervisorTest, PrepareRenderingLocksTheMainProxyAndCallsTheRestoredHandler)
{
    HeadlessCopy gl(box, "gl.so", "Headless", 10);
    for (bool proxies : {false, true}) {
        SCOPED_TRACE(proxies);
        hooks.makeProxies = proxies;
        hooks.proxiesMade = 0;
        int restored = 0;
        {
            NQSupervisor sv;
            hooks.proxyRenderer = sv.m_directvideodriver;
            sv.SetRendererRestoredHandler(CountCall, &restored);
            if (proxies)
                sv.CreateProxies();
            hooks.calls.clear();
            sv.PrepareRendering();
            // Steps in order; with proxies the main proxy is locked and the effects wrapped before
            // them.
            std::vector<std::string> expected = {"CreateGlowTargets", "InitShadows", "ClearShadowMapRefs",
                                                 "GetTexture BGBUFFER 1"};
            if (proxies)
                expected.insert(expected.begin(), {"ProxyLock proxy0", "WrapEffectsForProxy"});
            EXPECT_EQ(hooks.calls, expected);
            // The restored handler runs once for one PrepareRendering.
            EXPECT_EQ(restored, 1);
            hooks.calls.clear();
        }
        // The background buffer taken by PrepareRendering is released at shutdown in both rounds.
        EXPECT_EQ(hooks.CallsStartingWith("ReleaseTexture"), std::vector<std::string>{"ReleaseTexture BGBUFFER"});
    }
}

TEST_F(SupervisorTest, DriverCallbacksReloadAndForwardDependingOnTheProxies)
{
    HeadlessCopy gl(box, "gl.so", "Headless", 10);
    NQSupervisor sv;
    NQGL* driver = sv.m_directvideodriver;
    ASSERT_NE(driver, nullptr);
    int clientEvents = 0;
    // The client handler and its data are set directly through the field and the data slot.
    sv.m_driverEventHandler = CountCall;
    sv.m_handlerData[NQSupervisor::kDriverEventSlot] = &clientEvents;

    hooks.calls.clear();
    driver->displayChangeHandler(driver->displayChangeData);
    driver->driverEventHandler(driver->driverEventData);
    // Without proxies a display change reloads shaders and textures, and a driver event reaches
    // the client handler.
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"ReloadShaders", "ReloadTextures"}));
    EXPECT_EQ(clientEvents, 1);

    hooks.makeProxies = true;
    hooks.proxyRenderer = driver;
    sv.CreateProxies();
    hooks.calls.clear();
    driver->displayChangeHandler(driver->displayChangeData);
    driver->driverEventHandler(driver->driverEventData);
    // With proxies the textures are not reloaded; both events go to the proxies and the client
    // handler is not called again.
    EXPECT_EQ(hooks.calls,
              (std::vector<std::string>{"ReloadShaders", "ProxyNotifyDisplayChanged", "ProxyNotifyDriverEvent"}));
    EXPECT_EQ(clientEvents, 1);
}

TEST_F(SupervisorTest, HandlerSettersStoreAndRegisterWithTheRenderer)
{
    HeadlessCopy gl(box, "gl.so", "Headless", 10);
    NQSupervisor sv;
    NQGL* driver = sv.m_renderer;
    int data = 0;
    auto onChar = [](int, void*) {};
    auto onEvent = [](void*) {};
    sv.SetCharHandler(onChar, &data);
    sv.SetDriverEventHandler(onEvent, &data);
    sv.SetRendererRestoredHandler(onEvent, &data);
    // The char handler and its data go straight onto the driver.
    EXPECT_EQ(driver->charHandler, static_cast<NQGLCharHandler>(onChar));
    EXPECT_EQ(driver->charData, &data);
    // Single-threaded, the client's driver-event handler replaces the
    // supervisor's on the driver.
    EXPECT_EQ(driver->driverEventHandler, static_cast<NQGLDriverEventHandler>(onEvent));
    // The restored handler is kept by the supervisor, its data in kRestoredSlot.
    EXPECT_EQ(sv.m_rendererRestoredHandler, static_cast<NQRendererRestoredHandler>(onEvent));
    EXPECT_EQ(sv.m_handlerData[NQSupervisor::kRestoredSlot], &data);
    sv.SetCharHandler(nullptr, nullptr);
    // A null handler clears the driver's.
    EXPECT_EQ(driver->charHandler, nullptr);
}

TEST_F(SupervisorTest, FrustumPlanesPointIntoTheView)
{
    // View along +z from the origin, near 1, far 100.
    const float s = 0.70710678f;
    // Each plane (a, b, c, d) keeps a x + b y + c z + d >= 0 inside, ordered two x sides, two y
    // sides, near, far; for tangent 0.5 the y sides have slope 0.5, so their normal (0, 1, 0.5)
    // over its length 1.118 gives 0.894 and 0.447, while the x sides stay at 45 degrees because
    // the half width is z.
    struct Case {
        float tangent;
        float aspect;
        float planes[6][4];
    } cases[] = {
        {1.0f, 1.0f, {{s, 0, s, 0}, {-s, 0, s, 0}, {0, s, s, 0}, {0, -s, s, 0}, {0, 0, 1, -1}, {0, 0, -1, 100}}},
        {0.5f, 0.5f,
         {{s, 0, s, 0}, {-s, 0, s, 0}, {0, 0.89442719f, 0.44721360f, 0}, {0, -0.89442719f, 0.44721360f, 0},
          {0, 0, 1, -1}, {0, 0, -1, 100}}},
    };
    // No driver is installed in this sandbox; the start-up view sits at the origin facing +z,
    // which m_right of (1, 0, 0) confirms.
    NQSupervisor sv;
    EXPECT_FLOAT_EQ(sv.m_right[0].x, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tangent);
        sv.m_aspect = c.aspect;
        sv.SetNearClip(1);
        sv.SetFarClip(100);
        sv.SetFieldOfView(static_cast<float>(2.0 * atan(c.tangent) * 180.0 / M_PI));
        EXPECT_NEAR(sv.m_fovTangent, c.tangent, 1e-6f);
        for (int p = 0; p < 6; ++p)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(sv.m_frustum[p][k], c.planes[p][k], 1e-5f) << "plane " << p << " value " << k;
    }
}

} // namespace
