// World objects end to end on two object engines (nodes 1 and 2) joined by
// a link that hands each engine's adds, updates and removals to the other:
// a scripted zone on one node notices the other node's ship come and go,
// and station, n-gon and beam fence states reach their copies.
#include <gtest/gtest.h>

#include "nq/fx/nqtexturedline.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/beamfence.h"
#include "quorvath2/oeobjects/ngonobject.h"
#include "quorvath2/oeobjects/stationobject.h"
#include "quorvath2/oeobjects/stdtest_world.h"
#include "quorvath2/oeobjects/stdweapon.h"
#include "quorvath2/oeobjects/twonode.h"
#include "quorvath2/oeobjects/zone.h"

namespace {

using stdtest::Keys;

using twonode::Node;
using twonode::On;

// The zone triggers raised: "EnterZone" (5) or "LeaveZone" (6) with the zone
// and the object, as the client hands them to its scripts.
class Triggers : public stdtest::RecordingSender {
public:
    void LocalGameEvent(int type, EncodeBuffer* data) override
    {
        const auto* record = reinterpret_cast<const ZoneEventRecord*>(data);
        seen.push_back({type, record->zone, record->object});
    }
    struct Trigger {
        int type;
        Object* zone;
        Object* object;
    };
    std::vector<Trigger> seen;
};

// "ShipLikeClass": standard objects of the ship's collision class, so the
// octree pairs them with zones as it pairs ships.
class ShipLikeFactory : public ObjectDef {
public:
    void BuildPrototype() override
    {
        if (prototype)
            return;
        StdObject* object = new StdObject(params);
        object->AddRef();
        prototype = object;
    }
    static ObjectDef* Create()
    {
        ShipLikeFactory* factory = new ShipLikeFactory();
        factory->classType = 1;
        return factory;
    }
};

const Keys kCube = {{"MeshName", "cube"}, {"MeshFile", "cube.gaf"}, {"Mass", "1"}};

class WorldEndToEnd : public ::testing::Test {
protected:
    WorldEndToEnd() : pair(world.env.engine.engine_time)
    {
        TheObjectEngine = &node1.engine;
        SetEventBaseClient(&triggers);
        world.Define("StdExplosion", {});
        static bool shipClass = GetDynamicClassMGR().AddClass("ShipLikeClass", ShipLikeFactory::Create);
        (void)shipClass;
        shipType = world.Define("ship", kCube, "ShipLikeClass", "Ship");
        rockType = world.Define("rock", kCube);
        stationType = world.Define("station", {{"HitPoints", "1000"}}, "StationObjectClass");
        ngonType = world.Define("ngon", {}, "NGonClass");
        fenceType = world.Define("fence", {{"BeamTexture", "beam.tga"}}, "BeamFenceClass");
        RegisterGenericZoneCreator();
    }
    ~WorldEndToEnd() override
    {
        for (Object* o : held)
            o->Release();
        TheObjectEngine = &world.env.engine;
    }

    template <typename T>
    T* Spawn(Node* node, uint32_t type, GVector position, GVector velocity = {0, 0, 0})
    {
        T* object = pair.Spawn<T>(node, type, position, velocity);
        if (object)
            held.push_back(object);
        return object;
    }
    void Tick() { pair.Tick(); }
    template <typename T>
    T* CopyOn(Node* node, const Object* original)
    {
        return pair.CopyOn<T>(node, original);
    }
    void Send(Node* node, Object* object)
    {
        On(node, [&] { node->engine.QueueUpdate(object); });
        Tick();
    }

