// Particle groups: the size curve, storage growth and removal, the stamp
// rule of the step, damping, sprite lights and the kinds' own steps.
#include <cmath>

#include "fxparticletest.h"
#include "nq/kernel/raylib.h"
#include "testlog.h"
#include "nq/fx/fxemitter.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"

namespace {

using fxtest::FXFixture;

FXParticleLife Life(float si, float sp, float sf, float peak, float final, int type)
{
    FXParticleLife life{};
    life.sizeInitial = si;
    life.sizePeak = sp;
    life.sizeFinal = sf;
    life.peakTime = peak;
    life.finalTime = final;
    life.scaleType = type;
    return life;
}

// Each case gives the curve, whether the sprite decay is passed, an age and the expected size; for
// example type 0 at age 2 is on the falling leg from 3 at the peak (age 1) to 0 at the final time
// (age 3), one half of the way down, giving 1.5.
TEST(ParticleSizeCurve, FollowsTheScaleTypes)
{
    struct Case {
        FXParticleLife life;
        bool sprite;
        float age;
        float size;
    };
    // ln(0.1) / (0.3 * 3) is about -2.558, so exp(decay3 * 0.9) = 0.1: the exponential type
    // reaches nine tenths of its change at 0.3 of a 3 s life, and the type 3 case expects 0 + 10 *
    // 0.9 = 9.
    const float decay3 = -2.3025851f / (0.3f * 3.0f);
    const Case cases[] = {
        {Life(1, 3, 0, 1, 3, 0), true, 0.5f, 2.0f},
        {Life(1, 3, 0, 1, 3, 0), true, 1.0f, 3.0f},
        {Life(1, 3, 0, 1, 3, 0), true, 2.0f, 1.5f},
        {Life(1, 3, 0, 1, 3, 2), true, 0.5f, 1.0f + 2.0f * std::sqrt(0.5f)},
        {Life(1, 3, 0, 1, 3, 1), false, 0.5f, 1.5f},
        // Peak at 0: the size starts at the peak size.
        {Life(1, 3, 3, 0, 3, 2), true, 0.0f, 3.0f},
        {Life(1, 3, 3, 0, 3, 2), false, 0.0f, 3.0f},
        // Exponential type 3: t = 1 - 10^-1 at age 0.9 with final time 3.
        {Life(0, 0, 10, 0, 3, 3), true, 0.9f, 9.0f},
        // Sprites never shrink below 0 after the peak.
        {Life(1, 1, -4, 0, 1, 0), true, 0.75f, 0.0f},
        {Life(1, 1, -4, 0, 1, 0), false, 0.75f, -2.75f},
        // A final time at the peak time gives the final size, never NaN.
        {Life(1, 2, 5, 1, 1, 0), true, 1.0f, 5.0f},
    };
    // Only the sprite cases pass the decay; the others pass nullptr. This is why the sprite and
    // non-sprite cases of one life differ, as in the clamp to 0 against the raw 1 - 5 * 0.75 =
    // -2.75.
    for (const Case& c : cases) {
        float got = ParticleSizeCurve(c.life, c.age, c.sprite ? &decay3 : nullptr);
        EXPECT_NEAR(got, c.size, 1e-4f) << "type " << c.life.scaleType << " age " << c.age;
    }
    EXPECT_NEAR(decay3, -2.558f, 1e-3f);
}

// Each call of Sprite redefines the database object "spr" before asking the manager for its group;
// Add turns the by-value vectors into the pointer arguments of AddParticle.
class ParticleGroupTest : public FXFixture {
protected:
    FXSpriteParticles* Sprite(fxtest::Params params)
    {
        return static_cast<FXSpriteParticles*>(manager->GetParticleGroup(Object(FXPGroupSprite, "spr", params)));
    }
    void Add(FXParticleGroup* g, GVector p, GVector v = {0, 0, 0}, GVector pv = {0, 0, 0}, float scale = 1, float age = 0)
    {
        g->AddParticle(&p, &v, &pv, scale, age);
    }
};

// Capacity is 0 before any add and 1024 after 1023 adds. The 1024th add doubles it to 2048, so the
// capacity stays above the count. ClearParticles drops the particles but keeps the storage.
TEST_F(ParticleGroupTest, SpriteStorageGrowsByBlocksAndStaysAboveTheCount)
{
    FXSpriteParticles* g = Sprite({});
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Capacity(), 0);
    for (int i = 0; i < 1023; ++i)
        Add(g, {float(i), 0, 0});
    EXPECT_EQ(g->Capacity(), 1024);
    Add(g, {1023, 0, 0});
    EXPECT_EQ(g->ParticleCount(), 1024);
    EXPECT_EQ(g->Capacity(), 2048);
    g->ClearParticles();
    EXPECT_EQ(g->ParticleCount(), 0);
    EXPECT_EQ(g->Capacity(), 2048);
}

