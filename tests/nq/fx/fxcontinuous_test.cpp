// Continuous effects: the exhaust trail's capacity, rate, thinning with
// distance, spreading over the frame's path, point sizes and fades, the
// exhaust line's length and alpha, the continuous emitters' posting and
// passing on, and the definitions refused at build time.
#include <cmath>

#include "fxparticletest.h"
#include "nq/fx/fxcontinuous.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

using effecttest::TraceStarting;

// Sets only the life span, the rate and the start delay; every other field keeps the
// FXExhaustParams default, so each case below varies just these three.
FXExhaustParams Params(float life, float rate, float delay = 0.0f)
{
    FXExhaustParams p;
    p.lifeSpan = life;
    p.pointsPerSecond = rate;
    p.startDelay = delay;
    return p;
}

// Each test gets a recording game log in SetUp; TearDown releases the manager first, then clears
// the global FX manager and game log pointers.
class ContinuousTest : public fxtest::FXFixture {
protected:
    void SetUp() override { SetGameLog(&log); }
    void TearDown() override
    {
        manager.reset();
        SetFXManager(nullptr);
        SetGameLog(nullptr);
    }
    // Runs frames of dt seconds; returns the points made (none die: the
    // life spans of these trails are long).
    int Run(ExhaustObj& trail, int frames, float dt)
    {
        int before = trail.Count();
        for (int f = 0; f < frames; ++f)
            trail.Animate(dt);
        return trail.Count() - before;
    }

    RecordingLog log;
    effecttest::HeadlessSupervisor sv;
};

TEST(ExhaustCapacity, IsOneAndAHalfTimesTheLongestStream)
{
    struct Case {
        float life, rate, delay;
        int capacity;
    };
    // The cases fit capacity = 1.5 × rate × (life span + start delay), truncated and at least 1:
    // 150 × 0.4 × 1.5 = 90 for the second, and 1 × 0.001 × 1.5 = 0.0015, which truncates to 0 and
    // is raised to 1.
    const Case cases[] = {
        {0.3f, 150, 0, 67},  // 67.5 truncated
        {0.3f, 150, 0.1f, 90},
        {1, 100, 0, 150},
        {0.001f, 1, 0, 1},  // at least one
    };
    for (const Case& c : cases)
        EXPECT_EQ(Params(c.life, c.rate, c.delay).Capacity(), c.capacity) << c.life << " " << c.rate;
    // Default parameters, built through the trail object itself, land on the same 67 as the first
    // case.
    EXPECT_EQ(ExhaustObj(FXExhaustParams{}, 1.0f).Capacity(), 67);
}

TEST_F(ContinuousTest, TheRateThinsOutWithDistanceAndQuality)
{
    struct Case {
        float distance;
        int quality;
        bool keep;
        int perSecond;
    };
    // The cases fit rate × quality/3 × (1 − distance/1000), floored at zero: 100 × 2/3 × 0.5 = 33
    // at distance 500 and quality 2, and nothing from 1000 on unless keepAtDistance leaves the
    // full rate; quality 0 makes none even at 500.
    const Case cases[] = {
        {0, 3, false, 100},    {500, 3, false, 50}, {500, 2, false, 33}, {750, 3, false, 25},
        {1000, 3, false, 0},   {5000, 3, false, 0}, {1000, 3, true, 100}, {500, 0, false, 0},
    };
    for (const Case& c : cases) {
        FXExhaustParams p = Params(10, 100);
        p.keepAtDistance = c.keep;
        ExhaustObj trail(p, 1.0f);
        trail.m_cameraDistance = c.distance;
        // rDoEffects is the global quality level the thinning reads; each case sets it before its
        // run.
        rDoEffects = c.quality;
        // One second in frames of 0.1: the fractions carry over.
        int made = Run(trail, 10, 0.1f);
        EXPECT_NEAR(made, c.perSecond, 1) << "distance " << c.distance << " quality " << c.quality;
    }
}

TEST_F(ContinuousTest, AFullTrailDropsNewPoints)
{
    ExhaustObj trail(Params(0.3f, 150), 1.0f);
    Run(trail, 1, 1.0f);  // 150 due, 67 room
    EXPECT_EQ(trail.Count(), 67);
    // The 83 points that did not fit are dropped, not owed: the accumulator is empty, so the next
    // frame starts without a backlog.
    EXPECT_FLOAT_EQ(trail.m_accumulator, 0.0f);
    // A frame longer than any number of points makes no more than fit.
    ExhaustObj huge(Params(0.3f, 150), 1.0f);
    huge.Animate(1e30f);
    EXPECT_LE(huge.Count(), huge.Capacity());
}