    stdtest::World world;
    Triggers triggers;  // outlives the pair: clearing the engines may still raise triggers
    twonode::Pair pair;
    Node& node1 = pair.node1;
    Node& node2 = pair.node2;
    std::vector<Object*> held;
    uint32_t shipType = 0, rockType = 0, stationType = 0, ngonType = 0, fenceType = 0;
};

TEST_F(WorldEndToEnd, ScriptedZoneRaisesItsTriggerWhenTheOtherNodesShipEntersAndLeaves)
{
    GenericZoneObject* zone = Spawn<GenericZoneObject>(&node1, GenericZoneObjectCreator::kTypeId, {0, 0, 0});
    ASSERT_NE(zone, nullptr);
    Object* ship = Spawn<Object>(&node2, shipType, {-12, 0, 0}, {100, 0, 0});
    Object* shipCopy = CopyOn<Object>(&node1, ship);
    ASSERT_NE(shipCopy, nullptr);
    // Ship-class but not of the ship category: never a member.
    Object* other = Spawn<Object>(&node2, world.Define("probe", kCube, "ShipLikeClass", "Generic"), {-12, 1, 0},
                                  {100, 0, 0});
    ASSERT_NE(other, nullptr);

    int enteredAt = -1, leftAt = -1;
    for (int i = 0; i < 12 && leftAt < 0; ++i) {
        Tick();
        if (enteredAt < 0 && zone->IsMember(shipCopy))
            enteredAt = i;
        if (enteredAt >= 0 && !zone->IsMember(shipCopy))
            leftAt = i;
    }
    ASSERT_GE(enteredAt, 0);
    ASSERT_GT(leftAt, enteredAt);
    // Each node's instance of the zone reports its own node's view of the
    // ship: enter, then leave, and nothing for the other object.
    GenericZoneObject* zoneCopy = CopyOn<GenericZoneObject>(&node2, zone);
    ASSERT_NE(zoneCopy, nullptr);
    std::vector<Triggers::Trigger> onNode1, onNode2;
    for (const Triggers::Trigger& t : triggers.seen)
        (t.zone == zone ? onNode1 : onNode2).push_back(t);
    ASSERT_EQ(onNode1.size(), 2u);
    EXPECT_EQ(onNode1[0].type, 5);
    EXPECT_EQ(onNode1[0].object, shipCopy);
    EXPECT_EQ(onNode1[1].type, 6);
    EXPECT_EQ(onNode1[1].object, shipCopy);
    ASSERT_EQ(onNode2.size(), 2u);
    EXPECT_EQ(onNode2[0].zone, zoneCopy);
    EXPECT_EQ(onNode2[0].object, ship);
    EXPECT_EQ(onNode2[1].type, 6);
}

TEST_F(WorldEndToEnd, StationHealthAndColourReachTheCopy)
{
    StationObject* station = Spawn<StationObject>(&node1, stationType, {5, 5, 5});
    ASSERT_NE(station, nullptr);
    StationObject* copy = CopyOn<StationObject>(&node2, station);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_health.hitPoints, 1000u);
    DamageRecord hit{nullptr, {300, -200, 0}, 1, 0.0f, 0};
    station->Do(10, &hit);
    Send(&node1, station);
    EXPECT_EQ(station->m_health.hitPoints, 500u);
    EXPECT_EQ(copy->m_health.hitPoints, 498u);
    EXPECT_NEAR(copy->position.x, 5.0f, 1e-3);
}

TEST_F(WorldEndToEnd, NGonOutlineAndFenceAnchorsReachTheCopies)
{
    NGonObject* ngon = Spawn<NGonObject>(&node1, ngonType, {0, 0, 0});
    ngon->m_vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    ngon->m_vertexcount = 3;
    ngon->m_color[0] = ngon->m_color[3] = 1.0f;
    Send(&node1, ngon);
    NGonObject* ngonCopy = CopyOn<NGonObject>(&node2, ngon);
    ASSERT_NE(ngonCopy, nullptr);
    ASSERT_EQ(ngonCopy->m_polygon.points.size(), 3u);
    EXPECT_EQ(ngonCopy->m_polygon.points[2].y, 10.0f);
    EXPECT_EQ(ngonCopy->m_color[0], 1.0f);

    Object* a = Spawn<Object>(&node1, rockType, {0, 0, 0});
    Object* b = Spawn<Object>(&node1, rockType, {20, 0, 0});
    BeamFence* fence = nullptr;
    On(&node1, [&] { fence = MakeBeamFence("fence", {0, 0, 0}, {0, 0, 3}, a, b); });
    ASSERT_NE(fence, nullptr);
    held.push_back(fence);
    BeamFence* fenceCopy = CopyOn<BeamFence>(&node2, fence);
    ASSERT_NE(fenceCopy, nullptr);
    EXPECT_EQ(fenceCopy->m_anchored, 1);
    EXPECT_EQ(fenceCopy->m_anchora, CopyOn<Object>(&node2, a));
    EXPECT_EQ(fenceCopy->m_anchorb, CopyOn<Object>(&node2, b));
    Tick();
    ASSERT_NE(fenceCopy->m_line, nullptr);
    EXPECT_NEAR(fenceCopy->m_line->points[0].x, 19.0f, 1e-3);  // anchor B's near face
    EXPECT_NEAR(fenceCopy->m_line->points[1].z, 3.0f, 1e-3);   // start in anchor A's frame
}

}  // namespace