// Particle 3 starts at age 0.95 with a 1 s life, so the 0.1 s step takes it to 1.05 and removes
// it. The expected x of 9 shows that the last particle fills its slot and the order is not kept.
TEST_F(ParticleGroupTest, RemovalMovesTheLastParticleIntoTheHole)
{
    FXSpriteParticles* g = Sprite({{"FinalTime", "1"}});
    for (int i = 0; i < 10; ++i)
        Add(g, {float(i), 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, i == 3 ? 0.95f : 0.0f);
    // The clock moves on before the step, because a step at the clock reading of an add leaves
    // those particles alone, as the next test shows.
    Tick(0.1f);
    g->Animate(0.1f);
    ASSERT_EQ(g->ParticleCount(), 9);
    EXPECT_EQ(g->Position(3).x, 9.0f);
}

// The step uses the clock stamp, not dt. With no Tick the group sees a particle added this frame
// and leaves both position and age at 0. After Tick(0.5) it moves 10 * 0.5 = 5.
TEST_F(ParticleGroupTest, AParticleAddedThisFrameIsNotMovedByThisFramesStep)
{
    FXSpriteParticles* g = Sprite({{"FinalTime", "5"}});
    Add(g, {0, 0, 0}, {10, 0, 0});
    g->Animate(0.5f);  // same clock reading as the add
    EXPECT_EQ(g->Position(0).x, 0.0f);
    EXPECT_EQ(g->m_pinfo[0].age, 0.0f);
    Tick(0.5f);
    g->Animate(0.5f);
    EXPECT_FLOAT_EQ(g->Position(0).x, 5.0f);
    EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0.5f);
}

TEST_F(ParticleGroupTest, ParticlesDieAtTheFirstStepThatReachesTheFinalTime)
{
    FXSpriteParticles* g = Sprite({{"SizeInitial", "1"}, {"SizePeak", "3"}, {"SizeFinal", "0"}, {"PeakTime", "1"},
                                   {"FinalTime", "3"}, {"ScaleType", "0"}});
    Add(g, {0, 0, 0});
    // With a linear scale type the ages 0.5 to 2.5 give 2 and 3 up to the peak, then 3 - 3 * (age
    // - 1) / 2: 2.25, 1.5 and 0.75. The sixth step reaches age 3, the final time, and removes the
    // particle.
    const float expected[] = {2.0f, 3.0f, 2.25f, 1.5f, 0.75f};
    for (float size : expected) {
        Tick(0.5f);
        g->Animate(0.5f);
        ASSERT_EQ(g->ParticleCount(), 1);
        EXPECT_NEAR(g->Size(0), size, 1e-5f);
    }
    Tick(0.5f);
    g->Animate(0.5f);
    EXPECT_EQ(g->ParticleCount(), 0);
}

