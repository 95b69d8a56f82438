// StdExplosion: parameters, the damage of command 9 (falloff, axis shares,
// self-damage), the area effect by who is local, the push, the countdown and
// removal, the visual and the start sound.
#include "quorvath2/oeobjects/stdexplosion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nq/supervisor/nqobject.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;

class ExplosionTest : public Fixture {
protected:
    StdExplosion* Blast(const Keys& keys, uint16_t node = ObjTestEngine::kOwnNode, GVector at = {0, 0, 0})
    {
        // Explosions are defined from keys alone, with no mesh. Each call gets a fresh name and an
        // id from 101 up.
        uint32_t type = world.Define(("blast" + std::to_string(++defined)).c_str(), keys, "StdExplosionClass");
        return Make<StdExplosion>(type, static_cast<uint16_t>(100 + defined), node, at);
    }
    Target* TargetOf(const char* className, uint16_t node, GVector at, const Keys& keys = {})
    {
        // Every target gets the "Ship" category. The class name alone picks its behaviour.
        uint32_t type = world.Define(("target" + std::to_string(++defined)).c_str(), keys, className, "Ship");
        return Make<Target>(type, static_cast<uint16_t>(200 + defined), node, at);
    }
    int defined = 0;
};

TEST_F(ExplosionTest, ParametersSizeAndCountdown)
{
    StdExplosion* plain = Blast({});
    EXPECT_EQ(plain->m_radius, 1.0f);
    EXPECT_EQ(plain->m_damagetype, 1);
    // The defaults are radius 1 and damage type 1. Because nothing is dealt, there is no
    // countdown, no proximity test and no shape, and the object is not dynamic.
    EXPECT_EQ(plain->m_countdown, 0);  // neither damage nor force: visual only
    EXPECT_EQ(plain->proximity, 0);
    EXPECT_EQ(plain->shape.kind, kShapeNone);
    EXPECT_EQ(plain->dynamic, 0);
    EXPECT_EQ(plain->collision_class, kKindExplosion);

    StdExplosion* blast = Blast({{"areaeffectradius", "20"}, {"Damage", "50"}, {"SelfDamagePercent", "10"},
                                 {"DamageType", "2"}, {"BatteryDrain", "3"}});
    // With damage, the countdown starts at 2 and proximity is on. The shape takes the area radius,
    // 20, and its square, 400.
    EXPECT_EQ(blast->m_countdown, 2);
    EXPECT_EQ(blast->proximity, 1);
    EXPECT_FLOAT_EQ(blast->shape.radius, 20.0f);
    EXPECT_FLOAT_EQ(blast->shape.radiusSquared, 400.0f);
    // "SelfDamagePercent" 10 is stored as the fraction 0.1.
    EXPECT_FLOAT_EQ(blast->m_selfdamage, 0.1f);

    StdExplosion* tiny = Blast({{"areaeffectradius", "0.1"}, {"Force", "1"}});
    EXPECT_FLOAT_EQ(tiny->m_radiussq, 0.1f);
    // Force alone, without damage, also starts the countdown at 2.
    EXPECT_EQ(tiny->m_countdown, 2);
}

