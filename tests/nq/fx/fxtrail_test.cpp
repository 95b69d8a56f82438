// Trail lines on the headless render driver: ageing and the tail, the
// self-deleting line and its registry entry, the ribbon's widths, texture
// rows and transparency, trail emitters laying down real lines through the
// installed hooks, DeleteAll, and the refusal of lines that would divide by
// zero.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fxparticletest.h"
#include "nq/fx/fxemitter.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxhooks.h"
#include "nq/fx/fxtrail.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::TraceStarting;

const char kTrailMaterial[] =
    "FXMat \"trail_mat\"\n{\n"
    "\tBlend = \"oneone\";\n\tZWriteEnable = \"false\";\n"
    "\tRGBInitial = \"1 0.5 0.25\";\n\tRGBPeak = \"1 0.5 0.25\";\n\tRGBFinal = \"1 0.5 0.25\";\n"
    "\tAlphaInitial = \"0.8\";\n\tAlphaPeak = \"0.8\";\n\tAlphaFinal = \"0.8\";\n}\n";

class TrailTest : public testing::Test {
protected:
    TrailTest()
    {
        NQSupervisor* s = hs.sv.get();
        s->SetNearClip(1.0f);
        s->SetFarClip(10000.0f);
        s->SetFieldOfView(60.0f);
        GVector eye = {0, 0, 0}, dir = {0, 0, 1}, up = {0, 1, 0};
        s->SetCamera(2, &eye, &dir, &up);
        SetFXInfo(&info);
        manager = std::make_unique<FXManager>();
        SetFXManager(manager.get());
        InstallFXHooks();
        clock.Reset(1000);
        SetCurrentGameClock(&clock);
        EXPECT_EQ(info.LoadFromMemory(kTrailMaterial, sizeof kTrailMaterial - 1), 1);
        material = manager->GetMaterial(info.FindObject("trail_mat"));
        NQGLHeadless_ClearTrace();
    }
    ~TrailTest() override
    {
        NQTrailLine::DeleteAll();
        UninstallFXHooks();
        manager.reset();
        SetFXManager(nullptr);
        SetFXInfo(nullptr);
        SetCurrentGameClock(nullptr);
    }
    // A line made as a trail emitter makes it: registered and posted.
    NQTrailLine* Line(unsigned capacity, float peakTime, float lifetime, FXTrailEmitter* emitter = nullptr)
    {
        return GetNQTrailLineHooks()->CreateLine(emitter, material, int(capacity), 1.0f, 3.0f, 0.0f, peakTime,
                                                 lifetime);
    }
    std::unique_ptr<FXTrailEmitter> Emitter(const char* pps, const char* finalTime)
    {
        emitterObjects.push_back(fxtest::MakeObject(
            FXEmitterTrail, "trail",
            {{"Material", "trail_mat"}, {"PPS", pps}, {"FinalTime", finalTime}, {"SizeInitial", "0.5"}}));
        return std::make_unique<FXTrailEmitter>(emitterObjects.back().get());
    }

    HeadlessSupervisor hs;
    FXInfo info;
    std::unique_ptr<FXManager> manager;
    GameClock clock;
    FXMaterial* material = nullptr;
    std::vector<std::unique_ptr<FXInfoObject>> emitterObjects;
};

GVector Vertex(const NQTrailLine& line, int v)
{
    return {line.positions[3 * v], line.positions[3 * v + 1], line.positions[3 * v + 2]};
}

TEST_F(TrailTest, APointIsDroppedWhenItsAgeReachesMaxAge)
{
    NQTrailLine* line = Line(20, 0.5f, 1.0f);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->maxAge, 1.05f);
    EXPECT_EQ(line->pointCount, 1u);
    line->AddPoint({1, 0, 0});
    line->AddPoint({2, 0, 0});
    ASSERT_EQ(line->pointCount, 3u);
    // Ages just below and at maxAge after the next step of 0.
    line->ages[1] = std::nextafter(line->maxAge, 0.0f);
    line->ages[2] = line->maxAge;
    line->Animate(0.0f);
    EXPECT_EQ(line->pointCount, 2u);
    line->Animate(0.0f);
    EXPECT_EQ(line->pointCount, 2u);
    EXPECT_TRUE(NQTrailLine::IsRegistered(line));
}

TEST_F(TrailTest, ALineWithoutNewPointsShrinksFromTheTailAndDeletesItself)
{
    NQTrailLine* line = Line(16, 0.25f, 1.0f);  // maxAge 1.0625
    line->AddPoint({1, 0, 0});
    line->Animate(0.5f);
    line->AddPoint({2, 0, 0});  // ages 0, 0.5, 0.5
    line->Animate(0.5f);        // 0.5, 1, 1
    EXPECT_EQ(line->pointCount, 3u);
    line->Animate(0.0625f);  // the two older ones reach maxAge
    EXPECT_EQ(line->pointCount, 1u);
    EXPECT_EQ(line->points[0].x, 2.0f);
    EXPECT_EQ(line->m_post, 0);
    ASSERT_EQ(NQTrailLine::RegisteredCount(), 1u);
    // The scene steps it on from its post list until the newest point goes.
    for (int i = 0; i < 8; ++i)
        hs->AnimateObjects(0.0625f);
    EXPECT_EQ(NQTrailLine::RegisteredCount(), 0u);
}

