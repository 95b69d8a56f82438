// Emitters: the emission schedule and its counts, directions and start
// points, the fixed order of random draws, degradation, the planar disc,
// delayed multi and event emitters, trail points, clones, and definitions
// refused at build time.
#include <algorithm>
#include <cmath>

#include "fxparticletest.h"
#include "nq/fx/fxemitter.h"
#include "nq/fx/fxevent.h"
#include "testlog.h"

namespace {

using fxtest::FXFixture;
using fxtest::RecordingGroup;

// Builds emitters from ad-hoc definitions, scales them by 1 and points their stream at one
// recording group, so every test reads its particles from group.added.
class EmitterTest : public FXFixture {
protected:
    // A particle emitter of the parameters that feeds `group`.
    std::unique_ptr<FXParticleEmitter> Particles(fxtest::Params params)
    {
        auto obj = fxtest::MakeObject(FXEmitterExplosion, "e", params);
        auto e = std::make_unique<FXParticleEmitter>(obj.get());
        e->SetScale(1.0f);
        e->m_stream.groups = {&group};
        return e;
    }
    std::unique_ptr<FXPlanarEmitter> Planar(fxtest::Params params)
    {
        auto obj = fxtest::MakeObject(FXEmitterPlanar, "p", params);
        auto e = std::make_unique<FXPlanarEmitter>(obj.get());
        e->SetScale(1.0f);
        e->m_stream.groups = {&group};
        return e;
    }
    // Particles added by one update of dt; -1 when the update answered 0.
    int Step(FXEmitter* e, float dt)
    {
        size_t before = group.added.size();
        int result = e->Update(dt);
        return result ? int(group.added.size() - before) : -1;
    }

    RecordingGroup group;
};

TEST_F(EmitterTest, ABurstEmitsTheTruncatedRateAtOnceAndThenFinishes)
{
    // A PPS with no duration is a burst: 7.9 truncates to 7, all placed at the emitter on the
    // first update.
    auto e = Particles({{"PPS", "7.9"}, {"ParticleAgeRate", "2"}});
    e->m_position = {1, 2, 3};
    EXPECT_EQ(Step(e.get(), 0.1f), 7);
    for (const fxtest::Added& a : group.added) {
        EXPECT_FLOAT_EQ(a.age, 0.2f);  // the age offset after this step; tt is 0
        fxtest::ExpectNear(a.position, {1, 2, 3}, 0);
    }
    // A burst finishes on the update after it fires.
    EXPECT_EQ(Step(e.get(), 0.1f), -1);
}

TEST_F(EmitterTest, AStreamEmitsByTheAccumulatorUntilItsDurationRunsOut)
{
    // PPS and PPSMax of 10 fix the interval at 0.1 s, the first due at the very start: 0, 0.1 and
    // 0.2 fall in the first step, 0.3 and 0.4 in the second, 0.5 to 0.7 in the third, so the
    // counts alternate 3 and 2 over the 2 s duration.
    auto e = Particles({{"PPS", "10"}, {"PPSMax", "10"}, {"Duration", "2"}});
    // Due at 0.25, 0.15 and 0.05 s before the end of the first step; the
    // accumulator carries the rest into the next steps.
    std::vector<int> counts;
    for (int step = 0; step < 8; ++step)
        counts.push_back(Step(e.get(), 0.25f));
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 3, 2, 3, 2, 3, 2}));
    const float ages[] = {0.25f, 0.15f, 0.05f};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(group.added[size_t(i)].age, ages[i], 1e-5f) << i;
    // The step in which the duration ran out still emitted; the next one ends.
    EXPECT_EQ(Step(e.get(), 0.25f), -1);
}