TEST_F(ExplosionTest, DamageFallsOffAndSplitsOverTheTargetsAxes)
{
    StdExplosion* blast = Blast({{"areaeffectradius", "10"}, {"Damage", "80"}, {"DamageType", "2"},
                                 {"BatteryDrain", "3"}});
    struct Case {
        const char* what;
        GVector at;
        GVector expected;
    } cases[] = {
        {"at the centre", {0, 0, 0}, {0, 0, 80}},
        {"along x, half way", {5, 0, 0}, {60, 0, 0}},  // k = 1 - 25/100
        {"along -y", {0, -5, 0}, {0, 60, 0}},
        {"diagonal", {3, 4, 0}, {0.36f * 60, 0.64f * 60, 0}},
        {"at the edge", {0, 0, 10}, {0, 0, 0}},
        {"beyond", {0, 0, 30}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Target* t = TargetOf("TargetRockClass", ObjTestEngine::kOtherNode, c.at);
        // The vector is prefilled with 9s, so every component is shown to be overwritten,
        // including the zero ones.
        DamageRecord record = {t, {9, 9, 9}, 0, 0, 0};
        ASSERT_EQ(blast->Do(9, &record), 1) << c.what;
        EXPECT_NEAR(record.vector[0], c.expected.x, 1e-3) << c.what;
        EXPECT_NEAR(record.vector[1], c.expected.y, 1e-3) << c.what;
        EXPECT_NEAR(record.vector[2], c.expected.z, 1e-3) << c.what;
        EXPECT_EQ(record.sign, 1);
        EXPECT_EQ(record.damageType, 2);
        EXPECT_EQ(record.batteryDrain, 3.0f);
    }
    DamageRecord none = {nullptr, {0, 0, 0}, 0, 0, 0};
    // Without a target, command 9 returns 0.
    EXPECT_EQ(blast->Do(9, &none), 0);
}

TEST_F(ExplosionTest, OwnObjectsTakeTheSelfDamageShareOfTheirHitPoints)
{
    StdExplosion* blast = Blast({{"areaeffectradius", "10"}, {"Damage", "500"}, {"SelfDamagePercent", "10"}});
    Target* own = TargetOf("TargetShipClass", ObjTestEngine::kOwnNode, {0, 0, 0});
    own->maxHitPoints = 1000;
    DamageRecord record = {own, {0, 0, 0}, 0, 0, 0};
    blast->Do(9, &record);
    // A ship on the own node that reports 1000 hit points takes 10% of them (100), not the 500
    // "Damage".
    EXPECT_FLOAT_EQ(record.vector[2], 100.0f);
    // A target of another node, or one that does not answer, takes "Damage".
    Target* other = TargetOf("TargetShipClass", ObjTestEngine::kOtherNode, {0, 0, 0});
    other->maxHitPoints = 1000;
    Target* silent = TargetOf("TargetShipClass", ObjTestEngine::kOwnNode, {0, 0, 0});
    for (Target* t : {other, silent}) {
        record = {t, {0, 0, 0}, 0, 0, 0};
        blast->Do(9, &record);
        EXPECT_FLOAT_EQ(record.vector[2], 500.0f);
    }
    // No radius is given, so the default 1 applies. The target at the origin gets k = 1, the full
    // -40, and sign -1.
    StdExplosion* heal = Blast({{"Damage", "-40"}});
    record = {other, {0, 0, 0}, 0, 0, 0};
    heal->Do(9, &record);
    EXPECT_EQ(record.sign, -1);
    EXPECT_FLOAT_EQ(record.vector[2], -40.0f);
}

TEST_F(ExplosionTest, AreaEffectByWhoIsLocal)
{
    struct Case {
        const char* what;
        uint16_t blastNode;
        const char* targetClass;
        uint16_t targetNode;
        int teammates;
        int friendlyFire;
        size_t hitEvents;
        size_t damageCommands;
    } cases[] = {
        {"local blast, remote ship", 1, "TargetShipClass", 2, 0, 0, 1, 0},
        {"local blast, remote teammate", 1, "TargetShipClass", 2, 1, 0, 0, 0},
        {"local blast, remote teammate, friendly fire", 1, "TargetShipClass", 2, 1, 1, 1, 0},
        {"local blast, own ship", 1, "TargetShipClass", 1, 1, 0, 1, 0},
        {"local blast, own rock", 1, "TargetRockClass", 1, 0, 0, 0, 1},
        {"local blast, remote rock", 1, "TargetRockClass", 2, 0, 0, 0, 0},
        {"remote blast, own mine", 2, "TargetMineClass", 1, 0, 0, 0, 1},
        {"remote blast, own ship", 2, "TargetShipClass", 1, 0, 0, 0, 0},
        {"remote blast, own rock", 2, "TargetRockClass", 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        sender.events.clear();
        Teammates() = c.teammates;
        GetClientLayerVariables().sFriendlyFire = c.friendlyFire;
        StdExplosion* blast = Blast({{"areaeffectradius", "10"}, {"Damage", "50"}}, c.blastNode);
        Target* t = TargetOf(c.targetClass, c.targetNode, {3, 0, 0});
        blast->m_countdown = 2;
        // 9 is the squared distance to the target at x = 3. While the countdown is 2, proximity
        // does nothing.
        blast->OnProximity(t, 9.0f);  // not yet
        blast->m_countdown = 1;
        blast->OnProximity(t, 9.0f);
        EXPECT_EQ(sender.WithCode(23).size(), c.hitEvents) << c.what;
        EXPECT_EQ(t->hits.size(), c.damageCommands) << c.what;
        if (!t->hits.empty()) {
            EXPECT_EQ(t->hits[0].object, blast);
            EXPECT_EQ(t->hits[0].vector[2], 1.0f);
        }
    }
}

TEST_F(ExplosionTest, HitEventFieldsAndThePush)
{
    // This time is written into the hit event, read below.
    world.env.engine.engine_time = 123456;
    StdExplosion* blast = Blast({{"areaeffectradius", "10"}, {"Damage", "50"}, {"Force", "100"}}, 1, {0, 0, 0});
    Target* ship = TargetOf("TargetShipClass", 2, {4, 0, 0});
    blast->m_countdown = 1;
    blast->OnProximity(ship, 16.0f);
    auto events = sender.WithCode(23);
    ASSERT_EQ(events.size(), 1u);
    // The event goes to the server with flag 1. Its fields hold the time, the ship's node (2), the
    // ship's id and then the blast's id.
    EXPECT_EQ(events[0].target, kEventTargetServer);
    EXPECT_EQ(events[0].flag, 1);
    EncodeBuffer& b = *events[0].buffer;
    b.GetUInt8(kEventCtxCode);
    EXPECT_EQ(b.GetUInt32(kEventCtxTime), 123456u);
    EXPECT_EQ(b.GetUInt16(kEventCtxNode), 2);
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(ship->key));
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(blast->key));

    // A local cube with its collision tree is pushed away from the centre,
    // by the distance to its surface (3 of radius 10: 1 - 9/100).
    Target* rock = TargetOf("TargetRockClass", 1, {4, 0, 0}, kCube);
    // Only a target defined with the cube mesh has the collision tree that the push needs.
    ASSERT_EQ(rock->shape.kind, kShapeMesh);
    blast->OnProximity(rock, 16.0f);
    EXPECT_NEAR(rock->force.x, 91.0f, 0.5f);
    EXPECT_NEAR(rock->force.y, 0.0f, 1e-3);
    // The local rock is also sent one damage command alongside the push.
    ASSERT_EQ(rock->hits.size(), 1u);
}