TEST_F(TrailTest, AFullLineKeepsItsCapacityAndLosesItsOldest)
{
    NQTrailLine* line = Line(3, 0.5f, 1.0f);
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) {
        line->Animate(0.125f);
        line->AddPoint({x, 0, 0});
    }
    ASSERT_EQ(line->pointCount, 3u);
    EXPECT_EQ(line->points[0].x, 4.0f);
    EXPECT_EQ(line->points[2].x, 2.0f);
    EXPECT_EQ(line->ages[0], 0.0f);
    EXPECT_EQ(line->ages[2], 0.25f);
    line->SetHead({9, 0, 0});
    EXPECT_EQ(line->points[0].x, 9.0f);
    EXPECT_EQ(line->pointCount, 3u);
}

// Points along x in front of the eye; segment 0 starts at the head of age
// 0, segment 1 at a point of half the peak time.
TEST_F(TrailTest, TheRibbonFollowsEachPointsAge)
{
    NQTrailLine* line = Line(4, 0.4f, 1.0f);
    line->SetHead({4, 0, 100});
    line->AddPoint({2, 0, 100});
    line->AddPoint({0, 0, 100});
    line->ages[1] = 0.2f;
    line->ages[2] = 0.7f;
    line->Render(hs.gl, 0);  // blended: not in pass 0
    EXPECT_TRUE(TraceStarting("DrawPrimitive").empty());
    line->Render(hs.gl, 1);
    const std::vector<std::string> draws = TraceStarting("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].rfind("DrawPrimitive 0x5 6 ", 0), 0u) << draws[0];

    // Half width 2, halfway from 1 to 3, at the last pair (segment 1 only).
    fxtest::ExpectNear(Vertex(*line, 4), {4, -2, 100}, 1e-4f, "last left");
    fxtest::ExpectNear(Vertex(*line, 5), {4, 2, 100}, 1e-4f, "last right");
    // The inner pair: the mean of the offsets 1 and 2.
    fxtest::ExpectNear(Vertex(*line, 2), {2, -1.5f, 100}, 1e-4f, "inner");
    fxtest::ExpectNear(Vertex(*line, 0), {0, -1, 100}, 1e-4f, "head");

    const float* t = line->texCoords;
    EXPECT_EQ((std::vector<float>(t, t + 12)), (std::vector<float>{0, 0, 1, 0, 0, 0.2f, 1, 0.2f, 0, 0.7f, 1, 0.7f}));
    const float* c = line->colours;
    struct {
        int vertex;
        float alpha;
    } const kAlphas[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.5f}, {3, 0.5f}, {4, 0.8f}, {5, 0.8f}};
    for (const auto& k : kAlphas) {
        EXPECT_NEAR(c[4 * k.vertex + 3], k.alpha, 1e-6f) << "vertex " << k.vertex;
        EXPECT_NEAR(c[4 * k.vertex + 1], 0.5f, 1e-6f) << "vertex " << k.vertex;
    }
    EXPECT_EQ(line->primitive.data.strip.colour, line->colours);
}

TEST_F(TrailTest, WidthsAcrossALifeAndAPeakAtTheEnd)
{
    NQTrailLine* line = Line(4, 0.5f, 1.0f);  // widths 1, 3, 0
    struct {
        float peak, age, width;
    } const kCases[] = {
        {0.5f, 0.0f, 1.0f}, {0.5f, 0.25f, 2.0f}, {0.5f, 0.5f, 3.0f}, {0.5f, 0.75f, 1.5f}, {0.5f, 1.0f, 0.0f},
        // A peak at or after the end of life: no division by zero.
        {1.0f, 1.02f, 3.0f}, {2.0f, 1.5f, 1.0f + 1.5f * 2.0f / 2.0f},
    };
    for (const auto& k : kCases) {
        line->peakTime = k.peak;
        EXPECT_FLOAT_EQ(line->WidthAtAge(k.age), k.width) << k.peak << " " << k.age;
    }
}