TEST_F(EmitterTest, AStreamWithoutAnUpperRateEmitsOneParticle)
{
    // The second period is unbounded: after the first particle nothing more
    // is due, until the duration runs out.
    auto e = Particles({{"PPS", "5"}, {"PPSMax", "0"}, {"Duration", "2"}});
    // The clone is scaled separately and stepped alongside the original, and must produce the same
    // counts.
    std::unique_ptr<FXEmitter> copy(e->Clone());
    copy->SetScale(1.0f);
    std::vector<int> counts, copies;
    for (int step = 0; step < 9; ++step) {
        counts.push_back(Step(e.get(), 0.25f));
        copies.push_back(Step(copy.get(), 0.25f));
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, -1}));
    EXPECT_EQ(copies, counts);
    // Duration −1 runs without end, and a planar emitter still makes only the one particle over 10
    // s.
    auto planar = Planar({{"PPS", "5"}, {"PPSMax", "0"}, {"Duration", "-1"}});
    int total = 0;
    for (int step = 0; step < 20; ++step)
        total += Step(planar.get(), 0.5f);
    EXPECT_EQ(total, 1);
}

TEST_F(EmitterTest, ARateOfZeroDrawsIntervalsUpToTheOtherPeriod)
{
    // PPS 0 with PPSMax 4 draws each interval between 0 and 1/4 s, mean 0.125 s, so 100 s should
    // make about 800.
    auto e = Particles({{"PPS", "0"}, {"PPSMax", "4"}, {"Duration", "-1"}});
    int n = 0;
    for (int i = 0; i < 1000; ++i)
        n += Step(e.get(), 0.1f);
    // 100 s at a mean interval of 0.125 s.
    EXPECT_GT(n, 700);
    EXPECT_LT(n, 900);
    // The leftover time stays within one longest interval.
    EXPECT_GE(e->m_stream.schedule.accumulator, 0.0f);
    EXPECT_LE(e->m_stream.schedule.accumulator, 0.25f);
}