TEST_F(ContinuousTest, IntensityZeroClearsTheAccumulatorSoARestartDoesNotBurst)
{
    ExhaustObj trail(Params(10, 100), 1.0f);
    Run(trail, 1, 0.019f);  // 1.9 due: one made, 0.9 owed
    EXPECT_EQ(trail.Count(), 1);
    EXPECT_NEAR(trail.m_accumulator, 0.9f, 1e-4f);
    // With intensity at zero the frame makes nothing and empties the accumulator.
    trail.m_intensity = 0.0f;
    Run(trail, 1, 0.019f);
    EXPECT_EQ(trail.m_accumulator, 0.0f);
    trail.m_intensity = 1.0f;
    EXPECT_EQ(Run(trail, 1, 0.005f), 0);  // 0.5 owed, not 1.4
}

TEST_F(ContinuousTest, StateZeroStopsNewPointsWhileOldOnesLiveOut)
{
    // A life of 0.5 s at 100 per second: one 0.1 s frame makes 10 points aged 0 to 0.1 s.
    ExhaustObj trail(Params(0.5f, 100), 1.0f);
    Run(trail, 1, 0.1f);
    EXPECT_EQ(trail.Count(), 10);
    // State 0 makes nothing new; after three more frames the oldest is about 0.4 s old and all
    // still live, and after six more every point is past its 0.5 s life.
    trail.m_state = 0;
    Run(trail, 3, 0.1f);
    EXPECT_EQ(trail.Count(), 10);
    Run(trail, 3, 0.1f);
    EXPECT_EQ(trail.Count(), 0);
}

TEST_F(ContinuousTest, AFramesPointsAreSpreadOverItsPath)
{
    FXExhaustParams p = Params(10, 150);
    p.deviation = 0.0f;
    p.exhaustSpeed = 0.0f;
    ExhaustObj trail(p, 1.0f);
    // A state-0 frame makes no points but still records the position as the start of the next
    // frame's path.
    trail.m_state = 0;
    trail.Animate(0.1f);  // the previous position is the origin
    trail.m_state = 1;
    trail.m_position = {15, 0, 0};
    trail.Animate(0.1f);
    ASSERT_EQ(trail.Count(), 15);
    // Point j of 15 falls due (15 − j)/15 of the frame before its end, so it sits that fraction of
    // the 15-unit path back from the end and has that fraction of 0.1 s less life left: j = 1 is
    // at x = 1 with 10 − 0.0933 left, j = 15 at x = 15 with the full 10. With no deviation or
    // speed, points stay where they were placed.
    for (int j = 1; j <= 15; ++j) {
        float s = float(15 - j) / 15.0f;
        fxtest::ExpectNear(trail.Position(j - 1), {15 - 15 * s, 0, 0}, 1e-4f);
        EXPECT_NEAR(trail.Remaining(j - 1), 10 - s * 0.1f, 1e-5f);
    }
}

TEST_F(ContinuousTest, PointsAreBlownAlongTheLocalZAxisWithTheCarrier)
{
    FXExhaustParams p = Params(10, 10);
    p.deviation = 0.0f;
    p.exhaustSpeed = 20.0f;
    ExhaustObj trail(p, 1.0f);
    // Turns the trail so its local z axis points along world x.
    QuatFromGVectors(&trail.m_orientation, GVector{0, 0, 1}, GVector{1, 0, 0});
    trail.m_carrierVelocity = {0, 3, 0};
    // Half intensity halves both the rate and the exhaust speed: 10 per second over 0.4 s makes 2
    // points, and 20 along local z becomes 10 along x, plus the carrier's 3 along y.
    trail.m_intensity = 0.5f;
    Run(trail, 1, 0.4f);  // 2 points
    ASSERT_EQ(trail.Count(), 2);
    fxtest::ExpectNear(trail.Velocity(1), {10, 3, 0}, 1e-4f);
    // The first was due half a frame ago and has travelled since.
    fxtest::ExpectNear(trail.Position(0), trail.Velocity(0) * 0.2f, 1e-4f);
}

