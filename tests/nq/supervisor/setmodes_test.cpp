// Video modes and the render-driver switch, against copies of the headless
// render driver loaded from a temporary "drivers" directory.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "nq/kernel/gamelog.h"
#include "drivers/nqglheadless/headlessgl.h"
#include "nq/supervisor/nqgl.h"
#include "supervisortest.h"
#include "testlog.h"

using svtest::DriverSandbox;
using svtest::HeadlessCopy;
using svtest::RecordingHooks;

namespace {

// Three 32-bit modes in ascending size: index 0 is 800 x 600, 1 is 1024 x 768 and 2 is 1280 x
// 1024. Tests compare the chosen mode's width and height against this table by index.
const NQGLVideoMode kThreeModes[] = {{800, 600, 32, {}}, {1024, 768, 32, {}}, {1280, 1024, 32, {}}};

// Each test starts and ends with NQ_DISPLAY_SIZE unset, so a display size set by one case cannot
// reach another test. Members are destroyed in reverse order, so gl goes before the sandbox it was
// copied into, and scopedLog goes before log.
class SetModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogVerbosity(5);
        // DefaultModeComesFromTheSettingsOrElseTheDisplay sets this variable, so it is cleared
        // here and again in TearDown.
        unsetenv("NQ_DISPLAY_SIZE");
    }
    void TearDown() override { unsetenv("NQ_DISPLAY_SIZE"); }

    // One headless driver with the given modes, and a supervisor using it.
    std::unique_ptr<NQSupervisor> StartWithModes(const NQGLVideoMode* modes, int count)
    {
        // The last argument is the driver's priority: SwitchTest gives GL_A 20 and GL_B 10 and
        // expects GL_A to be picked at start.
        gl = std::make_unique<HeadlessCopy>(box, "gl.so", "GL", 10);
        // The modes must be set before the supervisor is built, because the supervisor already has
        // its driver right after construction.
        gl->hooks.SetVideoModes(modes, count);
        auto sv = std::make_unique<NQSupervisor>();
        EXPECT_NE(sv->m_directvideodriver, nullptr);
        // Log lines and driver traces from startup are dropped, so each test sees only the calls
        // it makes itself.
        log.Clear();
        gl->hooks.ClearTrace();
        return sv;
    }

    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    RecordingHooks hooks;
    DriverSandbox box;
    std::unique_ptr<HeadlessCopy> gl;
};