// In a textured line the damper acts on the particle's own velocity: 10 becomes 5 after 1 s of a 2
// s life. The head stays at 0 while the tail moves past 7.
TEST_F(ParticleGroupTest, DampingTakesTheOwnVelocityOrInSpritesTheInheritedOne)
{
    auto* line = static_cast<FXTextureLineParticles*>(manager->GetParticleGroup(
        Object(FXPGroupTexturedLine, "streak", {{"VelocityDamper", "1"}, {"FinalTime", "2"}})));
    ASSERT_NE(line, nullptr);
    Add(line, {0, 0, 0}, {10, 0, 0});
    for (int i = 0; i < 10; ++i) {
        Tick(0.1f);
        line->Animate(0.1f);
    }
    fxtest::ExpectNear(line->m_records[0].velocity, {5, 0, 0}, 1e-4f, "after 1 s");
    EXPECT_NEAR(line->m_records[0].head.x, 0.0f, 0.0f);
    EXPECT_GT(line->m_records[0].tail.x, 7.0f);

    // In a sprite the velocity starts as own plus inherited, {1, 0, 20}. The damping takes only
    // the inherited part: z falls to 2 at 0.9 s of the 1 s life, while x keeps its 1.
    FXSpriteParticles* sprite = Sprite({{"VelocityDamper", "1"}, {"FinalTime", "1"}});
    Add(sprite, {0, 0, 0}, {1, 0, 0}, {0, 0, 20});
    fxtest::ExpectNear(sprite->m_pinfo[0].velocity, {1, 0, 20}, 0, "start");
    for (int i = 0; i < 9; ++i) {
        Tick(0.1f);
        sprite->Animate(0.1f);
    }
    fxtest::ExpectNear(sprite->m_pinfo[0].velocity, {1, 0, 2}, 1e-4f, "near the end");
}

// Each slot has a light. m_post 0 marks it listed and -1 unlisted, so slots 0 to 2 are listed and
// slot 3 is not. The radius is LightScale 2 * SizePeak 4 * scale 0.5 * 6 = 24, and the range
// follows the particle's current size.
TEST_F(ParticleGroupTest, SpriteLightsAreListedExactlyWhileTheirSlotIsLive)
{
    FXSpriteParticles* g = Sprite({{"LightScale", "2"}, {"LightColor", "1 0.5 0"}, {"FinalTime", "1"},
                                   {"SizeInitial", "1"}, {"SizePeak", "4"}});
    for (int i = 0; i < 3; ++i)
        Add(g, {float(i), 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f, i == 1 ? 0.95f : 0.0f);
    ASSERT_NE(g->Light(0), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g->Light(i)->m_post, 0) << i;
    EXPECT_EQ(g->Light(3)->m_post, -1);
    EXPECT_FLOAT_EQ(g->Light(0)->m_radius, 2.0f * 4.0f * 0.5f * 6.0f);
    EXPECT_FLOAT_EQ(g->Light(0)->m_colour[1], 0.5f);
    EXPECT_FLOAT_EQ(g->Light(0)->m_colour[2], 0.0f);
    EXPECT_FLOAT_EQ(g->Light(0)->m_range, g->Size(0) * 2.0f * 6.0f);

    // Particle 1 (age 0.95) dies in the 0.1 s step. Its light is unlisted and moves to slot 2, and
    // slot 1 takes the last particle, at x = 2, with a listed light.
    NQLight* dying = g->Light(1);
    Tick(0.1f);
    g->Animate(0.1f);
    ASSERT_EQ(g->ParticleCount(), 2);
    EXPECT_EQ(dying->m_post, -1);
    EXPECT_EQ(g->Light(2), dying);  // the free light went to the end
    EXPECT_EQ(g->Light(1)->m_post, 0);
    EXPECT_FLOAT_EQ(g->Light(1)->m_position.x, 2.0f);

    g->ClearParticles();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g->Light(i)->m_post, -1) << i;
}