TEST_F(EmitterTest, AnglesChooseTheConeOrZoneOfDirections)
{
    struct Case {
        fxtest::Params angles;
        float minZ, maxZ;
    };
    // Speed is fixed at 2, so z / 2 is the cosine of the angle from +z: the default angles span
    // the whole sphere, 0 and 0 send every particle along +z, and 90 and 90 keep all in the xy
    // plane.
    const Case cases[] = {
        {{}, -1.0f, 1.0f},
        {{{"MinAngle", "0"}, {"MaxAngle", "0"}}, 1.0f, 1.0f},
        {{{"MinAngle", "90"}, {"MaxAngle", "90"}}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        group.added.clear();
        auto obj = fxtest::MakeObject(FXEmitterExplosion, "e", c.angles);
        obj->SetParam("PPS", "500");
        obj->SetParam("MinSpeed", "2");
        FXParticleEmitter e(obj.get());
        e.SetScale(1.0f);
        e.m_stream.groups = {&group};
        e.Update(0.1f);
        // 500 per second with no duration is a burst of 500 on this first update.
        ASSERT_EQ(group.added.size(), 500u);
        float lo = 2, hi = -2;
        for (const fxtest::Added& a : group.added) {
            EXPECT_NEAR(Length(a.velocity), 2.0f, 1e-4f);
            lo = std::min(lo, a.velocity.z / 2);
            hi = std::max(hi, a.velocity.z / 2);
        }
        EXPECT_NEAR(lo, c.minZ, 0.02f);
        EXPECT_NEAR(hi, c.maxZ, 0.02f);
    }
}

TEST_F(EmitterTest, RandomNumbersAreDrawnInTheFixedOrder)
{
    auto e = Particles({{"PPS", "1"}, {"MinSpeed", "1"}, {"MaxSpeed", "3"}, {"MinOffset", "2"}, {"MaxOffset", "4"},
                        {"Deviation", "1"}});
    // The global generator and a mirror share seed 77; the mirror's first seven draws are what the
    // emitter should consume for one particle.
    SeedRandom(77);
    MTRand mirror(77);
    float u[7];
    for (float& x : u)
        x = float(mirror.rand());
    e->Update(0.1f);
    ASSERT_EQ(group.added.size(), 1u);
    const fxtest::Added& a = group.added[0];
    // Draw order: speed from Min/MaxSpeed, azimuth, cosine of the polar angle, offset, then three
    // for the deviation, each centred on 0.5.
    float speed = 1.0f + u[0] * 2.0f;
    float c = -1.0f + u[2] * 2.0f;
    GVector deviation = {0.5f - u[4], 0.5f - u[5], 0.5f - u[6]};
    GVector own = a.velocity - deviation;
    EXPECT_NEAR(Length(own), speed, 1e-4f);
    EXPECT_NEAR(own.z, speed * c, 1e-4f);
    // std::remainder folds u1 × 2π into [−π, π], the range atan2 returns.
    EXPECT_NEAR(std::atan2(own.y, own.x), std::remainder(u[1] * 6.2831853f, 6.2831853f), 1e-3f);
    EXPECT_NEAR(Length(a.position), 2.0f + u[3] * 2.0f, 1e-4f);
    // Nothing else was drawn: the generators are still in step.
    EXPECT_EQ(RandomUInt32(), mirror.randInt());
}

TEST_F(EmitterTest, StartPointsFollowOffsetsConvergeAndNegativeSpeeds)
{
    // Scale 1.5 makes the offset 3 and the speed 7.5; the negative speed points the velocity back
    // through the emitter, so position · velocity is −3 × 7.5.
    auto back = Particles({{"PPS", "20"}, {"MinSpeed", "-5"}, {"MinOffset", "2"}});
    back->SetScale(1.5f);
    back->Update(0.1f);
    for (const fxtest::Added& a : group.added) {
        EXPECT_NEAR(Length(a.position), 3.0f, 1e-4f);
        EXPECT_NEAR(Dot(a.position, a.velocity), -3.0f * 7.5f, 1e-3f);  // moving straight in
    }
    group.added.clear();
    // Converge −1 places each particle where one second of its velocity brings it to the emitter.
    auto converge = Particles({{"PPS", "20"}, {"MinSpeed", "3"}, {"Converge", "-1"}});
    converge->Update(0.1f);
    for (const fxtest::Added& a : group.added)
        fxtest::ExpectNear(a.position + a.velocity, {0, 0, 0}, 1e-4f);
}

TEST_F(EmitterTest, ParticlesArePlacedAlongThePathOfTheFrame)
{
    // 100 per second without end, held back 0.05 s.
    auto e = Particles({{"PPS", "100"}, {"Duration", "-1"}, {"MinSpeed", "4"}, {"Delay", "0.05"}});
    e->m_position = {100, 0, 0};
    EXPECT_EQ(Step(e.get(), 0.1f), 0);  // the delay
    e->m_position = {200, 0, 0};
    // The next 0.1 s step must yield at least 9; tracing each particle back by its age gives where
    // it was emitted.
    int n = Step(e.get(), 0.1f);
    ASSERT_GE(n, 9);
    // First update after the delay: all three path points are the present one.
    for (const fxtest::Added& a : group.added)
        fxtest::ExpectNear(a.position - a.velocity * a.age, {200, 0, 0}, 1e-3f);
    group.added.clear();
    // Now the path runs from 200 to 300: the emission points must lie on it and spread over more
    // than half of it.
    e->m_position = {300, 0, 0};
    Step(e.get(), 0.1f);
    float lo = 1e9f, hi = -1e9f;
    for (const fxtest::Added& a : group.added) {
        float x = (a.position - a.velocity * a.age).x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_GE(lo, 200.0f - 1e-3f);
    EXPECT_LE(hi, 300.0f + 1e-3f);
    EXPECT_GT(hi - lo, 50.0f);
}

TEST_F(EmitterTest, TheMotionHistoryShiftsOnEveryStepWithOrWithoutParticles)
{
    // One particle per second in steps of 0.25 s: due in steps 1 and 5 only.
    auto e = Particles({{"PPS", "1"}, {"Duration", "-1"}, {"UseParentVelocity", "1"}});
    std::vector<GVector> positions, carriers;
    std::vector<int> counts;
    // Each step gives the emitter and its carrier new values, so the two history slots can be told
    // apart.
    for (int k = 1; k <= 5; ++k) {
        positions.push_back({float(k * k), float(k), 0});
        carriers.push_back({0, float(10 * k), 0});
        e->m_position = positions.back();
        e->SetParentVelocity(&carriers.back());
        counts.push_back(Step(e.get(), 0.25f));
        fxtest::ExpectNear(e->m_pastPosition[0], positions.back(), 0, "one step ago");
        fxtest::ExpectNear(e->m_pastParentVelocity[0], carriers.back(), 0, "one step ago");
        // On the first step there is no earlier point, and slot 1 is expected to equal the current
        // one.
        size_t before = positions.size() > 1 ? positions.size() - 2 : 0;
        fxtest::ExpectNear(e->m_pastPosition[1], positions[before], 0, "two steps ago");
        fxtest::ExpectNear(e->m_pastParentVelocity[1], carriers[before], 0, "two steps ago");
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 0, 0, 1}));
    // The second particle fell due at the start of step 5 (tt = 1): on the
    // path at the previous step's point, with that step's carrier velocity.
    const fxtest::Added& a = group.added.back();
    fxtest::ExpectNear(a.parentVelocity, carriers[3], 1e-4f);
    // That is the path point plus the 0.25 s it has moved with that carrier velocity.
    fxtest::ExpectNear(a.position, positions[3] + carriers[3] * 0.25f, 1e-4f);
}

