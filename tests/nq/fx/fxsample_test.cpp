// The sample effects of the sample archive ("dat/effects.dat" in
// <build>/data/media.rlb), loaded through the archive layer as the client
// does at start-up, played on the headless render driver: the explosion
// runs to its end by itself, gives the same particles on every run after
// the generator is seeded, a hundred explosions draw one sprite primitive
// per material pass and group, and the engine trail leaves a line that
// outlives its effect.
#include <map>

#include "fxparticletest.h"
#include "nq/fx/fxevent.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxhooks.h"
#include "nq/fx/fxtrail.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/effecttest.h"
#include "testlog.h"

namespace {

using effecttest::TraceStarting;

const char* const kSpriteGroups[] = {"explosion_fire", "explosion_sparks", "exhaust_smoke"};
const char* const kAllGroups[] = {"explosion_fire", "explosion_sparks", "exhaust_smoke", "explosion_streaks"};

class SampleEffectsTest : public testing::Test {
protected:
    SampleEffectsTest()
    {
        opened = rlOpenLibrary(NQ_BINARY_DIR "/data/media.rlb");
        sv = std::make_unique<effecttest::HeadlessSupervisor>();
        (*sv)->m_draw3dscene = 1;
        // The camera at the origin looking down -z, where the effects play.
        NQSupervisor* s = sv->sv.get();
        s->SetNearClip(1.0f);
        s->SetFarClip(10000.0f);
        s->SetFieldOfView(60.0f);
        GVector eye = {0, 0, 0}, dir = {0, 0, -1}, up = {0, 1, 0};
        s->SetCamera(2, &eye, &dir, &up);
        SetGameLog(&log);
        SetFXInfo(&info);
        FXInfo::ResetParseError();
        loaded = info.Load("dat/effects.dat");
        manager = std::make_unique<FXManager>();
        SetFXManager(manager.get());
        clock.Reset(5000);
        SetCurrentGameClock(&clock);
        rDoEffects = 3;
    }
    ~SampleEffectsTest() override
    {
        manager.reset();
        SetFXManager(nullptr);
        SetFXInfo(nullptr);
        SetCurrentGameClock(nullptr);
        SetGameLog(nullptr);
        sv.reset();
        rlCloseAll();
    }

    // One frame as the client runs it: the clock, the scene lists (the
    // shared groups among them), the effects, the blended pass.
    void Frame(std::vector<std::unique_ptr<FXEvent>>& events, float dt, bool render)
    {
        clock.Advance(int(dt * 1000.0f + 0.5f));
        (*sv)->AnimateObjects(dt);
        for (auto& e : events)
            e->Animate(dt);
        if (render)
            (*sv)->RenderTransparentPass(0, sv->gl);
    }
    FXParticleGroup* Group(const char* name) { return manager->FindParticleGroup(name); }
    int Live()
    {
        int n = 0;
        for (const char* name : kAllGroups)
            n += Group(name) ? Group(name)->ParticleCount() : 0;
        return n;
    }

    // Counts of every group and the sprite positions, frame by frame.
    struct Run {
        std::vector<std::vector<int>> counts;
        std::vector<std::vector<float>> positions;
        int finishedFrame = -1;
    };
    Run PlayExplosion(uint32_t seed, int frames)
    {
        SeedRandom(seed);
        manager->ClearParticles();
        std::vector<std::unique_ptr<FXEvent>> events;
        events.push_back(std::make_unique<FXEvent>("explosion", 1.0f, 0.0f));
        events[0]->m_position = {0, 0, -20};
        Run run;
        for (int f = 0; f < frames; ++f) {
            Frame(events, 1.0f / 30.0f, false);
            if (events[0]->finished && run.finishedFrame < 0)
                run.finishedFrame = f;
            std::vector<int> counts;
            std::vector<float> positions;
            for (const char* name : kAllGroups)
                counts.push_back(Group(name) ? Group(name)->ParticleCount() : 0);
            for (const char* name : kSpriteGroups)
                if (auto* g = static_cast<FXSpriteParticles*>(Group(name)))
                    for (int i = 0; i < g->ParticleCount(); ++i)
                        positions.insert(positions.end(), {g->Position(i).x, g->Position(i).y, g->Position(i).z});
            run.counts.push_back(counts);
            run.positions.push_back(positions);
        }
        return run;
    }

