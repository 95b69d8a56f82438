// The frame's parts that stand alone: the frame-rate cap and its setting,
// the object engine's step schedule, the presentation rule, and the
// fixed-resolution targets with their letterbox mapping and tiles.
#include <array>
#include <cmath>
#include <initializer_list>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/console.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/clienttest.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"

namespace {

// Tests the frame's standalone pieces against global settings and a headless driver: the
// frame-rate cap, the object engine's step schedule under a frozen clock, presentation while tiles
// are captured, and the letterbox mapping of the fixed-resolution targets. CountTrace counts whole
// lines equal to the given one in a copy of the driver's trace, so fixtures clear the trace before
// the calls they measure. Letterbox builds on HeadlessDriver: Open hands the driver to a
// supervisor and creates the targets, and TearDown undoes this in reverse before the base destroys
// the driver.
int CountTrace(const std::string& line)
{
    int n = 0;
    // A line adds one only when it equals the whole of line; a matching prefix does not count.
    for (const std::string& l : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace))
        n += l == line;
    return n;
}

TEST(FrameRateCap, StoredValueAndPeriod)
{
    ScopedWorkDir dir;
    struct Case {
        int given;
        unsigned stored, period;
    };
    // Given 3 or 1, the cap is raised to 5 with a period of 1000 / 5 = 200 ms; 0 means no cap and
    // period 0; 60 gives 1000 / 60 truncated to 16; 1000 gives 1; 2000 is stored as given but its
    // period truncates to 0.
    const Case cases[] = {{3, 5, 200}, {1, 5, 200}, {0, 0, 0}, {60, 60, 16}, {2000, 2000, 0}, {1000, 1000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        SetFrameRateCap(c.given);
        EXPECT_EQ(GetFrameRateCap(), c.stored);
        EXPECT_EQ(GetFramePeriodMs(), c.period);
    }
    SetFrameRateCap(0);
}

TEST(FrameRateCap, SettingIsWrittenOnlyWhenTheValueChanges)
{
    ScopedWorkDir dir;
    SetFrameRateCap(30);
    EXPECT_NE(dir.Read("config.ini").find("maxframerate=30"), std::string::npos) << dir.Read("config.ini");
    // With the file gone, setting the same value again must not recreate it, which shows nothing
    // is written when the value is unchanged.
    dir.Remove("config.ini");
    SetFrameRateCap(30);
    EXPECT_FALSE(dir.Exists("config.ini"));
    SetFrameRateCap(0);
}

// The object engine's schedule under a frozen clock.
class StepSchedule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Freezes the clock override at 1000 so every call in a test sees the same now; TearDown's
        // mode 0 releases it.
        SetClockOverrideMode(-1);
        SetClockOverrideTime(1000);
        engine_.clock.Reset(200);
        engine_.objectEngine.step_ms = 64;
        engine_.objectEngine.step_s = 0.064f;
    }
    void TearDown() override { SetClockOverrideMode(0); }

    int Steps()
    {
        double before = GetSimulatedTime();
        StepObjectEngine();
        return static_cast<int>(std::lround((GetSimulatedTime() - before) / 0.064));
    }

    ClientEngine engine_;
};

TEST_F(StepSchedule, LagRunsEveryDueStep)
{
    engine_.objectEngine.engine_time = 8;  // lags of 192, 128, 64 and 0 ms
    EXPECT_EQ(Steps(), 4);
    // Four steps move the schedule by 4 * 64, from 8 to 264, which is past now, so the next call
    // runs none.
    EXPECT_EQ(engine_.objectEngine.engine_time, 264);
    EXPECT_EQ(Steps(), 0);
}

TEST_F(StepSchedule, ClockJumpMovesTheScheduleInsteadOfReplaying)
{
    // A schedule 60 s ahead of now, or 60 s behind it, counts as a jump: instead of waiting or
    // replaying hundreds of steps, it restarts next to now.
    for (int32_t next : {200 + 60000, 200 - 60000}) {
        engine_.objectEngine.engine_time = next;
        EXPECT_EQ(Steps(), 1);  // rescheduled to 192, the clock multiple of 32 below 200
        EXPECT_EQ(engine_.objectEngine.engine_time, 256);
    }
}

class HeadlessDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
        // Cleared after instantiation so the driver's own setup calls are not counted by the
        // tests.
        NQGLHeadless_ClearTrace();
    }
    void TearDown() override
    {
        NQGLHeadlessRecord()->destroy(gl);
        NQGLHeadless_Reset();
    }
    NQGL* gl = nullptr;
};

TEST_F(HeadlessDriver, PresentationEndsTheFrameOrOnlyFlipsWhileCapturingTiles)
{
    PresentFrame(gl, 0, 0);
    EXPECT_EQ(CountTrace("EndFrame") + CountTrace("Flip"), 0);
    PresentFrame(gl, 1, 1);
    EXPECT_EQ(CountTrace("EndFrame"), 1);

    // A grid size of 2 gives four tiles, one per loop pass; the EndFrame count of two below
    // includes the one from the untiled call above.
    SetTileGridSize(2);
    SetTiledPresentation(true);
    SetTiledCapture(true);
    for (int tile = 0; tile < 4; ++tile) {
        PresentFixedResolutionTarget(gl);
        PresentFrame(gl, 0, 1);
    }
    EXPECT_EQ(CountTrace("Flip"), 3);      // the first three tiles
    EXPECT_EQ(CountTrace("EndFrame"), 2);  // the whole image
    SetTiledCapture(false);
    SetTiledPresentation(false);
    SetTileGridSize(4);
}

