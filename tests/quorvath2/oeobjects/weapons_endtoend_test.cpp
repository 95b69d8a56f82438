// The weapon family end to end on two object engines (nodes 1 and 2): a
// missile's impact makes an explosion on both nodes and its reported hit
// damages the ship on the other node, whose health comes back in its state;
// a ship's damage, shield and health travel in its state both ways.
#include <gtest/gtest.h>

#include "quorvath2/oeobjects/stdexplosion.h"
#include "quorvath2/oeobjects/stdmine.h"
#include "quorvath2/oeobjects/stdmissile.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/twonode.h"
#include "quorvath2/oeobjects/ubermissile.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;
using twonode::Node;
using twonode::On;

class WeaponsEndToEnd : public Fixture {
protected:
    WeaponsEndToEnd() : pair(world.env.engine.engine_time)
    {
        TheObjectEngine = &pair.node1.engine;
        world.Define("LaserSparks", {{"areaeffectradius", "4"}, {"Damage", "30"}}, "StdExplosionClass");
        shipType = world.Define("e2eship", With(kCube, {{"HitPoints", "1000"}, {"ShieldMaxStrength", "100"}}),
                                "StdShipClass", "Ship");
        missileType = world.Define("e2emissile", With(kCube, {{"Damage", "300"}, {"TimeOut", "5"}}),
                                   "StdMissileClass", "Weapon");
    }
    ~WeaponsEndToEnd() override { TheObjectEngine = &world.env.engine; }

    template <typename T>
    T* Spawn(Node* node, uint32_t type, GVector at, GVector velocity = {0, 0, 0})
    {
        T* object = pair.Spawn<T>(node, type, at, velocity);
        held.push_back(object);
        return object;
    }
    template <typename T>
    std::vector<T*> ObjectsOf(Node* node)
    {
        std::vector<T*> out;
        for (ObjectTable* table : {&node->engine.local_objects, &node->engine.remote_objects})
            for (ObjectTableNode* n = table->First(); n != table->End(); n = n->next)
                if (T* t = dynamic_cast<T*>(n->object))
                    out.push_back(t);
        return out;
    }

    twonode::Pair pair;
    uint32_t shipType = 0, missileType = 0;
};

TEST_F(WeaponsEndToEnd, MissileImpactExplodesOnBothNodesAndItsHitDamagesTheOtherNodesShip)
{
    StdShip* ship = Spawn<StdShip>(&pair.node2, shipType, {0, 0, 10});
    StdShip* shipCopy = pair.CopyOn<StdShip>(&pair.node1, ship);
    ASSERT_NE(shipCopy, nullptr);
    StdMissile* missile = Spawn<StdMissile>(&pair.node1, missileType, {0, 0, 7.5f}, {0, 0, 60});
    StdMissile* missileCopy = pair.CopyOn<StdMissile>(&pair.node2, missile);
    ASSERT_NE(missileCopy, nullptr);
    pair.Tick();

    // Both nodes made their own explosion at the contact, under node 1.
    auto blasts1 = ObjectsOf<StdExplosion>(&pair.node1);
    auto blasts2 = ObjectsOf<StdExplosion>(&pair.node2);
    ASSERT_EQ(blasts1.size(), 1u);
    ASSERT_EQ(blasts2.size(), 1u);
    EXPECT_EQ(ObjectKeyNode(blasts1[0]->key), 1);
    EXPECT_EQ(ObjectKeyNode(blasts2[0]->key), 1);
    EXPECT_NEAR(blasts1[0]->position.z, blasts2[0]->position.z, 0.5f);
    EXPECT_NEAR(blasts2[0]->position.z, 10.0f, 1.8f);  // on the ship's cube

    // Node 1 reported the hit; the stand-in server has node 2 apply it.
    auto hits = sender.WithCode(23);
    ASSERT_GE(hits.size(), 1u);
    EncodeBuffer& b = *hits[0].buffer;
    b.GetUInt8(kEventCtxCode);
    b.GetUInt32(kEventCtxTime);
    ASSERT_EQ(b.GetUInt16(kEventCtxNode), 2);
    ASSERT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(ship->key));
    const uint16_t weaponId = b.GetUInt16(kEventCtxObjectId);
    const uint32_t before = ship->m_health.hitPoints;  // the collision itself may have hurt
    On(&pair.node2, [&] {
        Object* weapon = pair.node2.engine.FindObject(MakeObjectKey(weaponId, 1));
        ASSERT_NE(weapon, nullptr);
        DamageRecord record = {ship, {0, 0, 0}, 0, 0.0f, 0};
        ASSERT_EQ(weapon->Do(9, &record), 1);
        record.object = weapon;
        ASSERT_EQ(ship->Do(10, &record), 1);
    });
    EXPECT_EQ(before - ship->m_health.hitPoints, 300u);

    // The ship's state brings its health to node 1; the missile runs out its
    // death time-out.
    for (int i = 0; i < 10; ++i)
        pair.Tick();
    const uint32_t level = ship->m_health.hitPoints * 30 / 1000 + 1;
    EXPECT_EQ(shipCopy->m_health.hitPoints, level * 1000 / 32);
    EXPECT_FALSE(missile->IsValid());
    EXPECT_EQ(pair.CopyOn<StdMissile>(&pair.node2, missile), nullptr);
    EXPECT_TRUE(ObjectsOf<StdExplosion>(&pair.node1).empty());
    EXPECT_TRUE(ObjectsOf<StdExplosion>(&pair.node2).empty());
}