    int opened = -1;
    int loaded = 0;
    RecordingLog log;
    std::unique_ptr<effecttest::HeadlessSupervisor> sv;
    FXInfo info;
    std::unique_ptr<FXManager> manager;
    GameClock clock;
};

TEST_F(SampleEffectsTest, TheDefinitionsLoadFromTheArchiveAndEveryOneBuilds)
{
    ASSERT_EQ(opened, RL_LIBRARY_OPENED);
    ASSERT_EQ(loaded, 1) << log.Joined();
    ASSERT_EQ(info.loaded, 1) << log.Joined();
    for (const char* effect : {"explosion", "explosion_smoke", "exhaust"})
        EXPECT_NE(info.FindEffect(effect), nullptr) << effect;
    ASSERT_NE(info.FindList("fire_frames"), nullptr);
    EXPECT_EQ(info.FindList("fire_frames")->Count(), 4);
    // Inheritance: the derived material keeps its base's blend.
    ASSERT_NE(info.FindObject("spark_mat"), nullptr);
    EXPECT_STREQ(info.FindObject("spark_mat")->GetParam("Blend"), "oneone");
    for (const char* name : kAllGroups)
        EXPECT_NE(manager->GetParticleGroup(info.FindObject(name)), nullptr) << name;
    for (const char* name : {"fire_mat", "smoke_mat", "lightning_bolt", "spark_mat", "streak_mat"})
        EXPECT_NE(manager->GetMaterial(info.FindObject(name)), nullptr) << name;
    // The fire's sizes come from its envelope: the largest key, and its life
    // is the envelope's length.
    auto* fire = static_cast<FXSpriteParticles*>(Group("explosion_fire"));
    EXPECT_FLOAT_EQ(fire->m_life.sizePeak, 3.0f);
    EXPECT_FLOAT_EQ(fire->m_prim.data.texturedpoint.defaultsize, 3.0f);
    EXPECT_FLOAT_EQ(fire->m_life.finalTime, 1.5f);
    ASSERT_NE(fire->m_envelope, nullptr);
    FXEvent exhaust("exhaust", 1.0f, 0.0f);
    EXPECT_EQ(exhaust.EmitterCount(), 1);
    EXPECT_EQ(exhaust.qualityShutoff, 1);
    EXPECT_FALSE(log.Contains("refused")) << log.Joined();
    EXPECT_FALSE(log.Contains("Error")) << log.Joined();
}

TEST_F(SampleEffectsTest, TheExplosionPlaysToItsEndByItself)
{
    ASSERT_EQ(loaded, 1) << log.Joined();
    Run run = PlayExplosion(2024, 150);
    ASSERT_GE(run.finishedFrame, 0);
    EXPECT_LT(run.finishedFrame, 60);
    int peak = 0;
    for (const auto& counts : run.counts) {
        int sum = 0;
        for (int c : counts)
            sum += c;
        peak = std::max(peak, sum);
    }
    EXPECT_GT(peak, 40);
    // Every particle is gone once the longest life after the last emission is over.
    EXPECT_EQ(run.counts.back(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(run.counts[0][0], 16);  // the fire burst
}

TEST_F(SampleEffectsTest, ASeededRunGivesTheSameParticlesEveryTime)
{
    ASSERT_EQ(loaded, 1) << log.Joined();
    Run a = PlayExplosion(99, 40);
    Run b = PlayExplosion(99, 40);
    EXPECT_EQ(a.counts, b.counts);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.finishedFrame, b.finishedFrame);
    Run c = PlayExplosion(100, 40);
    EXPECT_NE(a.positions, c.positions);
}

TEST_F(SampleEffectsTest, AHundredExplosionsDrawOneSpritePrimitivePerMaterialPass)
{
    ASSERT_EQ(loaded, 1) << log.Joined();
    std::vector<std::unique_ptr<FXEvent>> events;
    for (int i = 0; i < 100; ++i) {
        events.push_back(std::make_unique<FXEvent>("explosion", 1.0f, 0.0f));
        events.back()->m_position = {float(i % 10) * 2.0f - 9.0f, float(i / 10) * 2.0f - 9.0f, -60.0f};
    }
    for (int f = 0; f < 10; ++f)
        Frame(events, 1.0f / 30.0f, false);
    NQGLHeadless_ClearTrace();
    Frame(events, 1.0f / 30.0f, true);
    int expected = 0;
    for (const char* name : kSpriteGroups) {
        FXParticleGroup* g = Group(name);
        if (g && g->ParticleCount() > 0 && g->m_material)
            expected += std::max(1, g->m_material->PassCount());
    }
    EXPECT_GE(expected, 3);
    EXPECT_EQ(int(TraceStarting("DrawPrimitive 0x1 ").size()), expected);
    // Streaks are drawn one line each, all in view.
    FXParticleGroup* streaks = Group("explosion_streaks");
    ASSERT_GT(streaks->ParticleCount(), 100);
    EXPECT_EQ(int(TraceStarting("DrawPrimitive 0x5 ").size()),
              streaks->ParticleCount() * std::max(1, streaks->m_material->PassCount()));
    EXPECT_GT(Group("explosion_sparks")->ParticleCount(), 1000);
    // Sprite lights of the fire are in the supervisor's light list.
    EXPECT_EQ((*sv)->m_localLights.size(), size_t(Group("explosion_fire")->ParticleCount()));

    // The lightning bolt material draws a lightning line.
    FXMaterial* bolt = manager->GetMaterial(info.FindObject("lightning_bolt"));
    ASSERT_NE(bolt, nullptr);
    NQLightningLine line(bolt->GetMaterial(), {0, 0, -10}, {5, 0, -10}, 10, 0.1f, 5.0f);
    line.Animate(0.0f);
    EXPECT_EQ(line.pointCount, 11u);
}

TEST_F(SampleEffectsTest, TheQualityLevelHoldsTheExhaustOff)
{
    ASSERT_EQ(loaded, 1) << log.Joined();
    std::vector<std::unique_ptr<FXEvent>> events;
    events.push_back(std::make_unique<FXEvent>("exhaust", 1.0f, 0.0f));
    rDoEffects = 1;
    for (int f = 0; f < 10; ++f)
        Frame(events, 0.05f, false);
    EXPECT_EQ(Live(), 0);
    rDoEffects = 3;
    for (int f = 0; f < 10; ++f)
        Frame(events, 0.05f, false);
    EXPECT_GT(Group("exhaust_smoke")->ParticleCount(), 10);
    EXPECT_FALSE(events[0]->finished);
}

// The trail lines of the effects hooks; the engine moves away from the camera.
TEST_F(SampleEffectsTest, TheEngineTrailOutlivesItsEffectAndAgesOut)
{
    ASSERT_EQ(loaded, 1) << log.Joined();
    InstallFXHooks();
    std::vector<std::unique_ptr<FXEvent>> events;
    events.push_back(std::make_unique<FXEvent>("engine_trail", 1.0f, 0.0f));
    ASSERT_EQ(NQTrailLine::RegisteredCount(), 1u);
    NQTrailLine* line = NQTrailLine::Registered()[0];
    EXPECT_EQ(line->capacity, 18u);
    EXPECT_EQ(line->effectMaterial, manager->GetMaterial(info.FindObject("trail_mat")));
    for (int f = 0; f < 30; ++f) {
        events[0]->m_position = {0, 1, -20.0f - 0.5f * float(f)};
        if (f == 29)
            NQGLHeadless_ClearTrace();
        Frame(events, 1.0f / 30.0f, f == 29);
    }
    EXPECT_GE(line->pointCount, 12u);
    EXPECT_EQ(TraceStarting("DrawPrimitive 0x5 ").size(), 1u);
    events.clear();
    EXPECT_TRUE(NQTrailLine::IsRegistered(line));
    EXPECT_EQ(NQTrailLine::EmitterOf(line), nullptr);
    for (int f = 0; f < 60; ++f)
        Frame(events, 1.0f / 30.0f, false);
    EXPECT_EQ(NQTrailLine::RegisteredCount(), 0u);
    UninstallFXHooks();
    EXPECT_FALSE(log.Contains("refused")) << log.Joined();
}

} // namespace