// From the envelope, the life takes the envelope's length (2 s) as its final time and the largest
// key (4) as its initial size. Sizes are the channel value times the particle's scale: 1 * 0.5 at
// age 0 and 2.5 * 0.5 = 1.25 at 1 s.
TEST_F(ParticleGroupTest, EnvelopesAreReadOnlyFromRelativeNamesBelowTheData)
{
    // One channel, keys 1 at 0 s and 4 at 2 s, linear.
    const std::string envelope = "DREN\n1\n2\n0\n4\n0\n1\n0 1 0 0 0\n4\n2 1 0 0 0\nend 0\n";
    // The envelope is served as an in-memory archive file and removed at the end, so later tests
    // do not see it.
    rlAddMemoryFile("env/size.env", envelope.data(), envelope.size());
    RecordingLog log;
    SetGameLog(&log);
    auto* g = static_cast<FXSpriteParticles*>(
        manager->GetParticleGroup(Object(FXPGroupSprite, "env", {{"Envelope", "env/size.env"}})));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->m_envelope, nullptr);
    EXPECT_FLOAT_EQ(g->m_life.finalTime, 2.0f);
    EXPECT_FLOAT_EQ(g->m_life.sizeInitial, 4.0f);
    Add(g, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5f);
    EXPECT_FLOAT_EQ(g->Size(0), 0.5f);  // channel 0 at age 0 times the size factor
    Tick(1.0f);
    g->Animate(1.0f);
    EXPECT_FLOAT_EQ(g->Size(0), 1.25f);
    // Absolute names and names that climb above the data with ".." still build a group, but
    // without an envelope, and each is logged as refused.
    for (const char* name : {"/etc/passwd", "../env/size.env", "env/../../x.env"}) {
        auto* outside = static_cast<FXSpriteParticles*>(
            manager->GetParticleGroup(Object(FXPGroupSprite, name, {{"Envelope", name}})));
        ASSERT_NE(outside, nullptr) << name;
        EXPECT_EQ(outside->m_envelope, nullptr) << name;
        EXPECT_TRUE(log.Contains(std::string("Envelope '") + name + "' refused")) << name;
    }
    SetGameLog(nullptr);
    rlRemoveMemoryFile("env/size.env");
}

TEST_F(ParticleGroupTest, RefusedDefinitionsBuildNoGroup)
{
    // A mesh-object group picks its mesh modulo the list's item count.
    EXPECT_EQ(manager->GetParticleGroup(Object(FXPGroupMeshObject, "bad", {{"ObjectList", "nowhere"}})), nullptr);
    // A refused definition also leaves the manager with no group at all.
    EXPECT_EQ(manager->GroupCount(), 0u);
}

// With a final time of zero or below, every kind drops its particle at the first step after the
// add, even a 0.01 s one. For sprites the test also expects a finite size and zero damping when
// the particle is added.
TEST_F(ParticleGroupTest, WithoutAFinalTimeAboveZeroParticlesEndAtTheirFirstStep)
{
    Object(FXEmitterExplosion, "puff", {{"PPS", "0"}});
    struct Case {
        int kind;
        fxtest::Params params;
    };
    const Case cases[] = {
        {FXPGroupSprite, {{"FinalTime", "0"}, {"VelocityDamper", "1"}}},
        {FXPGroupSprite, {{"FinalTime", "0"}, {"ScaleType", "3"}, {"SizePeak", "2"}}},
        {FXPGroupSprite, {{"FinalTime", "-1"}, {"ScaleType", "4"}}},
        {FXPGroupSprite, {{"PeakTime", "-1"}}},  // final time -1 + 1
        {FXPGroupTexturedLine, {{"FinalTime", "0"}, {"VelocityDamper", "1"}}},
        {FXPGroupEmitter, {{"FinalTime", "0"}, {"EmitterName", "puff"}, {"VelocityDamper", "1"}}},
    };
    // Each case has its own name, so "brief1" later finds the group of the second case, the
    // exponential one.
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "brief" + std::to_string(n++);
        SCOPED_TRACE(name);
        FXParticleGroup* g = manager->GetParticleGroup(Object(c.kind, name.c_str(), c.params));
        ASSERT_NE(g, nullptr);
        Add(g, {0, 0, 0}, {1, 2, 3}, {4, 5, 6}, 1, 0.25f);
        ASSERT_EQ(g->ParticleCount(), 1);
        if (c.kind == FXPGroupSprite) {
            auto* sprite = static_cast<FXSpriteParticles*>(g);
            EXPECT_TRUE(std::isfinite(sprite->Size(0))) << sprite->Size(0);
            fxtest::ExpectNear(sprite->m_pinfo[0].damping, {0, 0, 0}, 0);
        }
        Tick(0.01f);
        g->Animate(0.01f);
        EXPECT_EQ(g->ParticleCount(), 0);
    }
    // At age 0 the exponential curve is at the peak size.
    FXSpriteParticles* peak = static_cast<FXSpriteParticles*>(manager->FindParticleGroup("brief1"));
    Add(peak, {0, 0, 0});
    EXPECT_FLOAT_EQ(peak->Size(0), 2.0f);
}