TEST(TileGrid, NegativeSizeGivesZero)
{
    SetTileGridSize(-3);
    EXPECT_EQ(GetTileGridSize(), 0);
    SetTileGridSize(4);
}

// A supervisor whose renderer is a headless driver object with a window of
// the given size.
class Letterbox : public HeadlessDriver {
protected:
    void Open(int width, int height)
    {
        NQSupervisor::SetDriverDirectory((std::filesystem::current_path() / "nodrivers").c_str());
        sv = std::make_unique<NQSupervisor>();
        sv->m_directvideodriver = gl;
        sv->m_renderer = gl;
        gl->displayWidth = width;
        gl->displayHeight = height;
        InstallClientSupervisorHooks();
        CreateFixedResolutionTargets(gl);
    }
    void TearDown() override
    {
        DestroyFixedResolutionTargets(gl);
        // The supervisor's pointers to gl are cleared before it is destroyed, because the base
        // TearDown destroys gl afterwards.
        sv->m_renderer = nullptr;
        sv->m_directvideodriver = nullptr;
        sv.reset();
        NQSupervisor::SetDriverDirectory(nullptr);
        SetSupervisorHooks(nullptr);
        HeadlessDriver::TearDown();
    }
    // Expects the quad's rectangle, then window points mapped onto target
    // points: {window x, window y, target x, target y} each.
    static void ExpectMapping(const float (&quad)[4], std::initializer_list<std::array<float, 4>> points)
    {
        float rect[4];
        GetLetterboxQuad(rect, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rect[i], quad[i]) << i;
        for (const auto& p : points) {
            float x = p[0], y = p[1];
            // Offset first, then scale: (2560, 1520) less the band of 80 is (2560, 1440), and
            // times 1920 / 2560 that gives (1920, 1080).
            WindowToTargetOffset(&x, &y);
            WindowToTargetScale(&x, &y);
            EXPECT_FLOAT_EQ(x, p[2]);
            EXPECT_FLOAT_EQ(y, p[3]);
        }
    }

    ScopedWorkDir dir_;
    std::unique_ptr<NQSupervisor> sv;
};

TEST_F(Letterbox, TallWindowShowsTheAreaBelowABand)
{
    Open(2560, 1600);
    // The 1920 x 1080 target scaled by 2560 / 1920 is 1440 tall, leaving (1600 - 1440) / 2 = 80
    // rows above and below it.
    ExpectMapping({0, 80, 2560, 1440}, {{0, 80, 0, 0}, {2560, 1520, 1920, 1080}});
    NQTexture* texture = nullptr;
    float rect[4];
    GetLetterboxQuad(rect, &texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 1920);
}

TEST_F(Letterbox, PointerEventsTakeTheOffsetsUnlessTheInputManagerHoldsThePointer)
{
    Open(2560, 1600);
    float x = 10, y = 100;
    // Without capture only the offset applies: y 100 less the band of 80 is 20, and x keeps 10
    // because there are no side bars.
    EventToTargetOffset(&x, &y);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 20);

    CommandConsole console;
    CommandConsole* saved = TheCommandConsole;
    TheCommandConsole = &console;
    {
        InputManager input;
        input.Init();
        input.SetCapture();
        x = 10, y = 100;
        EventToTargetOffset(&x, &y);
        EXPECT_FLOAT_EQ(y, 100);
        input.ReleaseCapture();
    }
    TheCommandConsole = saved;
}

TEST_F(Letterbox, WideWindowShowsTheAreaBetweenBars)
{
    Open(2000, 900);
    // Height 900 scales the target by 900 / 1080, making it 1600 wide with bars of 200; window
    // point (200, 450) maps back to (0, 540).
    ExpectMapping({200, 0, 1600, 900}, {{200, 450, 0, 540}, {1800, 900, 1920, 1080}});
}

TEST_F(Letterbox, TargetSizeIsTheLogicalScreen)
{
    Open(1920, 1080);
    EXPECT_EQ(GetSupervisorHooks()->GetScreenWidth(), 1920);
    EXPECT_EQ(GetSupervisorHooks()->UIScreenHeight(), 1080);
    NQGLHeadless_ClearTrace();
    BindFixedResolutionTarget(gl);
    EXPECT_EQ(CountTrace("SetRenderTarget tex1 0"), 1);
    SetBenchmarkResolution(1);
    EXPECT_EQ(GetSupervisorHooks()->GetScreenWidth(), 3840);
    EXPECT_EQ(GetSceneTargetHeight(), 2160);
    EXPECT_EQ(CountTrace("SetRenderTarget tex2 0"), 1);
    SetBenchmarkResolution(7);  // refused
    EXPECT_EQ(GetBenchmarkResolution(), 1);
    SetBenchmarkResolution(0);
    EXPECT_FLOAT_EQ(GetUIScreenWidth(), 1920);
}

}  // namespace
