// Beams, sentry mines and power-ups end to end on two object engines
// (nodes 1 and 2): a beam fired at the other node's ship is cut short on
// its owner, reaches the other node with that length, and its contact
// makes the impact explosion and reports the hit; a sentry tells the other
// node its target; a power-up's cargo reaches the other node and a touch by
// that node's ship is reported on the owner.
#include <gtest/gtest.h>

#include <algorithm>

#include "quorvath2/common/addondefs.h"
#include "quorvath2/oeobjects/beamer.h"
#include "quorvath2/oeobjects/powerup.h"
#include "quorvath2/oeobjects/stdexplosion.h"
#include "quorvath2/oeobjects/stdship.h"
#include "quorvath2/oeobjects/twonode.h"
#include "quorvath2/oeobjects/weaponmine.h"
#include "quorvath2/oeobjects/weapontest.h"

namespace {

using namespace weapontest;
using twonode::Node;
using twonode::On;

class BeamsEndToEnd : public Fixture {
protected:
    // The pair runs on the world's engine time, so both nodes step on the same clock as the
    // recording sender.
    BeamsEndToEnd() : pair(world.env.engine.engine_time)
    {
        // The global engine points at node 1 for the fixture's life; the destructor points it back
        // at the world's own engine.
        TheObjectEngine = &pair.node1.engine;
        // Sparks without an area effect: the beam's own report is the only one.
        world.Define("LaserSparks", {{"areaeffectradius", "2"}}, "StdExplosionClass");
        world.Define("StdExplosion", {{"Damage", "1"}}, "StdExplosionClass");
        // A ship type with 1000 hit points, used on either node as the target.
        shipType = world.Define("e2eship", With(kCube, {{"HitPoints", "1000"}}), "StdShipClass", "Ship");
    }
    ~BeamsEndToEnd() override { TheObjectEngine = &world.env.engine; }

    template <typename T>
    T* Spawn(Node* node, uint32_t type, GVector at, GVector velocity = {0, 0, 0})
    {
        T* object = pair.Spawn<T>(node, type, at, velocity);
        if (object)
            held.push_back(object);
        return object;
    }
    // Counts StdExplosion objects in both the local and remote tables, so an explosion is found
    // whichever node owns it.
    size_t ExplosionsOn(Node* node)
    {
        size_t n = 0;
        for (ObjectTable* table : {&node->engine.local_objects, &node->engine.remote_objects})
            for (ObjectTableNode* it = table->First(); it != table->End(); it = it->next)
                n += dynamic_cast<StdExplosion*>(it->object) != nullptr;
        return n;
    }

    twonode::Pair pair;
    uint32_t shipType = 0;
};

TEST_F(BeamsEndToEnd, BeamIsCutAtTheOtherNodesShipAndReportsItsHit)
{
    // A line-shaped beam lasting 0.5 seconds and dealing 40 damage.
    uint32_t beamType = world.Define("e2ebeam", {{"UseOBBLine", "true"}, {"TimeOut", "0.5"}, {"Damage", "40"}},
                                     "BeamClass", "Weapon");
    StdShip* ship = Spawn<StdShip>(&pair.node2, shipType, {0, 0, 11});
    // The ship's copy must exist on node 1 before the beam is spawned, or the owner has nothing to
    // cut the beam against.
    ASSERT_NE(pair.CopyOn<StdShip>(&pair.node1, ship), nullptr);
    Beamer* beam = Spawn<Beamer>(&pair.node1, beamType, {0, 0, 0});
    ASSERT_NE(beam, nullptr);
    // On its owner the beam is cut at the ship's cube, about 12 units along.
    EXPECT_NEAR(beam->m_length, 12.0f, 0.05f);
    Beamer* copy = pair.CopyOn<Beamer>(&pair.node2, beam);
    ASSERT_NE(copy, nullptr);
    // The copy's length matches exactly: node 2 takes the length carried in the state.
    EXPECT_EQ(copy->m_length, beam->m_length);

    size_t explosions = 0;
    // The most explosions seen on node 1 over three ticks, so a short-lived explosion is counted
    // once however long it lasts.
    for (int i = 0; i < 3; ++i) {
        pair.Tick();
        explosions = std::max(explosions, ExplosionsOn(&pair.node1));
    }
    EXPECT_EQ(explosions, 1u);
    // Event 23 carries its code, time, the ship's node (2), the ship's id, then the beam's id,
    // read in that order.
    auto hits = sender.WithCode(23);
    ASSERT_EQ(hits.size(), 1u);
    EncodeBuffer& b = *hits[0].buffer;
    b.GetUInt8(kEventCtxCode);
    b.GetUInt32(kEventCtxTime);
    EXPECT_EQ(b.GetUInt16(kEventCtxNode), 2);
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(ship->key));
    EXPECT_EQ(b.GetUInt16(kEventCtxObjectId), ObjectKeyId(beam->key));
    // After three ticks more than 0.4 of the 0.5-second timeout is left.
    EXPECT_TRUE(beam->IsValid()) << "the line goes on fading";
    EXPECT_GT(beam->m_timeout, 0.4f);

