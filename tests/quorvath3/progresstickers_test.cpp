// The loading tickers on the headless driver: the layout rules, the logo
// sequence against the ticker's clock, the rationed redraws, the closing
// sequence and re-entry from the event pump.
#include "quorvath3/progresstickers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nq/nqiface/nqprogressbar.h"
#include "nq/supervisor/supervisorhooks.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/headlesssupervisor.h"

namespace {

int CountTrace(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace))
        n += line.rfind(prefix, 0) == 0;
    return n;
}

TEST(TickerLayout, PicturesAndBarOnTheScreen)
{
    const struct {
        const char* what;
        TickerRect got, want;
    } cases[] = {
        {"logo 1024x512 on 1920x1080", FitTickerLogo(1024, 512, 1920, 1080), {192, 156, 1536, 768}},
        {"wide logo keeps 512 rows", FitTickerLogo(2048, 300, 1920, 1080), {192, 156, 1536, 768}},
        {"small logo unscaled but for H/720", FitTickerLogo(256, 128, 1440, 720), {592, 296, 256, 128}},
        {"logo wider than the screen", FitTickerLogo(1024, 512, 1000, 1440), {50, 495, 900, 450}},
        {"filled picture too tall", FitTickerFilled(1024, 768, 1920, 1080), {240, 0, 1440, 1080}},
        {"filled picture wide", FitTickerFilled(2000, 500, 1920, 1080), {0, 300, 1920, 480}},
        {"bar under the picture", LayoutTickerBar(700, false, 1920, 1080), {375, 700, 1170, 57.6f}},
        {"bar would leave the screen", LayoutTickerBar(1050, false, 1920, 1080), {375, 921.6f, 1170, 57.6f}},
        {"bar below an advisory text", LayoutTickerBar(700, true, 1920, 1080), {375, 786.4f, 1170, 57.6f}},
        {"bar on a small screen", LayoutTickerBar(300, false, 1024, 720), {200, 300, 624, 38.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.got.x, c.want.x, 0.01);
        EXPECT_NEAR(c.got.y, c.want.y, 0.01);
        EXPECT_NEAR(c.got.width, c.want.width, 0.01);
        EXPECT_NEAR(c.got.height, c.want.height, 0.01);
    }
}

class TickerTest : public HeadlessSupervisorTest {
protected:
    void SetUp() override
    {
        HeadlessSupervisorTest::SetUp();
        InstallClientSupervisorHooks();
        CreateFixedResolutionTargets(gl);
        SetTickerSleepHook([](unsigned) {});
        // A fixed step: engine time stands still unless moved, and each
        // closing tick moves the ticker's clock by 30 ms.
        SetClockOverrideMode(30);
        SetClockOverrideTime(1000);
        NQGLHeadless_ClearTrace();
    }
    void TearDown() override
    {
        SetClockOverrideMode(0);
        SetTickerSleepHook(nullptr);
        DestroyFixedResolutionTargets(gl);
        SetSupervisorHooks(nullptr);
        HeadlessSupervisorTest::TearDown();
    }
    // Moves the clock on by ms and ticks once.
    int TickAfter(ProgressTickerBase& ticker, int ms)
    {
        SetClockOverrideTime(GetClockOverrideTime() + ms);
        return ticker.Tick("test", 1);
    }
};

TEST_F(TickerTest, GameStartShowsTheLogosThenTheLoadingBar)
{
    auto ticker = std::make_unique<IntroProgressTicker>(988);
    EXPECT_EQ(ticker->State(), 1);
    EXPECT_FALSE(ticker->Bar()->IsVisible());
    const struct {
        int advanceMs, state;
    } steps[] = {{0, 2}, {1999, 2}, {1, 3}, {1999, 3}, {1, 4}, {999, 4}, {1, 5}};
    for (const auto& s : steps) {
        NQGLHeadless_ClearTrace();
        int before = ticker->State();
        ASSERT_EQ(TickAfter(*ticker, s.advanceMs), 1);
        EXPECT_EQ(ticker->State(), s.state) << "from " << before;
        // A change fades out the old picture (unless it is the first) and
        // fades in the new one, 17 frames each.
        int frames = before == s.state ? 0 : before == 1 ? 17 : 34;
        EXPECT_EQ(CountTrace("BeginScene"), frames + (s.state == 5 ? 1 : 0)) << "from " << before;
    }
    EXPECT_TRUE(ticker->Bar()->IsVisible());
    EXPECT_EQ(ticker->Bar()->m_value, 7.0f);
    ticker.reset();
}

TEST_F(TickerTest, LoadingRedrawsAboutFortyTimes)
{
    LoadingProgressTicker ticker(988);
    EXPECT_EQ(ticker.State(), 5);
    std::vector<int> redrawAt;
    for (int tick = 1; tick <= 988; ++tick) {
        NQGLHeadless_ClearTrace();
        ticker.Tick("test", tick);
        if (CountTrace("BeginScene") == 1)
            redrawAt.push_back(tick);
    }
    ASSERT_GE(redrawAt.size(), 2u);
    EXPECT_EQ(redrawAt[0], 1);
    for (size_t i = 1; i < redrawAt.size(); ++i)
        EXPECT_EQ(redrawAt[i] - redrawAt[i - 1], 24);
    EXPECT_EQ(redrawAt.size(), 42u);
    EXPECT_EQ(ticker.Bar()->m_value, 988.0f);
}

TEST_F(TickerTest, WindowOpeningWaitsForTheTargetAndTwoSeconds)
{
    IntroPart1ProgressTickerRT ticker(3);
    EXPECT_EQ(TickAfter(ticker, 0), 1);
    EXPECT_EQ(ticker.State(), 10);
    TickAfter(ticker, 2500);  // tick 2: time enough, the bar short of its target
    EXPECT_EQ(ticker.State(), 10);
    TickAfter(ticker, 0);  // tick 3 reaches it
    EXPECT_EQ(ticker.State(), 7);
}

TEST_F(TickerTest, ClosingKeepsTheLoadingPictureThreeSecondsThenFadesOut)
{
    auto ticker = std::make_unique<IntroPart2ProgressTickerGT>(988);
    for (int ms : {0, 2000, 2000, 1000})
        TickAfter(*ticker, ms);
    ASSERT_EQ(ticker->State(), 5);
    int64_t start = GetClockOverrideTime();
    NQGLHeadless_ClearTrace();
    ticker.reset();
    // The loading picture came up a second before the last tick: 2 s more
    // of 30-ms closing ticks, which only flip, then the fade-out. The
    // ticker's own clock moved, the engine time did not.
    int closingTicks = CountTrace("ProcessEvents") - 17;  // the fade pumps once a frame
    EXPECT_GE(closingTicks, 2000 / 30);
    EXPECT_LE(closingTicks, 2000 / 30 + 2);
    EXPECT_EQ(CountTrace("BeginScene"), 17) << "the fade-out";
    EXPECT_EQ(GetClockOverrideTime(), start);
}

TEST_F(TickerTest, AFixedStepSetDuringTheLoadKeepsTheTickersTime)
{
    // Made on real time; the scripts then set a fixed step while it lives.
    SetClockOverrideMode(0);
    auto ticker = std::make_unique<IntroPart2ProgressTickerGT>(988);
    TickAfter(*ticker, 0);
    ASSERT_EQ(ticker->State(), 3);
    SetClockOverrideMode(30);
    SetClockOverrideTime(5000);
    TickAfter(*ticker, 0);
    TickAfter(*ticker, 1999);
    EXPECT_EQ(ticker->State(), 3) << "the switch itself passes no time";
    TickAfter(*ticker, 1);
    EXPECT_EQ(ticker->State(), 4);
    // The closing sequence runs on 30-ms steps: a second to the loading
    // picture, three more seconds, the fades.
    NQGLHeadless_ClearTrace();
    ticker.reset();
    EXPECT_LT(CountTrace("ProcessEvents"), 300);
}

TEST_F(TickerTest, ClosingTheWindowEndsTheClosingSequenceAtOnce)
{
    auto ticker = std::make_unique<LoadingProgressTicker>(100);
    auto intro = std::make_unique<IntroProgressTicker>(100);
    NQGLHeadless_RequestQuit();
    EXPECT_EQ(intro->Tick("test", 1), 0);
    int64_t start = GetClockOverrideTime();
    NQGLHeadless_ClearTrace();
    intro.reset();
    ticker.reset();
    EXPECT_EQ(GetClockOverrideTime(), start);
    EXPECT_EQ(CountTrace("BeginScene"), 0);
}

TEST_F(TickerTest, NullTickerOnlyReportsTheWindow)
{
    NullProgressTicker ticker;
    ticker.SetTarget(5);
    EXPECT_EQ(ticker.Tick("test", 1), 1);
    NQGLHeadless_RequestQuit();
    EXPECT_EQ(ticker.Tick("test", 2), 0);
    EXPECT_EQ(CountTrace("BeginScene"), 0);
}

// The ticker while it shows or fades a picture, as a call from inside its
// event pump finds it.
class DrawingTicker : public IntroProgressTicker {
public:
    explicit DrawingTicker(int steps) : IntroProgressTicker(steps) {}
    void SetDrawing(bool drawing) { m_inDraw = drawing; }
};

TEST_F(TickerTest, TickWhileDrawingChangesNothing)
{
    DrawingTicker ticker(50);
    ticker.SetDrawing(true);
    NQGLHeadless_ClearTrace();
    EXPECT_EQ(TickAfter(ticker, 5000), 1);
    EXPECT_EQ(ticker.State(), 1);
    EXPECT_EQ(ticker.Bar()->m_value, 0.0f);
    EXPECT_EQ(CountTrace(""), 0) << "not even the window's events are pumped";
    ticker.SetDrawing(false);
    EXPECT_EQ(TickAfter(ticker, 0), 1);
    EXPECT_EQ(ticker.State(), 2);
    EXPECT_EQ(ticker.Bar()->m_value, 1.0f);
}

TEST_F(TickerTest, AdvisoryTickersShowTheirTextAboveTheBar)
{
    for (bool headset : {false, true}) {
        SCOPED_TRACE(headset);
        std::unique_ptr<IntroProgressTicker> ticker;
        if (headset)
            ticker = std::make_unique<LoadingAudioHeadsetProgressTicker>(10);
        else
            ticker = std::make_unique<LoadingGamepadProgressTicker>(10);
        EXPECT_EQ(ticker->State(), 5);
        NQProgressbar* bar = ticker->Bar();
        ASSERT_NE(ticker->TextWindow(), nullptr);
        EXPECT_TRUE(bar->IsVisible());
        EXPECT_TRUE(ticker->TextWindow()->IsVisible());
        float barHeight = bar->m_size[1];
        EXPECT_FLOAT_EQ(ticker->TextWindow()->m_pos[1], bar->m_pos[1] - 3 * barHeight);
        EXPECT_FLOAT_EQ(ticker->TextWindow()->m_size[1], 3 * barHeight);
        // The pictures are missing: the bar sits at the screen's centre line,
        // moved down by 1.5 bar heights for the text (and 2 more for the
        // headset).
        EXPECT_FLOAT_EQ(bar->m_pos[1], 540 + (headset ? 3.5f : 1.5f) * barHeight);
        ticker.reset();
    }
}

}  // namespace