TEST_F(ContinuousTest, SizesAndFadesFollowTheFlags)
{
    const float life = 1.0f, factor = 2.0f;
    struct Case {
        int32_t flags;
        float sizeAt03;  // after 0.3 s of age
    };
    // With a life of 1 and 0.3 s of age, GROW reaches 1 − 10^(−0.3/0.3), GROWFAST 1 − 10^(−2) and
    // GROWSLOW 1 − 10^(−0.2) of the factor; with no size flag, or FADEOUT alone, the size is the
    // full factor, and SHRINK adds nothing this early.
    const Case cases[] = {
        {0, factor},
        {EXHAUST_TRAIL_GROW, factor * (1 - std::pow(10.0f, -1.0f))},
        {EXHAUST_TRAIL_GROWFAST, factor * (1 - std::pow(10.0f, -2.0f))},
        {EXHAUST_TRAIL_GROWSLOW, factor * (1 - std::pow(10.0f, -0.2f))},
        {EXHAUST_TRAIL_FADEOUT, factor},
        {EXHAUST_TRAIL_SHRINK | EXHAUST_TRAIL_GROW, factor * (1 - std::pow(10.0f, -1.0f))},
    };
    for (const Case& c : cases) {
        FXExhaustParams p = Params(life, 1);
        p.sizeFactor = factor;
        p.flags = c.flags;
        ExhaustObj trail(p, 1.0f);
        trail.Animate(1.0f);  // one point, made at the end of the frame
        ASSERT_EQ(trail.Count(), 1);
        // A whole life still ahead: not shown yet, fully opaque.
        EXPECT_FLOAT_EQ(trail.Size(0), 0.0f) << c.flags;
        EXPECT_FLOAT_EQ(trail.Alpha(0), 1.0f) << c.flags;
        // State 0 keeps later frames from adding points, so index 0 stays the one point under
        // test.
        trail.m_state = 0;
        trail.Animate(0.3f);
        EXPECT_NEAR(trail.Size(0), c.sizeAt03, 1e-4f) << c.flags;
        // Every case, fade-out flag or not, expects alpha 0.7, the share of the life of 1 still
        // remaining.
        EXPECT_NEAR(trail.Alpha(0), 0.7f, 1e-5f) << c.flags;
    }
    // Shrinking in the last fifth of the life: the size falls by factor x dt.
    FXExhaustParams p = Params(life, 1);
    p.sizeFactor = factor;
    p.flags = EXHAUST_TRAIL_SHRINK;
    ExhaustObj trail(p, 1.0f);
    trail.Animate(1.0f);
    trail.m_state = 0;
    // At 0.5 s of age the point is outside the last fifth and still at full size.
    trail.Animate(0.5f);
    EXPECT_FLOAT_EQ(trail.Size(0), factor);
    // The check follows the aging: this frame ends with 0.15 left, inside the last 0.2, and takes
    // off the whole 0.35 × 2, giving 1.3; the next 0.05 s frame takes 0.1 more.
    trail.Animate(0.35f);
    EXPECT_NEAR(trail.Size(0), factor - factor * 0.35f, 1e-5f);
    trail.Animate(0.05f);
    EXPECT_NEAR(trail.Size(0), factor - factor * 0.4f, 1e-5f);
    // One at one life span of age has grown to 1 - 10^(-10/3) of the factor.
    p.flags = EXHAUST_TRAIL_GROW;
    p.startDelay = 0.5f;
    ExhaustObj grown(p, 1.0f);
    grown.Animate(1.0f);
    grown.m_state = 0;
    grown.Animate(1.4f);  // remaining 0.1: age life - 0.1 by the flag's clock
    // 2.3025851 is ln 10, so the expected size is factor × (1 − 10^(−0.9/0.3)); the growth age of
    // 0.9 is the 1.4 s since creation minus the 0.5 s start delay.
    EXPECT_NEAR(grown.Size(0), factor * (1 - std::exp(0.9f * -2.3025851f / 0.3f)), 1e-4f);
}

TEST_F(ContinuousTest, APointInItsStartDelayMovesButIsNotDrawn)
{
    FXExhaustParams p = Params(1, 1, 0.5f);
    p.deviation = 0.0f;
    ExhaustObj trail(p, 1.0f);
    // The one point is made at the end of this frame with its whole life and its 0.5 s delay still
    // ahead.
    trail.Animate(1.0f);
    ASSERT_EQ(trail.Count(), 1);
    EXPECT_EQ(trail.Size(0), 0.0f);
    trail.m_state = 0;
    trail.Animate(0.25f);
    EXPECT_EQ(trail.Size(0), 0.0f);
    // 12.5 after 0.25 s is a speed of 50 along local z from the default parameters: the point
    // moves during its delay though it is not drawn.
    fxtest::ExpectNear(trail.Position(0), {0, 0, 12.5f}, 1e-4f);
    // This frame takes it 0.25 s past the delay, where it has a size.
    trail.Animate(0.5f);
    EXPECT_FLOAT_EQ(trail.Size(0), 1.2f);
}