TEST_F(WeaponsEndToEnd, ShipDamageShieldAndHealthTravelBothWays)
{
    StdShip* one = Spawn<StdShip>(&pair.node1, shipType, {0, 0, 0});
    StdShip* two = Spawn<StdShip>(&pair.node2, shipType, {50, 0, 0});
    StdShip* oneCopy = pair.CopyOn<StdShip>(&pair.node2, one);
    StdShip* twoCopy = pair.CopyOn<StdShip>(&pair.node1, two);
    ASSERT_NE(oneCopy, nullptr);
    ASSERT_NE(twoCopy, nullptr);
    struct Step {
        Node* node;
        StdShip* ship;
        StdShip* copy;
        int shield;
        GVector hit;
    } steps[] = {
        {&pair.node1, one, oneCopy, 40, {0, 0, 540}},   // 40 held by the shield, 500 taken
        {&pair.node2, two, twoCopy, 100, {0, -30, 0}},  // the shield holds all of it
    };
    for (Step& s : steps) {
        On(s.node, [&] {
            s.ship->Do(94, &s.shield);
            DamageRecord record = {s.ship, {s.hit.x, s.hit.y, s.hit.z}, 1, 0.0f, 1};
            s.ship->Do(10, &record);
        });
        pair.Tick();
        EXPECT_EQ(s.copy->m_health.hitPoints, s.ship->m_health.hitPoints == 1000 ? 1000u
                                                                                 : (s.ship->m_health.hitPoints * 30 / 1000 + 1) * 1000 / 32);
        EXPECT_NEAR(s.copy->m_shieldstrength, s.ship->m_shieldstrength, 1);
    }
    EXPECT_EQ(one->m_health.hitPoints, 500u);
    EXPECT_EQ(one->m_shieldstrength, 0);
    EXPECT_EQ(oneCopy->m_health.hitPoints, 16u * 1000u / 32u);
    EXPECT_EQ(oneCopy->m_shieldstrength, 0);
    EXPECT_EQ(two->m_health.hitPoints, 1000u);
    EXPECT_EQ(two->m_shieldstrength, 70);
    EXPECT_EQ(twoCopy->m_shieldstrength, 70 * 255 / 100 * 100 / 255);
}