TEST_F(EmitterTest, DegradationScalesTheRatesByQualityAndIntensity)
{
    // rDoEffects 2 with the override: 30 × 2/3 × intensity 0.5 = 10.
    rDoEffects = 2;
    auto e = Particles({{"PPS", "30"}, {"DegradationOverride", "true"}});
    e->SetIntensity(0.5f);
    EXPECT_EQ(Step(e.get(), 0.1f), 10);
    // Without the override neither quality nor intensity lowers the burst.
    auto plain = Particles({{"PPS", "30"}});
    plain->SetIntensity(0.5f);
    EXPECT_EQ(Step(plain.get(), 0.1f), 30);
    rDoEffects = 0;
    // At quality 0 an overriding emitter finishes at once.
    auto off = Particles({{"PPS", "30"}, {"DegradationOverride", "1"}});
    EXPECT_EQ(Step(off.get(), 0.1f), -1);
}

TEST_F(EmitterTest, IntensityOrStateZeroPausesEverything)
{
    auto e = Particles({{"PPS", "4"}, {"Delay", "0.5"}});
    // State 0 makes nothing and leaves the 0.5 s delay untouched.
    e->SetState(0);
    EXPECT_EQ(Step(e.get(), 1.0f), 0);
    EXPECT_FLOAT_EQ(e->m_stream.schedule.delay, 0.5f);
    // State −1 stays set for the rest of the test and later steps still emit; here intensity 0
    // holds everything the same way state 0 did.
    e->SetState(-1);
    e->SetIntensity(0);
    EXPECT_EQ(Step(e.get(), 1.0f), 0);
    EXPECT_FLOAT_EQ(e->m_stream.schedule.delay, 0.5f);
    e->SetIntensity(1);
    // Intensity back to 1: this 0.5 s step uses up the delay, and the burst of 4 comes on the
    // next.
    EXPECT_EQ(Step(e.get(), 0.5f), 0);
    EXPECT_EQ(Step(e.get(), 0.1f), 4);
}

TEST_F(EmitterTest, PlanarRadiiCanFallBelowTheMinimum)
{
    // 400 per second with no duration: a burst of 400 in the z = 10 plane, each moving straight up
    // at 3.
    auto e = Planar({{"PPS", "400"}, {"MinRadius", "1"}, {"MaxRadius", "2"}, {"MinSpeed", "3"}});
    e->m_position = {0, 0, 10};
    e->Update(1.0f);
    ASSERT_EQ(group.added.size(), 400u);
    float lo = 10, hi = 0;
    for (const fxtest::Added& a : group.added) {
        float r = std::hypot(a.position.x, a.position.y);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        EXPECT_FLOAT_EQ(a.position.z, 10.0f);
        fxtest::ExpectNear(a.velocity, {0, 0, 3}, 1e-5f);
    }
    // The radii reach below MinRadius 1 but not above MaxRadius 2.
    EXPECT_LT(lo, 1.0f);
    EXPECT_LE(hi, 2.0f);
}