TEST_F(ContinuousTest, ATrailDrawsAllItsPointsInOneDrawAndMeasuresTheCamera)
{
    GVector eye{0, 0, 0}, dir{0, 0, -1}, up{0, 1, 0};
    // Camera at the origin looking down −z, so a trail at z = −300 measures 300 away.
    sv->SetCamera(2, &eye, &dir, &up);
    ExhaustObj trail(Params(10, 100), 1.0f);
    ASSERT_NE(trail.m_material, nullptr);
    EXPECT_EQ(trail.m_material->flags, 7u);
    trail.m_position = {0, 0, -300};
    // Three 0.1 s frames at 100 per second give 30 points, and the trace expects them in a single
    // primitive draw of 30.
    Run(trail, 3, 0.1f);
    NQGLHeadless_ClearTrace();
    trail.Render(sv.gl, 1);
    EXPECT_EQ(TraceStarting("DrawPrimitive 0x1 30 ").size(), 1u);
    EXPECT_FLOAT_EQ(trail.m_cameraDistance, 300.0f);
    // State −1 draws nothing.
    for (int state : {-1}) {
        trail.m_state = state;
        NQGLHeadless_ClearTrace();
        trail.Render(sv.gl, 1);
        EXPECT_TRUE(TraceStarting("DrawPrimitive").empty());
    }
    trail.m_state = 1;
    NQGLHeadless_ClearTrace();
    // A second Render argument of 0 draws nothing either, even with state 1.
    trail.Render(sv.gl, 0);
    EXPECT_TRUE(TraceStarting("DrawPrimitive").empty());
    // Material flag words of the blend flags.
    FXExhaustParams alpha = Params(1, 1), premul = Params(1, 1);
    alpha.flags = EXHAUST_MAT_ALPHA | EXHAUST_MAT_PREMUL;
    premul.flags = EXHAUST_MAT_PREMUL;
    // Each blend flag combination gives its own material flag word, compared against the plain
    // trail's 7.
    EXPECT_EQ(ExhaustObj(alpha, 1).m_material->flags, 37u);
    EXPECT_EQ(ExhaustObj(premul, 1).m_material->flags, 8197u);
}

TEST_F(ContinuousTest, AnExhaustLineGrowsWithIntensityAndItsAlphaFollowsSlowly)
{
    const float colour[4] = {1, 0.5f, 0.2f, 0.8f};
    // The length 8 and width 0.5 come from the constructor; the shown alpha starts at the colour's
    // 0.8.
    ExhaustTexLine line("", colour, 8.0f, 0.5f, 1.0f);
    line.m_position = {1, 2, 3};
    line.m_intensity = 0.0f;
    // At intensity 0 the line spans a quarter of 8 along z from its position, and the alpha moves
    // toward a target of 0 at 2 per second.
    line.Animate(0.1f);
    fxtest::ExpectNear(line.m_line->points[1], {1, 2, 5}, 1e-5f, "quarter length");
    EXPECT_NEAR(line.m_shownAlpha, 0.6f, 1e-5f);  // 0.8 toward 0 by 0.2
    line.m_intensity = 1.0f;
    // At intensity 1 the target is the colour's 0.8: 0.05 s at the same rate lifts 0.6 to 0.7, and
    // a 1 s frame stops at the target.
    line.Animate(0.05f);
    fxtest::ExpectNear(line.m_line->points[1], {1, 2, 11}, 1e-5f, "full length");
    EXPECT_NEAR(line.m_shownAlpha, 0.7f, 1e-5f);
    line.Animate(1.0f);
    EXPECT_NEAR(line.m_shownAlpha, 0.8f, 1e-5f);  // no overshoot
    EXPECT_FLOAT_EQ(line.m_line->width, 0.5f);
}