TEST_F(TrailTest, ATrailEmitterLaysALineThatOutlivesIt)
{
    auto trail = Emitter("10", "1");
    trail->SetScale(1.0f);
    NQTrailLine* line = trail->m_line;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->capacity, 10u);
    EXPECT_EQ(line->m_post, 0);
    EXPECT_EQ(NQTrailLine::EmitterOf(line), trail.get());
    EXPECT_EQ(line->effectMaterial, material);
    for (float x : {1.0f, 2.0f, 3.0f}) {
        trail->m_position = {x, 0, 50};
        trail->Update(0.1f);
        hs->AnimateObjects(0.1f);
    }
    EXPECT_EQ(line->pointCount, 4u);
    EXPECT_EQ(line->points[0].x, 3.0f);

    std::unique_ptr<FXEmitter> copy(trail->Clone());
    auto* cloned = static_cast<FXTrailEmitter*>(copy.get());
    ASSERT_NE(cloned->m_line, nullptr);
    EXPECT_NE(cloned->m_line, line);
    EXPECT_EQ(NQTrailLine::EmitterOf(cloned->m_line), cloned);
    EXPECT_EQ(cloned->m_line->pointCount, 1u);
    EXPECT_EQ(NQTrailLine::RegisteredCount(), 2u);

    trail.reset();
    EXPECT_TRUE(NQTrailLine::IsRegistered(line));
    EXPECT_EQ(NQTrailLine::EmitterOf(line), nullptr);
    for (int i = 0; i < 12; ++i)
        hs->AnimateObjects(0.1f);
    EXPECT_FALSE(NQTrailLine::IsRegistered(line));
    // The clone's line lost its head too (its emitter was not stepped) and
    // its emitter was told.
    EXPECT_EQ(cloned->m_line, nullptr);
    EXPECT_EQ(NQTrailLine::RegisteredCount(), 0u);
    cloned->Update(0.1f);  // no line: nothing to follow
}

TEST_F(TrailTest, DeleteAllEmptiesTheRegistryAndTheEmittersForgetTheirLines)
{
    auto a = Emitter("10", "1");
    auto b = Emitter("20", "0.5");
    a->SetScale(1.0f);
    b->SetScale(2.0f);
    NQTrailLine* orphan = Line(4, 0.5f, 1.0f);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(NQTrailLine::RegisteredCount(), 3u);
    NQTrailLine::DeleteAll();
    EXPECT_EQ(NQTrailLine::RegisteredCount(), 0u);
    EXPECT_EQ(a->m_line, nullptr);
    EXPECT_EQ(b->m_line, nullptr);
    hs->AnimateObjects(0.1f);  // nothing left on the scene list
    a->m_position = {1, 2, 3};
    EXPECT_EQ(a->Update(0.2f), 1);
}

TEST_F(TrailTest, LinesThatWouldDivideByZeroAreRefused)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    const float nan = std::nanf("");
    struct {
        int capacity;
        float width, peak, life;
    } const kRefused[] = {{4, 1, 0.5f, 0}, {4, 1, 0.5f, -1}, {4, 1, 0.5f, nan}, {4, nan, 0.5f, 1},
                          {4, 1, INFINITY, 1}, {0, 1, 0.5f, 1}};
    for (const auto& k : kRefused)
        EXPECT_EQ(GetNQTrailLineHooks()->CreateLine(nullptr, material, k.capacity, k.width, k.width, k.width,
                                                    k.peak, k.life),
                  nullptr)
            << k.capacity << " " << k.width << " " << k.peak << " " << k.life;
    EXPECT_TRUE(log.Contains("Trail line refused"));
    EXPECT_EQ(NQTrailLine::RegisteredCount(), 0u);

    // Made directly, a lifetime of 0 is taken as one second.
    NQTrailLine direct(material, nullptr, 4, 1, 1, 1, 0.5f, 0.0f);
    EXPECT_EQ(direct.lifetime, 1.0f);
    EXPECT_TRUE(log.Contains("lifetime 0 refused"));
    // A trail emitter whose rate is not above 0 is refused when it is built.
    auto zero = Emitter("0", "1");
    EXPECT_FALSE(zero->Usable());
    zero->SetScale(1.0f);
    EXPECT_EQ(zero->m_line, nullptr);
}

TEST_F(TrailTest, ACloneStartsWithOnePointAndTheSameShape)
{
    NQTrailLine* line = Line(6, 0.25f, 2.0f);
    line->AddPoint({1, 1, 1});
    line->Animate(0.5f);
    std::unique_ptr<NQTrailLine> copy(static_cast<NQTrailLine*>(line->Clone()));
    EXPECT_EQ(copy->capacity, 6u);
    EXPECT_EQ(copy->pointCount, 1u);
    EXPECT_EQ(copy->time, 0.0f);
    EXPECT_EQ(copy->lifetime, 2.0f);
    EXPECT_EQ(copy->peakTime, 0.25f);
    EXPECT_EQ(copy->widthPeak, 3.0f);
    EXPECT_EQ(copy->effectMaterial, material);
    EXPECT_FALSE(NQTrailLine::IsRegistered(copy.get()));
    EXPECT_EQ(copy->m_post, -1);
}

} // namespace