TEST_F(EmitterTest, AMultiEmitterStartsItsInnerEmitterAfterTheDelay)
{
    Object(FXPGroupSprite, "sparks", {{"FinalTime", "9"}});
    // The inner emitter is the "burst" definition: 3 sparks at once.
    Object(FXEmitterExplosion, "burst", {{"PGroup", "sparks"}, {"PPS", "3"}});
    auto obj = fxtest::MakeObject(FXEmitterMultiEvent, "m", {{"EventName", "burst"}, {"Delay", "0.5"}});
    FXMultiEmitter multi(obj.get());
    multi.SetScale(2.0f);
    ASSERT_NE(multi.m_inner, nullptr);
    FXParticleGroup* sparks = manager->FindParticleGroup("sparks");
    // Delay 0.5: nothing at 0.2 or 0.4 s; the step reaching 0.6 s fires the burst, and the update
    // after that reports finished.
    EXPECT_EQ(multi.Update(0.2f), 1);
    EXPECT_EQ(multi.Update(0.2f), 1);
    EXPECT_EQ(sparks->ParticleCount(), 0);
    EXPECT_EQ(multi.Update(0.2f), 1);
    EXPECT_EQ(sparks->ParticleCount(), 3);
    EXPECT_EQ(multi.Update(0.2f), 0);

    // An event name that finds nothing: the emitter just waits out its delay and then finishes.
    auto lost = fxtest::MakeObject(FXEmitterMultiEvent, "m2", {{"EventName", "nothing"}, {"Delay", "0.3"}});
    FXMultiEmitter orphan(lost.get());
    orphan.SetScale(1.0f);
    EXPECT_EQ(orphan.Update(0.2f), 1);
    EXPECT_EQ(orphan.Update(0.2f), 0);
}

TEST_F(EmitterTest, AnEventEmitterRunsANestedEffectToItsEnd)
{
    Object(FXPGroupSprite, "sparks", {{"FinalTime", "9"}});
    Effect("pop", {{FXEmitterExplosion, {{"PGroup", "sparks"}, {"PPS", "5"}}}});
    auto obj = fxtest::MakeObject(FXEmitterEvent, "ev", {{"EventName", "pop"}, {"Delay", "0.1"}});
    FXEventEmitter e(obj.get());
    e.SetScale(1.0f);
    ASSERT_NE(e.m_effect, nullptr);
    e.m_position = {4, 5, 6};
    // The first 0.05 s is inside the 0.1 s delay; the second reaches it and runs the nested
    // effect, whose burst of 5 starts at the emitter's position.
    EXPECT_EQ(e.Update(0.05f), 1);
    EXPECT_EQ(e.Update(0.05f), 1);  // burst
    FXSpriteParticles* sparks = static_cast<FXSpriteParticles*>(manager->FindParticleGroup("sparks"));
    ASSERT_EQ(sparks->ParticleCount(), 5);
    fxtest::ExpectNear(sparks->Position(0), {4, 5, 6}, 1e-5f);
    // The nested effect has ended, so the emitter finishes.
    EXPECT_EQ(e.Update(0.05f), 0);

    auto lost = fxtest::MakeObject(FXEmitterEvent, "ev2", {{"EventName", "nothing"}});
    FXEventEmitter orphan(lost.get());
    orphan.SetScale(1.0f);
    // Without a delay, an unknown event finishes on the first update.
    EXPECT_EQ(orphan.Update(0.05f), 0);
}

// Trail lines that count what the trail emitter asks of them.
class TrailRecorder : public FXTrailLineHooks {
public:
    // Installed as the global trail line hooks for its lifetime, so the trail emitters in these
    // tests talk to it.
    TrailRecorder() { SetFXTrailLineHooks(this); }
    ~TrailRecorder() override { SetFXTrailLineHooks(nullptr); }
    NQTrailLine* CreateLine(FXTrailEmitter* emitter, FXMaterial*, int capacity, float wi, float wp, float wf,
                            float peak, float life) override
    {
        owner = emitter;
        this->capacity = capacity;
        widths = {wi, wp, wf, peak, life};
        // The address of token is the line handle; the recorder's own hooks ignore whichever
        // handle they are given.
        return reinterpret_cast<NQTrailLine*>(&token);
    }
    void SetHead(NQTrailLine*, const GVector& p) override { heads.push_back(p); }
    void AddPoint(NQTrailLine*, const GVector& p) override { points.push_back(p); }
    // Called when the emitter goes away; clearing owner lets the test see it.
    void ForgetEmitter(NQTrailLine*) override { owner = nullptr; }