// At 8 particles per second, each 0.125 s step emits one spark until the 0.375 s duration runs
// out: three sparks. The carrier ends on the fourth frame, and the 100-frame cap only stops a run
// that never ends.
TEST_F(ParticleGroupTest, EmitterParticlesCarryEmittersThatFeedTheirOwnGroups)
{
    Object(FXPGroupSprite, "sparks", {{"FinalTime", "10"}});
    Object(FXEmitterExplosion, "spray", {{"PGroup", "sparks"}, {"PPS", "8"}, {"Duration", "0.375"}});
    auto* carriers = static_cast<FXEmitterParticles*>(
        manager->GetParticleGroup(Object(FXPGroupEmitter, "carriers", {{"EmitterName", "spray"}, {"FinalTime", "5"}})));
    ASSERT_NE(carriers, nullptr);
    Add(carriers, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(carriers->ParticleCount(), 1);
    FXParticleGroup* sparks = manager->FindParticleGroup("sparks");  // built with the first emitter
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->ParticleCount(), 0);  // the first update is of 0 s
    int frames = 0;
    while (carriers->ParticleCount() > 0 && frames < 100) {
        Tick(0.125f);
        carriers->Animate(0.125f);
        ++frames;
    }
    EXPECT_EQ(sparks->ParticleCount(), 3);
    EXPECT_EQ(frames, 4);  // three emitting steps, then the emitter finishes
}

// The carriers pick from the list: "nothing" names no emitter, so those adds give no carrier.
// About half of the 40 adds remain. Each remaining carrier's puff gives two sparks, so the sparks
// are twice the carriers.
TEST_F(ParticleGroupTest, EmitterParticlesPickFromAListAndSkipUnknownNames)
{
    Object(FXPGroupSprite, "sparks", {{"FinalTime", "10"}});
    Object(FXEmitterExplosion, "puff", {{"PGroup", "sparks"}, {"PPS", "2"}});
    List("choices", {{"nothing"}, {"puff"}});
    auto* carriers = static_cast<FXEmitterParticles*>(
        manager->GetParticleGroup(Object(FXPGroupEmitter, "carriers", {{"EmitterName", "choices"}})));
    for (int i = 0; i < 40; ++i)
        Add(carriers, {0, 0, 0});
    EXPECT_GT(carriers->ParticleCount(), 5);
    EXPECT_LT(carriers->ParticleCount(), 35);
    EXPECT_EQ(manager->FindParticleGroup("sparks")->ParticleCount(), 2 * carriers->ParticleCount());
}