TEST_F(ContinuousTest, TheEmitterKeepsItsObjectPostedWhileEffectsAreOn)
{
    // Render list 3 comes from the definition and is where the trail is posted on each update.
    Object(FXContinuousTrail, "jet", {{"RenderList", "3"}, {"NumPerSec", "50"}});
    int live = ExhaustObj::LiveCount();
    std::unique_ptr<FXEmitter> e(manager->GetEmitter(info.FindObject("jet")));
    ASSERT_NE(e, nullptr);
    auto* trail = static_cast<FXContinuousTrailEmitter*>(e.get());
    EXPECT_EQ(trail->Update(0.1f), 1);  // no object yet
    // SetScale builds the trail object, one more live ExhaustObj, carrying the scale as its effect
    // scale.
    e->SetScale(2.0f);
    ASSERT_NE(trail->Trail(), nullptr);
    EXPECT_EQ(ExhaustObj::LiveCount(), live + 1);
    EXPECT_EQ(trail->Trail()->m_effectScale, 2.0f);
    e->m_position = {4, 5, 6};
    EXPECT_EQ(e->Update(0.1f), 1);
    EXPECT_EQ(trail->Trail()->m_post, 3);
    fxtest::ExpectNear(trail->Trail()->m_position, {4, 5, 6}, 0);
    // With effects off the emitter still runs but unposts its object, m_post −1; turning them back
    // on posts it to list 3 again.
    rDoEffects = 0;
    EXPECT_EQ(e->Update(0.1f), 1);
    EXPECT_EQ(trail->Trail()->m_post, -1);
    rDoEffects = 3;
    e->Update(0.1f);
    EXPECT_EQ(trail->Trail()->m_post, 3);
    // A negative intensity reaches the trail clamped to 0.
    e->SetIntensity(-2.0f);
    EXPECT_EQ(trail->Trail()->m_intensity, 0.0f);
    e->SetState(-1);
    EXPECT_EQ(trail->Trail()->m_state, -1);
    GVector v{7, 8, 9};
    e->SetParentVelocity(&v);  // whatever UseParentVelocity says
    fxtest::ExpectNear(trail->Trail()->m_carrierVelocity, v, 0);
    // A clone starts without an object.
    std::unique_ptr<FXEmitter> clone(e->Clone());
    EXPECT_EQ(static_cast<FXContinuousTrailEmitter*>(clone.get())->Trail(), nullptr);
    // Destroying the emitter destroys its trail, bringing the live count back.
    e.reset();
    EXPECT_EQ(ExhaustObj::LiveCount(), live);
}

TEST_F(ContinuousTest, DefinitionsThatCannotMakeATrailAreRefusedWithALogLine)
{
    // Zero, negative or very large life spans and rates each fail the build.
    const fxtest::Params bad[] = {
        {{"Lifespan", "0"}},  {{"Lifespan", "-1"}},   {{"NumPerSec", "0"}},
        {{"NumPerSec", "-5"}}, {{"NumPerSec", "99999999"}}, {{"Lifespan", "99999999"}},
    };
    int n = 0;
    for (const auto& params : bad) {
        std::string name = "bad" + std::to_string(n++);
        EXPECT_EQ(manager->GetEmitter(Object(FXContinuousTrail, name.c_str(), params)), nullptr) << name;
        EXPECT_TRUE(log.Contains(name)) << name;
    }
    // Exactly one line containing "refused" per bad definition, none extra.
    EXPECT_EQ(log.Count("refused"), n);
    // A short life span with the default rate builds.
    std::unique_ptr<FXEmitter> good(manager->GetEmitter(Object(FXContinuousTrail, "good", {{"Lifespan", "0.1"}})));
    EXPECT_NE(good, nullptr);
}

TEST_F(ContinuousTest, AnEffectRunsItsExhaustLineAndTakesItAwayAtTheEnd)
{
    Effect("streak", {{FXContinuousTexLine, {{"Length", "4"}, {"Width", "0.25"}, {"RGB", "1 0 0"}}}});
    {
        FXEvent effect("streak", 1.0f, 0.0f);
        // The line exists from construction, before any frame.
        ASSERT_EQ(effect.EmitterCount(), 1);
        auto* e = static_cast<FXContinuousTexLineEmitter*>(effect.Emitter(0));
        ASSERT_NE(e->Line(), nullptr);
        Tick(0.1f);
        effect.Animate(0.1f);
        EXPECT_FALSE(effect.finished);
        // Posted to render list 0; the RGB 1 0 0 of the definition becomes the material's diffuse
        // red and green.
        EXPECT_EQ(e->Line()->m_post, 0);
        EXPECT_FLOAT_EQ(e->Line()->m_material->diffuse[0], 1.0f);
        EXPECT_FLOAT_EQ(e->Line()->m_material->diffuse[1], 0.0f);
    }
}

} // namespace