    char token = 0;
    FXTrailEmitter* owner = nullptr;
    int capacity = 0;
    std::vector<float> widths;
    std::vector<GVector> heads, points;
};

TEST_F(EmitterTest, ATrailEmitterAddsAtMostOnePointPerStep)
{
    TrailRecorder lines;
    auto obj = fxtest::MakeObject(FXEmitterTrail, "t",
                                  {{"PPS", "16"}, {"SizeInitial", "2"}, {"FinalTime", "1.5"}, {"Scale", "2"}});
    auto trail = std::make_unique<FXTrailEmitter>(obj.get());
    trail->SetScale(0.5f);
    EXPECT_EQ(lines.owner, trail.get());
    // Capacity 24 is 16 per second × FinalTime 1.5; the last recorded value is that life span of
    // 1.5.
    EXPECT_EQ(lines.capacity, 24);
    EXPECT_EQ(lines.widths, (std::vector<float>{2, 1, 1, 1, 1.5f}));
    trail->m_position = {1, 0, 0};
    // A point falls due every 1/16 s: the 0.25 s step is worth four yet adds one, and the expected
    // totals after each step are 1, 2, 2, 3.
    const float steps[] = {0.25f, 0.03125f, 0.03125f, 0.0625f};
    const size_t points[] = {1, 2, 2, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(trail->Update(steps[i]), 1);
        EXPECT_EQ(lines.points.size(), points[i]) << i;
    }
    // The head moves on every step, points or not.
    EXPECT_EQ(lines.heads.size(), 4u);
    fxtest::ExpectNear(lines.points.back(), {1, 0, 0}, 0);
    // Destroying the emitter tells its line to forget it.
    trail.reset();
    EXPECT_EQ(lines.owner, nullptr);
}

TEST_F(EmitterTest, ATrailOfLessThanOnePointMakesNoLineAndCountsTime)
{
    TrailRecorder lines;
    // 1 per second over 0.5 s is half a point: the definition is usable but gets no line at all.
    auto obj = fxtest::MakeObject(FXEmitterTrail, "t", {{"PPS", "1"}, {"FinalTime", "0.5"}});
    auto trail = std::make_unique<FXTrailEmitter>(obj.get());
    EXPECT_TRUE(trail->Usable());
    EXPECT_EQ(trail->m_pointCount, 0);
    trail->SetScale(1.0f);
    EXPECT_EQ(lines.owner, nullptr);
    EXPECT_EQ(trail->m_line, nullptr);
    // Updates still run and return 1 without touching any line; 3 s of 0.75 s steps is three whole
    // 1 s intervals, so nothing is left over.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(trail->Update(0.75f), 1);
    EXPECT_TRUE(lines.heads.empty());
    EXPECT_TRUE(lines.points.empty());
    EXPECT_NEAR(trail->m_accumulator, 0.0f, 1e-6f);  // whole intervals were counted
}