TEST_F(WeaponsEndToEnd, GuidedMissileHomesOnBothNodesAndItsFuseFires)
{
    world.Define("StdExplosion", {{"Damage", "1"}}, "StdExplosionClass");
    uint32_t guided = world.Define("e2eguided", With(kCube, {{"MaxSpeed", "60"}, {"proximity", "12"},
                                                             {"SpinConst", "0.3"}, {"TimeOut", "9"}}),
                                   "UberMissileClass", "Weapon");
    // Off the missile's line by 10: it turns toward the ship but too slowly
    // to hit it, and the fuse fires as it passes.
    StdShip* ship = Spawn<StdShip>(&pair.node2, shipType, {10, 0, 80});
    StdShip* shipCopy = pair.CopyOn<StdShip>(&pair.node1, ship);
    ASSERT_NE(shipCopy, nullptr);
    UberMissile* missile = Spawn<UberMissile>(&pair.node1, guided, {0, 0, 0}, {0, 0, 0});
    On(&pair.node1, [&] { missile->Do(23, shipCopy); });
    UberMissile* copy = pair.CopyOn<UberMissile>(&pair.node2, missile);
    ASSERT_NE(copy, nullptr);
    copy->AddRef();  // watched after its removal
    held.push_back(copy);
    pair.Tick();
    pair.Tick();
    On(&pair.node1, [&] { pair.node1.engine.QueueUpdate(missile); });  // the copy learns the target
    pair.Tick();
    EXPECT_TRUE(copy->m_target.Is(ship));
    float closest = 1e9f;
    int ticks = 0;
    for (; ticks < 200 && missile->IsValid(); ++ticks) {
        pair.Tick();
        closest = std::min(closest, Length(missile->position - shipCopy->position));
        if (copy->IsValid()) {
            EXPECT_LT(Length(copy->position - missile->position), 3.0f);
        }
    }
    EXPECT_FALSE(missile->IsValid());
    EXPECT_EQ(missile->m_dead, 1);
    EXPECT_LT(closest, 9.0f);  // it homed
    EXPECT_GT(closest, 4.0f);  // the fuse, not a contact
    EXPECT_EQ(sender.WithCode(17).size(), 1u);  // the explosion announced at its death
    EXPECT_EQ(pair.CopyOn<UberMissile>(&pair.node2, missile), nullptr);
}

TEST_F(WeaponsEndToEnd, MineDetonatesAtTheClosestApproach)
{
    world.Define("StdExplosion", {{"Damage", "1"}}, "StdExplosionClass");
    uint32_t mineType = world.Define("e2emine", {{"proximity", "20"}, {"setuptime", "0"}, {"TimeOut", "0"}},
                                     "StdMineClass", "Weapon");
    StdMine* mine = Spawn<StdMine>(&pair.node1, mineType, {0, 0, 0});
    ASSERT_NE(pair.CopyOn<StdMine>(&pair.node2, mine), nullptr);
    // A ship flying past 6 units off the mine, along x.
    StdShip* ship = Spawn<StdShip>(&pair.node2, shipType, {-30, 6, 0}, {40, 0, 0});
    StdShip* shipCopy = pair.CopyOn<StdShip>(&pair.node1, ship);
    ASSERT_NE(shipCopy, nullptr);
    float xAtDeath = 1e9f;
    for (int i = 0; i < 80 && mine->IsValid(); ++i) {
        pair.Tick();
        if (!mine->IsValid())
            xAtDeath = shipCopy->position.x;
    }
    EXPECT_FALSE(mine->IsValid());
    EXPECT_EQ(mine->m_dead, 1);
    // The first step in which the distance grew: just past x = 0.
    EXPECT_GT(xAtDeath, 0.0f);
    EXPECT_LT(xAtDeath, 4.0f);
    EXPECT_EQ(sender.WithCode(17).size(), 1u);
    EXPECT_EQ(pair.CopyOn<StdMine>(&pair.node2, mine), nullptr);
}

}  // namespace