    // Forty more ticks outlast the timeout: the beam goes, and with it its copy on node 2.
    for (int i = 0; i < 40; ++i)
        pair.Tick();
    EXPECT_FALSE(beam->IsValid());
    EXPECT_EQ(pair.CopyOn<Beamer>(&pair.node2, beam), nullptr);
}

TEST_F(BeamsEndToEnd, SentryTellsTheOtherNodeItsTarget)
{
    // A power cell add-on of type 2 with 100 maximum power; AddDef returns 1 for it.
    AddOnDefManager addons;
    ParameterTable cell;
    cell.SetParameter("Type", "2");
    cell.SetParameter("PowerMaximum", "100");
    ASSERT_EQ(addons.AddDef("e2ecell", cell), 1);
    // A sentry with a 40-unit proximity, no setup time and no timeout, powered by that cell.
    uint32_t sentryType = world.Define("e2esentry", {{"proximity", "40"}, {"setuptime", "0"}, {"TimeOut", "0"},
                                                     {"powercell", "e2ecell"}},
                                       "WeaponMineClass", "Weapon");
    WeaponMine* sentry = Spawn<WeaponMine>(&pair.node1, sentryType, {0, 0, 0});
    WeaponMine* copy = pair.CopyOn<WeaponMine>(&pair.node2, sentry);
    ASSERT_NE(copy, nullptr);
    // Starting about 60 units away and closing at 30 units per second, the ship comes within 40
    // units after roughly two-thirds of a second.
    StdShip* ship = Spawn<StdShip>(&pair.node2, shipType, {-60, 5, 0}, {30, 0, 0});
    // Ticks stop as soon as node 2's copy has a candidate, with 120 ticks at most.
    for (int i = 0; i < 120 && !copy->m_candidate; ++i)
        pair.Tick();
    EXPECT_TRUE(copy->m_candidate.Is(ship));
    // It keeps watching while the ship passes and recedes.
    for (int i = 0; i < 60; ++i)
        pair.Tick();
    // The sentry's owner neither removed it nor marked it dead while it watched.
    EXPECT_TRUE(sentry->IsValid());
    EXPECT_EQ(sentry->m_dead, 0);
}

TEST_F(BeamsEndToEnd, PowerUpCargoTravelsAndTheOtherNodesTouchIsReported)
{
    uint32_t crateType = world.Define("e2ecrate", kCube, "PowerUpClass");
    PowerUpObject* crate = Spawn<PowerUpObject>(&pair.node1, crateType, {0, 0, 0});
    PowerUpObject* copy = pair.CopyOn<PowerUpObject>(&pair.node2, crate);
    ASSERT_NE(copy, nullptr);
    uint32_t quantity = 9, itemType = 1234;
    // Do(13) sets the quantity and Do(38) the item type; both run with node 1 as the current
    // engine, where the crate is local.
    On(&pair.node1, [&] {
        crate->Do(13, &quantity);
        crate->Do(38, &itemType);
    });
    // One tick carries both values to node 2's copy.
    pair.Tick();
    EXPECT_EQ(copy->m_quantity, 9u);
    EXPECT_EQ(copy->m_itemtype, 1234u);

    // The ship starts 10 units from the crate and closes at 20 units per second.
    Spawn<StdShip>(&pair.node2, shipType, {-10, 0, 0}, {20, 0, 0});
    // Local messages of type 2 are the touch reports.
    auto touches = [&] {
        std::vector<Sender::Local> out;
        for (const Sender::Local& l : sender.local)
            if (l.type == 2)
                out.push_back(l);
        return out;
    };
    for (int i = 0; i < 60 && touches().empty(); ++i)
        pair.Tick();
    ASSERT_FALSE(touches().empty());
    const Sender::Local touch = touches()[0];
    // The report holds the item type's low byte at offset 0, the quantity at 4 and the touching
    // ship's node at 8.
    EXPECT_EQ(touch.bytes[0], 1234 & 0xff);
    EXPECT_EQ(touch.bytes[4], 9);
    EXPECT_EQ(touch.bytes[8], 2) << "the ship's node";
}

}  // namespace
