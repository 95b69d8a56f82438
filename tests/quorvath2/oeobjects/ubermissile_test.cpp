// UberMissile: parameters, the steering rules (seeker cone, lead aim, spin
// limit, launch velocity), the proximity fuse and the state with its
// target.
#include "quorvath2/oeobjects/ubermissile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nq/encode/encbuf.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;

// The fixture defines a guided missile with MaxSpeed 100, proximity 20 and TimeOut 9, and a cube
// ship type to aim at; every missile from Guided() is marked started.
class GuidedTest : public Fixture {
protected:
    GuidedTest()
    {
        guidedType = world.Define("guided", With(kCube, {{"MaxSpeed", "100"}, {"proximity", "20"}, {"TimeOut", "9"}}),
                                  "UberMissileClass", "Weapon");
        shipType = world.Define("hull", kCube, "TargetShipClass", "Ship");
    }
    UberMissile* Guided(uint32_t type, GVector at = {0, 0, 0}, GVector velocity = {0, 0, 0}, uint16_t node = 1)
    {
        UberMissile* m = Make<UberMissile>(type, ++ids, node, at, velocity);
        m->m_started = true;
        return m;
    }
    uint32_t guidedType = 0, shipType = 0;
    // Pre-incremented in Guided(), so the first missile gets id 11 and later ones 12, 13 and so
    // on.
    uint16_t ids = 10;
};

TEST_F(GuidedTest, Parameters)
{
    UberMissile* m = Guided(guidedType);
    EXPECT_EQ(m->collision_class, kKindUberMissile);
    EXPECT_FLOAT_EQ(m->m_spinlimit, 0.75f);
    EXPECT_FLOAT_EQ(m->m_seekercos, -1.0f);
    // The proximity of 20 is kept squared (400) for the fuse, while the collision radius stays at
    // 20.
    EXPECT_FLOAT_EQ(m->m_proximity, 400.0f);
    EXPECT_FLOAT_EQ(m->shape.radius, 20.0f);
    EXPECT_EQ(m->proximity, 1);
    EXPECT_EQ(m->speed_limited, 0);
    EXPECT_FLOAT_EQ(m->max_speed, 100.0f);
    // A second definition covers the other branches: SpinConst 10 gives a spin limit of 3, a
    // negative proximity is kept as -3 without squaring, LockoutDistance 5 is stored squared as
    // 25, and without MaxSpeed the speed is 50.
    uint32_t other = world.Define("other", {{"SpinConst", "10"}, {"RadarFOV", "wide"}, {"proximity", "-3"},
                                            {"LockoutDistance", "5"}}, "UberMissileClass", "Weapon");
    UberMissile* o = Guided(other);
    EXPECT_FLOAT_EQ(o->m_spinlimit, 3.0f);
    EXPECT_FLOAT_EQ(o->m_seekercos, 1.0f);  // never turns
    EXPECT_FLOAT_EQ(o->m_proximity, -3.0f);
    EXPECT_FLOAT_EQ(o->m_lockout, 25.0f);
    EXPECT_FLOAT_EQ(o->max_speed, 50.0f);
}