TEST_F(ExplosionTest, LifeEndsWithTheCountdownAndTheVisual)
{
    StdExplosion* blast = Blast({{"Damage", "50"}});
    blast->AddToWorld(0);
    world.env.Tick();
    // The first tick only counts down from 2 to 1. The second tick removes the blast.
    EXPECT_EQ(blast->m_countdown, 1);
    EXPECT_TRUE(blast->IsValid());
    world.env.Tick();
    EXPECT_FALSE(blast->IsValid());

    StdExplosion* stays = Blast({{"Damage", "50"}});
    stays->AddToWorld(0);
    // After command 1 the blast is still valid five ticks later, so it no longer expires on its
    // own.
    stays->Do(1, nullptr);
    world.env.Ticks(5);
    EXPECT_TRUE(stays->IsValid());

    // A remote copy removes itself unless it was announced.
    StdExplosion* remote = Blast({}, ObjTestEngine::kOtherNode);
    remote->AddToWorld(0);
    world.env.Tick();
    EXPECT_FALSE(remote->IsValid());
    StdExplosion* announced = Blast({}, ObjTestEngine::kOtherNode);
    // An argument of 1 to `AddToWorld` marks the copy as announced, and it survives three ticks.
    announced->AddToWorld(1);
    world.env.Ticks(3);
    EXPECT_TRUE(announced->IsValid());
}

class Visual : public NQ3DObject {
public:
    NQObject* Clone() override { return new Visual(*this); }
};
NQ3DObject* MakeVisual(const char*, float scale, float offset)
{
    // The hook checks the scale and offset passed for a visual made with no size keys: 1 and 0.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(offset, 0.0f);
    return new Visual();
}

TEST_F(ExplosionTest, VisualAndSoundStartAtTheBlast)
{
    StdObjectHooks hooks = {};
    hooks.createEffect = MakeVisual;
    SetStdObjectHooks(&hooks);
    StdExplosion* blast = Blast({{"ExplosionVisualType", "fireball"}, {"SoundBegin", "boom"}}, 1, {1, 2, 3});
    blast->AddToWorld(0);
    ASSERT_NE(blast->m_visual, nullptr);
    // `m_post` is set while the visual is placed in the world and goes back to -1 on removal. The
    // visual is placed at the blast's position (1, 2, 3).
    EXPECT_NE(blast->m_visual->m_post, -1);
    EXPECT_FLOAT_EQ(blast->m_visual->m_position.y, 2.0f);
    ASSERT_EQ(stdtest::StartedSounds().size(), 1u);
    EXPECT_EQ(stdtest::StartedSounds()[0].name, "boom");
    EXPECT_FLOAT_EQ(stdtest::StartedSounds()[0].position.z, 3.0f);
    blast->RemoveFromWorld();
    EXPECT_EQ(blast->m_visual->m_post, -1);
    // Command 81 forgets both names.
    StdExplosion* quiet = Blast({{"ExplosionVisualType", "fireball"}, {"SoundBegin", "boom"}});
    quiet->Do(81, nullptr);
    quiet->AddToWorld(0);
    EXPECT_EQ(quiet->m_visual, nullptr);
    // The count is still the one sound from the first blast, so the quiet blast started nothing.
    EXPECT_EQ(stdtest::StartedSounds().size(), 1u);
    SetStdObjectHooks(nullptr);
}

TEST_F(ExplosionTest, OwnerAndSourceCommands)
{
    StdExplosion* blast = Blast({});
    int32_t owner = 77;
    // Command 107 sets the owner and command 108 reads it back.
    EXPECT_EQ(blast->Do(107, &owner), 1);
    owner = 0;
    blast->Do(108, &owner);
    EXPECT_EQ(owner, 77);
    uint32_t mineKey = MakeObjectKey(0x1234, 2);
    // Command 113 takes a full object key. Command 114 gives back only its id part, 0x1234.
    blast->Do(113, &mineKey);
    uint16_t source = 0;
    blast->Do(114, &source);
    EXPECT_EQ(source, 0x1234);
    blast->AddToWorld(0);  // activation clears both
    EXPECT_EQ(blast->m_ownerchar, 0);
    EXPECT_EQ(blast->m_sourceid, 0);
}

}  // namespace