// The emitter "loop" feeds the group that carries it. The nesting guard ends the chain of adds,
// which leaves exactly kMaxNesting particles.
TEST_F(ParticleGroupTest, AnEmitterGroupThatFeedsItselfStopsAtTheNestingLimit)
{
    Object(FXEmitterExplosion, "loop", {{"PGroup", "self"}, {"PPS", "1"}});
    auto* self = manager->GetParticleGroup(Object(FXPGroupEmitter, "self", {{"EmitterName", "loop"}}));
    ASSERT_NE(self, nullptr);
    Add(self, {0, 0, 0});
    EXPECT_EQ(self->ParticleCount(), FXNestingGuard::kMaxNesting);
}

// An empty list builds no group. With one item whose mesh is unknown, the particle lives on
// without an object and, with no final time given, is gone between 0.5 s and 1.1 s.
TEST_F(ParticleGroupTest, MeshObjectParticlesNeedANonEmptyList)
{
    List("rocks", {});
    EXPECT_EQ(manager->GetParticleGroup(Object(FXPGroupMeshObject, "debris", {{"ObjectList", "rocks"}})), nullptr);
    List("rocks", {{"rock.gaf", "rock"}});
    auto* g = manager->GetParticleGroup(Object(FXPGroupMeshObject, "debris2", {{"ObjectList", "rocks"}}));
    ASSERT_NE(g, nullptr);
    // No mesh of that name exists: the particle lives without an object.
    Add(g, {1, 2, 3}, {1, 0, 0});
    ASSERT_EQ(g->ParticleCount(), 1);
    Tick(0.5f);
    g->Animate(0.5f);
    EXPECT_EQ(g->ParticleCount(), 1);
    Tick(0.6f);
    g->Animate(0.6f);
    EXPECT_EQ(g->ParticleCount(), 0);
}

// With the mesh registered, the particle's object is listed and marked scaled. Its scale goes from
// 0 at the add to 2 after 0.5 s, and it moves 1 * 0.5 along x. Its spin is at most
// MaxAngularVelocity per axis and turns it. ClearMeshes leaves the mesh manager empty for later
// tests.
TEST_F(ParticleGroupTest, MeshObjectParticlesPlaceTurnAndScaleTheirObjects)
{
    AddNamedMesh(new NQMesh, "rock");
    List("rocks", {{"rock.gaf", "rock"}});
    auto* g = static_cast<FXMeshObjectParticles*>(manager->GetParticleGroup(Object(
        FXPGroupMeshObject, "debris",
        {{"ObjectList", "rocks"}, {"MaxAngularVelocity", "2"}, {"SizeInitial", "2"}, {"FinalTime", "1"}})));
    ASSERT_NE(g, nullptr);
    Add(g, {1, 2, 3}, {1, 0, 0});
    ASSERT_EQ(g->ParticleCount(), 1);
    NQMeshObject* object = g->m_records[0].object;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_post, 0);
    EXPECT_TRUE(object->m_flags & NQ3D_SCALED);
    fxtest::ExpectNear(object->m_scale, {0, 0, 0}, 0);
    fxtest::ExpectNear(object->m_position, {1, 2, 3}, 0);
    const GVector& w = g->m_records[0].angularVelocity;
    EXPECT_LE(std::max({std::fabs(w.x), std::fabs(w.y), std::fabs(w.z)}), 2.0f);
    Quaternion before = object->m_orientation;
    Tick(0.5f);
    g->Animate(0.5f);
    fxtest::ExpectNear(object->m_position, {1.5f, 2, 3}, 1e-5f);
    fxtest::ExpectNear(object->m_scale, {2, 2, 2}, 1e-5f);
    EXPECT_NE(object->m_orientation.x, before.x);
    Tick(0.6f);
    g->Animate(0.6f);
    EXPECT_EQ(g->ParticleCount(), 0);
    Add(g, {0, 0, 0});
    g->ClearParticles();
    EXPECT_EQ(g->ParticleCount(), 0);
    ClearMeshes();
}

} // namespace