// Each step blends the spin as 0.7 of the old value plus 0.3 of the command, and the command is
// capped at 0.75. From rest the first step gives 0.3 × 0.75 = 0.225, and the second gives 0.7 ×
// 0.225 + 0.3 × 0.75 = 0.3825, which is 1.7 × 0.225.
TEST_F(GuidedTest, SteeringRules)
{
    struct Case {
        const char* what;
        GVector target;
        bool homing;
        GVector angvelocity;  // after one step from rest
    } cases[] = {
        {"dead ahead", {0, 0, 50}, true, {0, 0, 0}},
        {"dead astern: spin about x", {0, 0, -50}, true, {0.3f * 0.75f, 0, 0}},
        {"no homing", {30, 0, 0}, false, {0, 0, 0}},
        // Behind and to the side: line of sight, (u x f) * 3 limited to 0.75.
        {"behind, to the side", {-50, 0, -50}, true, {0, 0.3f * 0.75f, 0}},
    };
    // A second step, the heading unchanged, keeps 0.7 of the first step's
    // spin and adds 0.3 of the same command again.
    const float kSecond = 0.7f + 1.0f;
    for (const Case& c : cases) {
        // Each case gets a fresh missile and target, so no spin carries over from the case before.
        UberMissile* m = Guided(guidedType);
        Target* t = Make<Target>(shipType, 90, 2, c.target);
        t->AddToWorld(0);
        m->m_target.Set(t);
        m->m_homing = c.homing;
        m->Guide();
        EXPECT_NEAR(m->angvelocity.x, c.angvelocity.x, 1e-5) << c.what;
        EXPECT_NEAR(m->angvelocity.y, c.angvelocity.y, 1e-5) << c.what;
        EXPECT_NEAR(m->angvelocity.z, c.angvelocity.z, 1e-5) << c.what;
        // Whatever the turn, the first step brings the missile from rest to its MaxSpeed of 100
        // along its +z heading.
        EXPECT_NEAR(m->velocity.z, 100.0f, 1e-4) << c.what;
        m->Guide();
        EXPECT_NEAR(m->angvelocity.x, kSecond * c.angvelocity.x, 1e-5) << c.what << ", second step";
        EXPECT_NEAR(m->angvelocity.y, kSecond * c.angvelocity.y, 1e-5) << c.what << ", second step";
        EXPECT_NEAR(m->angvelocity.z, kSecond * c.angvelocity.z, 1e-5) << c.what << ", second step";
    }
}

TEST_F(GuidedTest, LeadsACrossingTargetInsideTheCone)
{
    UberMissile* m = Guided(guidedType);
    // The target crosses the nose at 30 along -x, 40 to the side and 100 ahead.
    Target* t = Make<Target>(shipType, 90, 2, {40, 0, 100}, {-30, 0, 0});
    t->AddToWorld(0);
    m->m_target.Set(t);
    m->m_homing = true;
    GVector aim = {0, 0, 0};
    // A positive result means an intercept exists at the missile's speed of 100; aim receives its
    // unit direction.
    ASSERT_GT(SolveInterceptDirection(t->position, t->velocity, &aim, 100.0f, 0.0f), 0.0f);
    EXPECT_LT(aim.x, 40.0f / Length(t->position));  // leads ahead of the line of sight
    m->Guide();
    // The command is the aim direction crossed with the forward axis, times the gain of 3, and the
    // first step from rest applies 0.3 of it.
    GVector turn = Cross(aim, GVector{0, 0, 1}) * 3.0f;
    EXPECT_NEAR(m->angvelocity.y, 0.3f * turn.y, 1e-5);
    EXPECT_LT(Length(m->angvelocity), 0.3f * 0.75f + 1e-6f);
}

TEST_F(GuidedTest, LaunchVelocityStaysWithoutATargetAndFadesWithOne)
{
    UberMissile* free = Make<UberMissile>(guidedType, 11, 1, {0, 0, 0}, {0, 10, 0});
    EXPECT_NEAR(free->m_basevelocity.y, 10.0f, 0.1f);
    free->AddToWorld(0);
    // With no target, the base velocity is kept on every tick.
    world.env.Ticks(40);
    EXPECT_NEAR(free->velocity.y, free->m_basevelocity.y, 1e-4);
    UberMissile* homing = Make<UberMissile>(guidedType, 12, 1, {0, 0, 0}, {0, 10, 0});
    homing->AddToWorld(0);
    Target* t = Make<Target>(shipType, 90, 2, {0, 0, 500});
    t->AddToWorld(0);
    // Code 23 hands the missile its target; code 25 below reads it back.
    homing->Do(23, t);
    // The comment's 1.28 s for 40 ticks makes one tick 32 ms; by then the launch velocity has
    // faded to nothing.
    world.env.Ticks(40);  // 1.28 s
    EXPECT_EQ(homing->m_basefactor, 0.0f);
    Object* out = nullptr;
    homing->Do(25, &out);
    EXPECT_EQ(out, t);
}