TEST_F(SetModesTest, FindVideoModeScoresTheModesAndLogsWhenNoneIsExact)
{
    // Worked scores for 1000 x 700: 1024 x 768 is off by 24 + 68 = 92 and 1280 x 1024 by 280 + 324
    // = 604, so the lower score wins and the index is 1. For 1920 x 1080 no mode is large enough,
    // so the result is -1. The last case ties at 16 each (1040 - 1024 and 784 - 768), so index 0
    // is kept.
    struct Case {
        const char* name;
        std::vector<NQGLVideoMode> modes;
        int width, height, depth;
        int expected;
        bool note;
    } cases[] = {
        {"exact", {std::begin(kThreeModes), std::end(kThreeModes)}, 1024, 768, 32, 1, false},
        {"nearest larger (92 beats 604)", {std::begin(kThreeModes), std::end(kThreeModes)}, 1000, 700, 32, 1, true},
        {"none large enough", {std::begin(kThreeModes), std::end(kThreeModes)}, 1920, 1080, 32, -1, true},
        {"deeper of two shallower (17 vs 9)", {{1024, 768, 16, {}}, {1024, 768, 24, {}}}, 1024, 768, 32, 1, true},
        {"deeper by one beats shallower by one", {{1024, 768, 31, {}}, {1024, 768, 33, {}}}, 1024, 768, 32, 1, true},
        {"equal scores keep the first", {{1040, 768, 32, {}}, {1024, 784, 32, {}}}, 1024, 768, 32, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverSandbox local;
        HeadlessCopy copy(local, "gl.so", "GL", 10);
        copy.hooks.SetVideoModes(c.modes.data(), static_cast<int>(c.modes.size()));
        NQSupervisor sv;
        log.Clear();

        // The result is the index into the driver's list, or -1 when no mode is large enough.
        EXPECT_EQ(sv.FindVideoMode(c.width, c.height, c.depth), c.expected);
        // An exact match logs nothing at all.
        if (!c.note) {
            EXPECT_TRUE(log.lines.empty()) << log.Joined();
            continue;
        }
        char note[96];
        snprintf(note, sizeof note, "Note: Didn't find exact match for %dx%dx%d.\n", c.width, c.height, c.depth);
        std::vector<std::string> expected = {note, "Here are the available modes:\n"};
        // The note lists every mode with its index, in the driver's order, then the pick, which is
        // -1 when nothing fits.
        for (size_t i = 0; i < c.modes.size(); ++i)
            expected.push_back(" " + std::to_string(i) + ") " + std::to_string(c.modes[i].width) + "x" +
                               std::to_string(c.modes[i].height) + "x" + std::to_string(c.modes[i].depth) + "\n");
        expected.push_back("and it picked mode " + std::to_string(c.expected) + "\n");
        EXPECT_EQ(log.lines, expected);
    }
}

// No driver is copied into the sandbox here, so the supervisor has no driver, and FindVideoMode
// answers -3.
TEST_F(SetModesTest, FindVideoModeWithoutADriver)
{
    NQSupervisor sv;
    EXPECT_EQ(sv.FindVideoMode(800, 600, 32), -3);
}

TEST_F(SetModesTest, DefaultModeComesFromTheSettingsOrElseTheDisplay)
{
    // index -1 stands for the mode of the driver's own size and is mapped to 2 below. printed is
    // what SetDefaultVideoMode writes to stdout, which is nothing when the settings name a size.
    struct Case {
        const char* settings;
        const char* display;
        int index;
        const char* printed;
    } cases[] = {
        {"[Quorvath]\nxres=1024\nyres=768\nbpp=32\n", nullptr, 1, ""},
        {"[Quorvath]\nxres=1000\nyres=700\nbpp=32\n", nullptr, 1, ""},
        {"", "1024x768", 1, "GetDisplaySize 2 returned 1024x768\n"},
        {"", "800x600", 0, "GetDisplaySize 2 returned 800x600\n"},
        {"", "junk", -1, "GetDisplaySize 2 returned 1920x1080\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings + std::string(c.display ? c.display : ""));
        DriverSandbox local;
        HeadlessCopy copy(local, "gl.so", "GL", 10);
        copy.hooks.SetVideoModes(kThreeModes, 3);
        // The desktop size equals mode 2, which is the mode taken when the requested display size
        // fits no mode.
        copy.hooks.SetDesktop(1280, 1024, 32);
        local.WriteSettings(c.settings);
        // The variable is unset on the other branch, so a value from an earlier iteration does not
        // leak into a case that reads the settings.
        if (c.display)
            setenv("NQ_DISPLAY_SIZE", c.display, 1);
        else
            unsetenv("NQ_DISPLAY_SIZE");
        NQSupervisor sv;
        // stdout is captured because the display-size path prints its result. In the "junk" case
        // it prints 1920x1080.
        testing::internal::CaptureStdout();
        ASSERT_EQ(sv.SetDefaultVideoMode("Quorvath"), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // No mode is as large as 1920 x 1080: the one of the driver's own
        // size (1280 x 1024) is taken.
        int index = c.index < 0 ? 2 : c.index;
        EXPECT_EQ(sv.m_directvideodriver->GetVideoModeIndex(), index);
        EXPECT_EQ(sv.m_videomode.width, kThreeModes[index].width);
        EXPECT_EQ(sv.m_videomode.height, kThreeModes[index].height);
        EXPECT_STREQ(sv.m_windowtitle, "Quorvath");
        // The same aspect is expected in every case, whatever mode is picked.
        EXPECT_FLOAT_EQ(sv.m_aspect, 1080.0f / 1920.0f);
    }
}

// The stored mode is overwritten with 1 x 2 x 3 after mode 1 is set. Asking for mode 1 again must
// then return 1 without SetDisplayMode or Finish. The overwritten width stays 1, which shows the
// mode info is not re-read, and a null title keeps "Title".
TEST_F(SetModesTest, TheModeInUseIsNotSetAgain)
{
    auto sv = StartWithModes(kThreeModes, 3);
    ASSERT_EQ(sv->SetVideoMode(1, "Title"), 1);
    EXPECT_EQ(gl->TraceOf({"SetDisplayMode"}), std::vector<std::string>{"SetDisplayMode 1 \"Title\" -> 1"});
    sv->m_videomode = {1, 2, 3, {}};
    gl->hooks.ClearTrace();

    EXPECT_EQ(sv->SetVideoMode(1, nullptr), 1);
    EXPECT_EQ(gl->Count("SetDisplayMode"), 0);
    EXPECT_EQ(gl->Count("Finish"), 0);
    EXPECT_EQ(sv->m_videomode.width, 1);
    EXPECT_STREQ(sv->m_windowtitle, "Title");
}

// The FailSetDisplayMode argument counts how many of the next SetDisplayMode calls the driver
// refuses.
TEST_F(SetModesTest, RefusedModeFallsBackToThePreviousOneThenFails)
{
    auto sv = StartWithModes(kThreeModes, 3);
    ASSERT_EQ(sv->SetVideoMode(1, "Title"), 1);
    gl->hooks.ClearTrace();

    gl->hooks.FailSetDisplayMode(1);
    // Finish comes first, then mode 2 is refused and the previous mode 1 is set again with the old
    // title. The call still returns 1, with the width of mode 1.
    EXPECT_EQ(sv->SetVideoMode(2, nullptr), 1);
    EXPECT_EQ(gl->TraceOf({"Finish", "SetDisplayMode"}),
              (std::vector<std::string>{"Finish", "SetDisplayMode 2 \"Title\" -> 0", "SetDisplayMode 1 \"Title\" -> 1"}));
    EXPECT_EQ(sv->m_videomode.width, 1024);

    // Two refusals hit both mode 0 and the fallback to mode 1, so the call returns 0 and logs the
    // failure with both modes.
    gl->hooks.FailSetDisplayMode(2);
    EXPECT_EQ(sv->SetVideoMode(0, nullptr), 0);
    EXPECT_TRUE(log.HasLine("SetVideoMode failed, line 92. mode = 0, oldmode = 1\n")) << log.Joined();
}

// With no earlier mode to return to, a refused first change falls back to mode 0 (800 wide).
TEST_F(SetModesTest, FirstModeChangeFallsBackToModeZero)
{
    auto sv = StartWithModes(kThreeModes, 3);
    gl->hooks.FailSetDisplayMode(1);
    EXPECT_EQ(sv->SetVideoMode(2, "T"), 1);
    EXPECT_EQ(gl->TraceOf({"SetDisplayMode"}),
              (std::vector<std::string>{"SetDisplayMode 2 \"T\" -> 0", "SetDisplayMode 0 \"T\" -> 1"}));
    EXPECT_EQ(sv->m_videomode.width, 800);
}

// Any negative index asks for the mode of the desktop size: at 1024 x 768 that is mode 1, for both
// -1 and -5. At 2000 wide no mode matches and a failure is logged. Then -1 still takes mode 0,
// while -2 returns 0 and leaves no mode set (index -1).
TEST_F(SetModesTest, NegativeIndexAsksForTheDriversOwnSize)
{
    struct Case {
        int index;
        int desktopWidth;
        int result;
        int mode;
    } cases[] = {
        {-1, 1024, 1, 1},  // the mode of the driver's size
        {-5, 1024, 1, 1},
        {-1, 2000, 1, 0},  // none that large: mode 0
        {-2, 2000, 0, -1}, // none that large: failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SCOPED_TRACE(c.desktopWidth);
        DriverSandbox local;
        HeadlessCopy copy(local, "gl.so", "GL", 10);
        copy.hooks.SetVideoModes(kThreeModes, 3);
        // Only the desktop width varies between cases, and the height and depth match modes 1 and
        // 2.
        copy.hooks.SetDesktop(c.desktopWidth, 768, 32);
        NQSupervisor sv;
        log.Clear();

        EXPECT_EQ(sv.SetVideoMode(c.index, "T"), c.result);
        EXPECT_EQ(sv.m_directvideodriver->GetVideoModeIndex(), c.mode);
        // The failure line carries the desktop size and is expected only in the 2000-wide cases.
        std::string failed = "SetVideoMode failed, line 60, mode " + std::to_string(c.desktopWidth) + "x768x32, -1\n";
        EXPECT_EQ(log.HasLine(failed), c.desktopWidth == 2000) << log.Joined();
    }
}

// The stored mode and aspect are zeroed first, so the values checked can only come from reading
// the driver's current mode (mode 2, 1280 x 1024).
TEST_F(SetModesTest, UpdateVideoModeInfoCopiesTheRenderersMode)
{
    auto sv = StartWithModes(kThreeModes, 3);
    ASSERT_EQ(sv->SetVideoMode(2, "T"), 1);
    sv->m_videomode = {};
    sv->m_aspect = 0;
    sv->UpdateVideoModeInfo();
    EXPECT_EQ(sv->m_videomode.width, 1280);
    EXPECT_EQ(sv->m_videomode.height, 1024);
    EXPECT_FLOAT_EQ(sv->m_aspect, 1080.0f / 1920.0f);
}

// ---------------------------------------------------------------------------
// Render-driver switch

void OnChar(int, void*) {}
// The handlers do nothing. The trace records only that a handler was set.
void OnKey(int, int, uint32_t, void*) {}
// Counts OnClientDriverEvent calls. The test resets it just before the call it checks.
int g_clientEvents = 0;
void OnClientDriverEvent(void*) { ++g_clientEvents; }

// A linear search of m_driverList by name. It returns nullptr when no record matches, which tests
// use to check that a driver was dropped from the list.
const NQDriverInfo* FindRecord(const NQSupervisor& sv, const char* name)
{
    for (const NQDriverInfo* record : sv.m_driverList)
        if (std::string(record->name) == name)
            return record;
    return nullptr;
}

// GL_A (priority 20) is loaded beside GL_B (priority 10), so the supervisor starts on GL_A. The
// records are cast to non-const because SwitchVideoDriver takes a mutable record.
class SwitchTest : public SetModesTest {
protected:
    void SetUp() override
    {
        SetModesTest::SetUp();
        a = std::make_unique<HeadlessCopy>(box, "gl_a.so", "GL_A", 20);
        b = std::make_unique<HeadlessCopy>(box, "gl_b.so", "GL_B", 10);
        sv = std::make_unique<NQSupervisor>();
        ASSERT_STREQ(sv->GetVideoDriverName(), "GL_A");
        recordA = const_cast<NQDriverInfo*>(FindRecord(*sv, "GL_A"));
        recordB = const_cast<NQDriverInfo*>(FindRecord(*sv, "GL_B"));
        ASSERT_NE(recordB, nullptr);
    }

    std::unique_ptr<HeadlessCopy> a;
    std::unique_ptr<HeadlessCopy> b;
    std::unique_ptr<NQSupervisor> sv;
    NQDriverInfo* recordA = nullptr;
    NQDriverInfo* recordB = nullptr;
};

// Every piece of engine state set below must reach the new driver, in the traced order, after its
// mode. Camera slots 0 and 2 are replayed with defaults and slot 1 with the eye.
TEST_F(SwitchTest, NewDriverGetsTheModeAndTheEngineStateAgain)
{
    ASSERT_EQ(sv->SetVideoMode(2, "Game"), 1);  // 1024 x 768
    GVector eye = {1, 2, 3};
    sv->SetCamera(1, &eye, nullptr, nullptr);
    sv->SetFieldOfView(75);
    sv->SetNearClip(2);
    sv->SetFarClip(5000);
    sv->SetAmbientColor(0.5f, 0.25f, 0.125f);
    sv->SetFogStart(10);
    sv->SetFogEnd(20);
    sv->SetFogDensity(0.5f);
    sv->SetFogMode(2);
    const float fog[4] = {0.25f, 0.5f, 0.75f, 1};
    sv->SetFogColor(fog);
    sv->EnableFog(1);
    sv->SetCharHandler(OnChar, nullptr);
    sv->SetKeyHandler(OnKey, nullptr);
    // Supervisor hook calls from setup are dropped, so only those made by the switch are compared.
    hooks.calls.clear();

    ASSERT_EQ(sv->SwitchVideoDriver(recordB), 1);
    EXPECT_STREQ(sv->GetVideoDriverName(), "GL_B");
    EXPECT_EQ(a->Count("Destroy"), 1);
    EXPECT_EQ(a->hooks.LiveInstances(), 0);
    EXPECT_EQ(b->hooks.LiveInstances(), 1);
    EXPECT_EQ(sv->m_renderer, sv->m_directvideodriver);
    EXPECT_EQ(sv->m_directvideodriver->GetVideoModeIndex(), 2);
    EXPECT_EQ(sv->m_videomode.width, 1024);
    // The new driver's display-change data must point back at this supervisor.
    EXPECT_EQ(sv->m_directvideodriver->displayChangeData, sv.get());

    // SetMouseMoveHandler is in the filter but not in the expectation. No mouse handler was
    // registered, so it must not be called.
    EXPECT_EQ(b->TraceOf({"Instantiate", "SetDisplayMode", "SetCharHandler", "SetKeyHandler",
                          "SetMouseMoveHandler", "SetFieldOfView", "SetNearClip", "SetFarClip", "SetCamera",
                          "SetAmbient", "SetFogStart", "SetFogEnd", "SetFogDensity", "SetFogMode", "SetFogColour",
                          "SetFogEnable"}),
              (std::vector<std::string>{"Instantiate", "SetDisplayMode 2 \"Game\" -> 1", "SetCharHandler set",
                                        "SetKeyHandler set", "SetFieldOfView 75", "SetNearClip 2",
                                        "SetFarClip 5000", "SetCamera 0 0 0 0 0 0 1 0 1 0",
                                        "SetCamera 1 1 2 3 0 0 1 0 1 0", "SetCamera 2 0 0 0 0 0 1 0 1 0",
                                        "SetAmbient 0.5 0.25 0.125", "SetFogStart 10", "SetFogEnd 20",
                                        "SetFogDensity 0.5", "SetFogMode 2", "SetFogColour 0.25 0.5 0.75 1",
                                        "SetFogEnable 1"}));
    // These four hook calls must appear in this order, though other calls may come between them.
    std::vector<std::string> expectedHooks = {"ReleaseMeshBuffers", "SetLinearColourMode 0", "SetZPrepass 0",
                                              "RestoreRendererLights"};
    std::vector<std::string> seen;
    for (const std::string& call : hooks.calls)
        if (std::find(expectedHooks.begin(), expectedHooks.end(), call) != expectedHooks.end())
            seen.push_back(call);
    EXPECT_EQ(seen, expectedHooks);
}

// A driver event handler registered before the switch must still reach the client when the new
// driver raises an event.
TEST_F(SwitchTest, ClientDriverEventsReachTheClientThroughTheNewDriver)
{
    ASSERT_EQ(sv->SetVideoMode(1, "Game"), 1);
    sv->SetDriverEventHandler(OnClientDriverEvent, nullptr);
    ASSERT_EQ(sv->SwitchVideoDriver(recordB), 1);
    // The counter is reset after the switch, so only the direct call below is counted.
    g_clientEvents = 0;
    NQGL* driver = sv->m_directvideodriver;
    driver->driverEventHandler(driver->driverEventData);
    EXPECT_EQ(g_clientEvents, 1);
}

// Switching to the driver already in use returns 1 and makes no call on it.
TEST_F(SwitchTest, SwitchingToTheCurrentDriverDoesNothing)
{
    a->hooks.ClearTrace();
    EXPECT_EQ(sv->SwitchVideoDriver(recordA), 1);
    EXPECT_TRUE(a->Trace().empty());
    EXPECT_STREQ(sv->GetVideoDriverName(), "GL_A");
}

// When the current mode index is 0, the new driver is set to mode 1 (800 x 600), not mode 0.
TEST_F(SwitchTest, WithoutAModeAboveIndexZeroTheTargetIs800x600)
{
    ASSERT_EQ(sv->SetVideoMode(0, "Game"), 1);  // 640 x 480
    ASSERT_EQ(sv->SwitchVideoDriver(recordB), 1);
    EXPECT_EQ(sv->m_videomode.width, 800);
    EXPECT_EQ(sv->m_videomode.height, 600);
    EXPECT_EQ(b->TraceOf({"SetDisplayMode"}), std::vector<std::string>{"SetDisplayMode 1 \"Game\" -> 1"});
}

// GL_B refuses both tries. GL_B is destroyed, GL_A is created again with mode 2 and its state is
// restored. The field of view is 60 because the test set none, and the switch still returns 1.
TEST_F(SwitchTest, NewDriverThatRefusesTheModeBringsTheOldOneBack)
{
    ASSERT_EQ(sv->SetVideoMode(2, "Game"), 1);
    b->hooks.FailSetDisplayMode(2);  // the wanted mode and mode 0
    a->hooks.ClearTrace();

    EXPECT_EQ(sv->SwitchVideoDriver(recordB), 1);
    EXPECT_STREQ(sv->GetVideoDriverName(), "GL_A");
    EXPECT_EQ(b->Count("Destroy"), 1);
    EXPECT_EQ(b->hooks.LiveInstances(), 0);
    EXPECT_EQ(a->hooks.LiveInstances(), 1);
    EXPECT_EQ(a->TraceOf({"Destroy", "Instantiate", "SetDisplayMode", "SetFieldOfView"}),
              (std::vector<std::string>{"Destroy", "Instantiate", "SetDisplayMode 2 \"Game\" -> 1",
                                        "SetFieldOfView 60"}));
}

// The invalid target is removed from the driver list. The switch lands on the next driver by
// priority, keeps mode 2 and returns 1.
TEST_F(SwitchTest, WantedDriverThatIsNotValidFallsBackByPriority)
{
    ASSERT_EQ(sv->SetVideoMode(2, "Game"), 1);
    b->hooks.SetIsValid(0);
    EXPECT_EQ(sv->SwitchVideoDriver(recordB), 1);
    EXPECT_STREQ(sv->GetVideoDriverName(), "GL_A");
    EXPECT_EQ(FindRecord(*sv, "GL_B"), nullptr);
    EXPECT_EQ(sv->m_directvideodriver->GetVideoModeIndex(), 2);
}

// Ten refusals each are enough that neither driver takes a mode, so the switch returns 0.
TEST_F(SwitchTest, NeitherDriverComingUpFails)
{
    ASSERT_EQ(sv->SetVideoMode(2, "Game"), 1);
    a->hooks.FailSetDisplayMode(10);
    b->hooks.FailSetDisplayMode(10);
    EXPECT_EQ(sv->SwitchVideoDriver(recordB), 0);
}

// Resources are released first, then work runs on the render thread. Each proxy slot is attached
// and then set in the order 5, 6, 2, 3, 4, 1, 0, while m_renderer stays the main proxy.
TEST_F(SwitchTest, MultithreadedSwitchRunsOnTheRenderThreadAndRebindsTheProxies)
{
    ASSERT_EQ(sv->SetVideoMode(2, "Game"), 1);
    // The main proxy's stand-in: a driver object of the headless driver
    // linked into this test, which outlives both plug-in drivers.
    NQDriverInfo* inProcess = NQGLHeadlessRecord();
    NQGL* mainProxy = static_cast<NQGL*>(inProcess->instantiate(nullptr));
    // The proxy's own driver object must report mode 2, like the real driver.
    ASSERT_EQ(mainProxy->SetDisplayMode(2, "Game"), 1);  // what the proxy reports of its driver
    // These hook settings make CreateProxies install mainProxy as the renderer.
    hooks.makeProxies = true;
    hooks.proxyRenderer = mainProxy;
    sv->CreateProxies();
    ASSERT_EQ(sv->m_renderer, mainProxy);
    hooks.calls.clear();
    // The in-process driver keeps its own trace, separate from the plug-in copies. It shows what
    // was sent through the main proxy.
    NQGLHeadless_SetTraceEnabled(1);
    NQGLHeadless_ClearTrace();

    ASSERT_EQ(sv->SwitchVideoDriver(recordB), 1);
    std::vector<std::string> expected = {"ReleaseMeshBuffers", "FreeGlowTargets", "ReleaseEffectPrograms",
                                         "RunOnRenderThread proxy0"};
    for (const char* verb : {"ProxyAttachDriver", "ProxySetDriver"})
        for (int slot : {5, 6, 2, 3, 4, 1, 0})
            expected.push_back(std::string(verb) + " proxy" + std::to_string(slot));
    std::vector<std::string> seen;
    for (const std::string& call : hooks.calls)
        if (call == "ReleaseMeshBuffers" || call == "FreeGlowTargets" || call == "ReleaseEffectPrograms" ||
            call.rfind("RunOnRenderThread", 0) == 0 || call.rfind("ProxyAttachDriver", 0) == 0 ||
            call.rfind("ProxySetDriver", 0) == 0)
            seen.push_back(call);
    EXPECT_EQ(seen, expected);
    EXPECT_STREQ(sv->GetVideoDriverName(), "GL_B");
    EXPECT_EQ(sv->m_renderer, mainProxy);
    // The mode is set on the real driver; the state goes to the main proxy.
    EXPECT_EQ(b->TraceOf({"SetDisplayMode", "SetFieldOfView"}),
              std::vector<std::string>{"SetDisplayMode 2 \"Game\" -> 1"});
    std::vector<std::string> restored;
    for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace))
        if (line.rfind("SetFieldOfView", 0) == 0 || line.rfind("SetFogEnable", 0) == 0 ||
            line.rfind("SetDisplayMode", 0) == 0)
            restored.push_back(line);
    // Only state goes through the proxy: field of view and fog at their defaults, and no
    // SetDisplayMode.
    EXPECT_EQ(restored, (std::vector<std::string>{"SetFieldOfView 60", "SetFogEnable 0"}));
    // The proxy's driver object is freed through the same record that created it.
    inProcess->destroy(mainProxy);
}

// No mode has been set, so the supervisor has no renderer. Switching then only selects the driver
// and makes it the renderer, without setting a mode or a display-change handler.
TEST_F(SetModesTest, SwitchWithoutARendererOnlySelectsTheDriver)
{
    HeadlessCopy low(box, "gl_low.so", "GLLow", -100);
    NQSupervisor sv;
    ASSERT_EQ(sv.m_renderer, nullptr);
    NQDriverInfo* record = const_cast<NQDriverInfo*>(FindRecord(sv, "GLLow"));
    ASSERT_NE(record, nullptr);

    EXPECT_EQ(sv.SwitchVideoDriver(record), 1);
    EXPECT_STREQ(sv.GetVideoDriverName(), "GLLow");
    EXPECT_EQ(sv.m_renderer, sv.m_directvideodriver);
    EXPECT_EQ(low.Count("SetDisplayMode"), 0);
    EXPECT_EQ(low.Count("SetDisplayChangeHandler"), 0);
}

} // namespace