TEST_F(EmitterTest, ClonesStartFreshButKeepTheParameters)
{
    // Builds up state that a clone must drop: accumulator, motion history, carrier velocity and
    // orientation.
    auto e = Particles({{"PPS", "10"}, {"Duration", "-1"}, {"UseParentVelocity", "1"}, {"MinSpeed", "2"}});
    e->SetState(-1);
    e->SetIntensity(0.5f);
    GVector carrier = {0, 3, 0};
    e->SetParentVelocity(&carrier);
    e->m_orientation = {0, 1, 0, 0};
    e->Update(0.15f);
    std::unique_ptr<FXEmitter> copy(e->Clone());
    auto* c = static_cast<FXParticleEmitter*>(copy.get());
    // State, intensity, UseParentVelocity and the target groups carry over; the rest starts fresh,
    // the orientation back to w = 1.
    EXPECT_EQ(c->m_state, -1);
    EXPECT_EQ(c->m_intensity, 0.5f);
    EXPECT_TRUE(c->m_useParentVelocity);
    EXPECT_EQ(c->m_stream.schedule.accumulator, 0.0f);
    EXPECT_EQ(c->m_historyFilled, 0);
    fxtest::ExpectNear(c->m_parentVelocity, {0, 0, 0}, 0);
    EXPECT_EQ(c->m_orientation.w, 1.0f);
    EXPECT_EQ(c->m_stream.groups, e->m_stream.groups);

    // Without UseParentVelocity the carrier velocity is not taken at all.
    auto still = Particles({{"PPS", "1"}});
    still->SetParentVelocity(&carrier);
    fxtest::ExpectNear(still->m_parentVelocity, {0, 0, 0}, 0);
}

TEST_F(EmitterTest, RatesAndTimesThatCouldNeverEndAreRefused)
{
    struct Case {
        int kind;
        fxtest::Params params;
        bool usable;
    };
    // Refused: negative rates, endless streams that make nothing or too much, upper rates out of
    // range, trails of zero, negative or too large a rate or too long a life, and a planar emitter
    // with both rates zero and a duration.
    const Case cases[] = {
        {FXEmitterExplosion, {{"PPS", "-1"}}, false},
        {FXEmitterExplosion, {{"PPS", "1"}, {"PPSMax", "-3"}}, false},
        {FXEmitterExplosion, {{"PPS", "0"}, {"Duration", "-1"}}, false},
        {FXEmitterExplosion, {{"PPS", "2e5"}, {"Duration", "-1"}}, false},
        {FXEmitterExplosion, {{"PPS", "1"}, {"PPSMax", "1e9"}}, false},
        {FXEmitterTrail, {{"PPS", "1e6"}}, false},
        {FXEmitterPlanar, {{"PPS", "0"}, {"PPSMax", "0"}, {"Duration", "1"}}, false},
        {FXEmitterTrail, {{"PPS", "0"}}, false},
        {FXEmitterTrail, {{"PPS", "-4"}}, false},
        {FXEmitterTrail, {{"FinalTime", "100000"}}, false},
        // A burst only counts; without particles it finishes.
        {FXEmitterExplosion, {{"PPS", "0"}}, true},
        {FXEmitterExplosion, {{"PPS", "0"}, {"Duration", "-1"}, {"DegradationOverride", "true"}}, true},
        {FXEmitterExplosion, {{"PPS", "0"}, {"PPSMax", "3"}, {"Duration", "-1"}}, true},
        {FXEmitterTrail, {{"PPS", "2"}, {"FinalTime", "0.5"}}, true},
        // Rates that divide by nothing: one particle; trails of no point.
        {FXEmitterExplosion, {{"PPS", "5"}, {"PPSMax", "0"}, {"Duration", "2"}}, true},
        {FXEmitterPlanar, {{"PPS", "5"}, {"PPSMax", "0"}, {"Duration", "-1"}}, true},
        {FXEmitterTrail, {{"FinalTime", "0"}}, true},
        {FXEmitterTrail, {{"FinalTime", "0.5"}, {"PPS", "1"}}, true},
        {FXEmitterTrail, {{"FinalTime", "0.01"}, {"PPS", "1e6"}}, true},
    };
    // Each case clears the log and expects the "Emitter '…' refused" line exactly when the build
    // returns null; the log is unhooked again at the end.
    RecordingLog log;
    SetGameLog(&log);
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "def" + std::to_string(n++);
        log.Clear();
        std::unique_ptr<FXEmitter> e(manager->GetEmitter(Object(c.kind, name.c_str(), c.params)));
        EXPECT_EQ(e != nullptr, c.usable) << name;
        EXPECT_EQ(log.Contains("Emitter '" + name + "' refused"), !c.usable) << name << log.Joined();
    }
    SetGameLog(nullptr);
}

} // namespace