TEST_F(GuidedTest, FuseFiresWhenTheTargetStopsClosing)
{
    UberMissile* m = Guided(guidedType);
    m->AddToWorld(0);
    Target* own = Make<Target>(shipType, 91, 1);
    Target* launcherShip = Make<Target>(shipType, 92, 3);
    Target* enemy = Make<Target>(shipType, 93, 2, {0, 0, 0}, {5, 0, 0});
    m->m_launchernode = 3;
    // A ship on the missile's own node and one on its launcher node (3) are both ignored by the
    // fuse.
    m->OnProximity(own, 10.0f);
    m->OnProximity(launcherShip, 10.0f);
    EXPECT_FALSE(m->m_target);
    // Distances reach OnProximity squared, so 500 is outside the fuse's 400 and 300 is inside.
    m->OnProximity(enemy, 500.0f);  // outside the fuse
    EXPECT_FALSE(m->m_target);
    m->OnProximity(enemy, 300.0f);
    // A closing reading (300, then 100) adopts the ship as target. A later reading above the last
    // one means the ship is receding.
    m->OnProximity(enemy, 100.0f);
    EXPECT_TRUE(m->m_target.Is(enemy));
    EXPECT_FALSE(m->m_homing);  // the fuse does not switch homing on
    // Inside the lock-out around the launcher nothing happens.
    m->m_launcher.Set(launcherShip);
    m->m_lockout = 100.0f;
    // With the launcher set and a lock-out of 100, the receding reading at 150 is ignored. With a
    // lock-out of 0, the same reading fires the fuse.
    m->OnProximity(enemy, 150.0f);
    EXPECT_TRUE(m->IsValid());
    m->m_lockout = 0.0f;
    m->OnProximity(enemy, 150.0f);
    EXPECT_FALSE(m->IsValid());
    EXPECT_EQ(m->m_dead, 1);
    // At detonation the missile takes the target's velocity of 5 along x.
    EXPECT_FLOAT_EQ(m->velocity.x, 5.0f);
    m->m_launcher.Clear();
}

TEST_F(GuidedTest, StateCarriesTheTargetAndAShortStateIsRead)
{
    Target* t = Make<Target>(shipType, 90, 2, {0, 0, 100});
    t->AddToWorld(0);
    UberMissile* sent = Guided(guidedType, {1, 2, 3}, {0, 0, 40});
    // Giving a target through code 23 also turns homing on, as the copy's m_homing shows.
    sent->Do(23, t);
    sent->m_launchernode = 4;
    BufferedEncodeBuffer buffer(256);
    buffer.BeginWrite();
    sent->EncodeState(&buffer);
    buffer.EndWrite();
    // Encoding the state clears the started flag.
    EXPECT_FALSE(sent->m_started);
    // The low 16 bits of the key are the id, so the copy shares the sent missile's id.
    UberMissile* copy = Make<UberMissile>(guidedType, sent->key & 0xffff, 1);
    buffer.BeginRead();
    copy->DecodeState(&buffer);
    EXPECT_TRUE(copy->m_target.Is(t));
    EXPECT_TRUE(copy->m_homing);
    EXPECT_EQ(copy->m_launchernode, 4u);
    EXPECT_FLOAT_EQ(copy->position.x, 1.0f);
    EXPECT_EQ(copy->velocity.z, sent->velocity.z);

    // This short state has time, position, velocity and a target key, but no orientation or spin.
    // The target key names node 9, id 9, which is not an object here, so the target is cleared.
    // The launcher node is absent from this state, so it keeps its earlier value of 4.
    BufferedEncodeBuffer six(256);
    six.BeginWrite();
    six.PutUInt32(world.env.engine.engine_time, kEventCtxTime);
    six.PutVector3f(kEventCtxPosition, 5, 0, 0);
    six.PutVectorQ3f(kEventCtxVelocity, kEventCtxVelocityDir, 8, 8, 0, 0, 10);
    six.PutUnitVectorQ(kEventCtxVelocityDir, 8, 0, 0, 1);
    six.PutUInt16(9, kEventCtxNode);  // unknown here
    six.PutUInt16(9, kEventCtxObjectId);
    six.EndWrite();
    six.BeginRead();
    copy->DecodeState(&six);
    EXPECT_FALSE(copy->m_target);
    EXPECT_EQ(copy->m_launchernode, 4u);
    EXPECT_FLOAT_EQ(copy->position.x, 5.0f);
}

}  // namespace
